/*
 * The search's threads: slices of a job run on workers of a small stack of
 * their own, or here where the system starts none.
 */
#ifndef STACKTOOLS_THREADS_HPP
#define STACKTOOLS_THREADS_HPP

#include "search_types.hpp"

#include <pthread.h>

/*
 * A worker's stack: what the slices need, with room to spare, rather than
 * the process's own, which `ulimit -s` may set to gigabytes.
 */
enum { WORKER_STACK = 256 << 10 };

template <typename Slice> struct slice_job {
	const Slice *slice;
	int t;
};

template <typename Slice>
static void *
run_slice(void *arg)
{
	const slice_job<Slice> *job = static_cast<const slice_job<Slice> *>(arg);
	(*job->slice)(job->t);
	return nullptr;
}

/*
 * Runs slice(t) for t from 0 to threads - 1, each but the first on a
 * thread of its own where one can be started.  The slices that get none
 * (a limit on threads or on memory) run here after the first: what they
 * make does not depend on where they run, so the search goes on unchanged,
 * only slower.
 */
template <typename Slice>
static void
on_threads(int threads, const Slice &slice)
{
	pthread_t pool[MAX_JOBS];
	slice_job<Slice> jobs[MAX_JOBS];
	int started = 1;
	pthread_attr_t attr;
	if (threads > 1 && pthread_attr_init(&attr) == 0) {
		if (pthread_attr_setstacksize(&attr, WORKER_STACK) == 0)
			for (; started < threads; started++) {
				jobs[started] = {&slice, started};
				if (pthread_create(&pool[started], &attr, run_slice<Slice>,
				                   &jobs[started]) != 0)
					break;
			}
		pthread_attr_destroy(&attr);
	}
	slice(0);
	for (int t = started; t < threads; t++)
		slice(t);
	for (int t = 1; t < started; t++)
		pthread_join(pool[t], nullptr);
}

#endif
