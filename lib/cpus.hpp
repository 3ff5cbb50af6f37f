/*
 * The process's threads as the system gives them: how many a search runs
 * by default, and the one heap they share.
 */
#ifndef STACKTOOLS_CPUS_HPP
#define STACKTOOLS_CPUS_HPP

/* The CPUs this process may run on (its affinity mask, as nproc counts them), within the
 * cgroup's quota, 1 to `most`. */
int usable_cpus(int most);
/* Makes the threads allocate from the main thread's heap. */
void share_one_heap(void);

#endif
