/*
 * The workers that share the search's jobs: started once, as many as a job
 * first asks for, and then kept, so that a layer made a chunk at a time
 * pays for no thread per chunk.  A job is posted as one word, its number
 * and how many slices it has; each worker it needs runs its slice and
 * counts itself done, and the poster waits for the count.  Both sides
 * spin a little before they sleep: the jobs come thousands a second.
 *
 * The file reads: the pool, a worker, the wait, the post; the search's
 * own thread.
 */
#include "threads.hpp"

#include "../lib/big.hpp"
#include "../lib/system.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdint>

/*
 * A worker's stack: what the slices need, with room to spare, rather than
 * the process's own, which `ulimit -s` may set to gigabytes.
 */
enum { WORKER_STACK = 256 << 10, SPINS = 4096 };

/* A worker's slice, and the last job posted before it started. */
struct worker_start {
	int t;
	uint64_t seen;
};

static struct {
	pthread_mutex_t lock;
	pthread_cond_t posted, finished;
	/* The job's number times 256, plus the slices it has. */
	std::atomic<uint64_t> job;
	std::atomic<int> pending;
	void (*run)(const void *, int);
	const void *slice;
	int started;            /* workers 1 to started - 1 run */
	bool refused;           /* the system started no more: none is asked for again */
	bool (*prepare)(int t); /* makes worker t's memory before it starts */
	worker_start first[MAX_JOBS];
} pool = {PTHREAD_MUTEX_INITIALIZER,
          PTHREAD_COND_INITIALIZER,
          PTHREAD_COND_INITIALIZER,
          {0},
          {0},
          nullptr,
          nullptr,
          1,
          false,
          nullptr,
          {}};

/* The job after `seen`, spun for and then slept on. */
static uint64_t
next_job(uint64_t seen)
{
	for (int spin = 0; spin < SPINS; spin++) {
		uint64_t job = pool.job.load(std::memory_order_acquire);
		if (job != seen)
			return job;
		sched_yield();
	}
	pthread_mutex_lock(&pool.lock);
	uint64_t job;
	while ((job = pool.job.load(std::memory_order_acquire)) == seen)
		pthread_cond_wait(&pool.posted, &pool.lock);
	pthread_mutex_unlock(&pool.lock);
	return job;
}

static void *
worker(void *arg)
{
	int t = static_cast<const worker_start *>(arg)->t;
	uint64_t seen = static_cast<const worker_start *>(arg)->seen;
	for (;;) {
		seen = next_job(seen);
		if (t >= static_cast<int>(seen & 255))
			continue;
		pool.run(pool.slice, t);
		if (pool.pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
			pthread_mutex_lock(&pool.lock);
			pthread_cond_signal(&pool.finished);
			pthread_mutex_unlock(&pool.lock);
		}
	}
	return nullptr;
}

/* Workers up to `threads` - 1, as far as the system starts them. */
static void
start_workers(int threads)
{
	pthread_attr_t attr;
	if (pool.started >= threads || pool.refused || pthread_attr_init(&attr) != 0)
		return;
	pool.refused = pthread_attr_setstacksize(&attr, WORKER_STACK) != 0;
	for (; pool.started < threads && !pool.refused; pool.started++) {
		pthread_t thread;
		pool.first[pool.started] = {pool.started, pool.job.load(std::memory_order_relaxed)};
		pool.refused =
		    (pool.prepare && !pool.prepare(pool.started)) ||
		    pthread_create(&thread, &attr, worker, &pool.first[pool.started]) != 0;
		if (pool.refused)
			break;
		pthread_detach(thread);
	}
	pthread_attr_destroy(&attr);
}

static void
wait_for_workers(void)
{
	for (int spin = 0; spin < SPINS; spin++) {
		if (pool.pending.load(std::memory_order_acquire) == 0)
			return;
		sched_yield();
	}
	pthread_mutex_lock(&pool.lock);
	while (pool.pending.load(std::memory_order_acquire) != 0)
		pthread_cond_wait(&pool.finished, &pool.lock);
	pthread_mutex_unlock(&pool.lock);
}

void
prepare_workers_by(bool (*prepare)(int t))
{
	pool.prepare = prepare;
}

int
runner_of(int t)
{
	return t < pool.started ? t : 0;
}

/*
 * The search's own thread, for the share of the work that is not a
 * worker's: its stack is sized here, as the workers' are, not by the
 * process's limit, which `ulimit -s` may set to a few kilobytes.
 */
enum { SEARCH_STACK = 1 << 20, SEARCH_STACK_NEEDED = 256 << 10 };

/* The search's own thread: its work, then the blocks of memory it kept for itself. */
struct search_run {
	void (*run)(void *);
	void *arg;
};

static void
run_then_let_go(void *arg)
{
	const search_run *r = static_cast<const search_run *>(arg);
	r->run(r->arg);
	release_thread_blocks();
}

bool
run_on_own_stack(void (*run)(void *), void *arg)
{
	search_run r = {run, arg};
	if (sys_run_on_own_stack(run_then_let_go, &r, SEARCH_STACK))
		return true;
	/* No thread: here, where the process's stack allows it. */
	rlimit stack;
	if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY &&
	    stack.rlim_cur < SEARCH_STACK_NEEDED)
		return false;
	run(arg);
	return true;
}

void
run_on_threads(int threads, void (*run)(const void *slice, int t), const void *slice)
{
	if (threads > 1)
		start_workers(threads);
	int on_workers = threads < pool.started ? threads : pool.started;
	if (on_workers > 1) {
		pool.run = run;
		pool.slice = slice;
		pool.pending.store(on_workers - 1, std::memory_order_relaxed);
		uint64_t next = (pool.job.load(std::memory_order_relaxed) >> 8) + 1;
		pthread_mutex_lock(&pool.lock);
		pool.job.store(next << 8 | static_cast<uint64_t>(on_workers),
		               std::memory_order_release);
		pthread_cond_broadcast(&pool.posted);
		pthread_mutex_unlock(&pool.lock);
	}
	run(slice, 0);
	for (int t = on_workers; t < threads; t++)
		run(slice, t);
	if (on_workers > 1)
		wait_for_workers();
}
