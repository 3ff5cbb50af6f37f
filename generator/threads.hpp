/*
 * The search's threads: slices of a job run on workers kept from one job to
 * the next, or here where the system starts none.
 */
#ifndef STACKTOOLS_THREADS_HPP
#define STACKTOOLS_THREADS_HPP

#include "search_types.hpp"

/*
 * Runs run(slice, t) for t from 0 to threads - 1 and returns once all
 * have: each but the first on a worker where one can be started, the rest
 * here after the first.  What the slices make does not depend on where
 * they run, so a search that gets fewer workers than it asks for goes on
 * unchanged, only slower.
 */
void run_on_threads(int threads, void (*run)(const void *slice, int t), const void *slice);

/*
 * Has prepare(t) make worker t's memory before the worker is started: a
 * worker whose memory cannot be had is not started, as one the system
 * refuses, and its slices run here.
 */
void prepare_workers_by(bool (*prepare)(int t));
/* Which thread runs slice t: its worker's number, or 0 for this one. */
int runner_of(int t);

/*
 * Runs run(arg) on a thread of its own whose stack the search sizes, and
 * returns once it has; where the system starts no thread, here, if the
 * process's stack is large enough.  False where it could run nowhere.
 */
bool run_on_own_stack(void (*run)(void *), void *arg);

template <typename Slice>
static void
on_threads(int threads, const Slice &slice)
{
	run_on_threads(
	    threads, [](const void *s, int t) { (*static_cast<const Slice *>(s))(t); }, &slice);
}

#endif
