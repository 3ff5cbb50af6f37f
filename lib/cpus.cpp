/*
 * The process's threads as the system gives them: how many a search runs
 * by default (the CPUs it may use, as nproc counts them, capped by a
 * cgroup v2 quota) and the heap they share.  Part of the seam: a
 * WebAssembly build runs one thread, on one heap.
 */
#include "cpus.hpp"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#ifndef __EMSCRIPTEN__

/*
 * What a file of the system holds, as text, in buf (size bytes, at least
 * one); false where it cannot be read.
 */
static bool
read_system_file(const char *path, char *buf, size_t size)
{
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	size_t len = 0;
	ssize_t got;
	while (len < size - 1 && (got = read(fd, buf + len, size - 1 - len)) > 0)
		len += static_cast<size_t>(got);
	close(fd);
	buf[len] = '\0';
	return len > 0;
}

/*
 * The CPUs a cgroup v2 quota of CPU time allows, the least over the
 * process's cgroup and those above it: quota / period, rounded up; 0 where
 * no quota is set (or it allows none).
 */
static int
cgroup_cpus(void)
{
	/* Static, as the paths below are: some 12 KB, off a stack that `ulimit -s` may make small.
	 */
	static char membership[4096];
	if (!read_system_file("/proc/self/cgroup", membership, sizeof membership))
		return 0;
	const char *line = membership;
	while (strncmp(line, "0::", 3) != 0) {
		line = strchr(line, '\n');
		if (!line)
			return 0;
		line++;
	}
	static char dir[4096 + 32];
	strcpy(dir, "/sys/fs/cgroup");
	size_t root = strlen(dir);
	size_t path_len = strcspn(line + 3, "\n");
	if (path_len > 4096 - 1)
		return 0;
	memcpy(dir + root, line + 3, path_len);
	dir[root + path_len] = '\0';
	int least = 0;
	for (;;) {
		size_t len = strlen(dir);
		while (len > root && dir[len - 1] == '/')
			dir[--len] = '\0';
		static char path[sizeof dir + 16];
		snprintf(path, sizeof path, "%s/cpu.max", dir);
		char limit[64];
		unsigned long long quota, period;
		if (read_system_file(path, limit, sizeof limit) &&
		    sscanf(limit, "%llu %llu", &quota, &period) == 2 && period > 0) {
			unsigned long long cpus = (quota + period - 1) / period;
			int capped = cpus > INT_MAX ? INT_MAX : static_cast<int>(cpus);
			if (capped > 0 && (least == 0 || capped < least))
				least = capped;
		}
		char *slash = strrchr(dir + root, '/');
		if (len == root || !slash)
			return least;
		*slash = '\0';
	}
}

int
usable_cpus(int most)
{
	static uint64_t mask[1024];
	int cpus = 0;
	if (sched_getaffinity(0, sizeof mask, reinterpret_cast<cpu_set_t *>(mask)) == 0)
		for (uint64_t word : mask)
			cpus += std::popcount(word);
	int quota = cgroup_cpus();
	if (quota > 0 && quota < cpus)
		cpus = quota;
	return cpus < 1 ? 1 : cpus > most ? most : cpus;
}

/*
 * glibc would give each thread an arena of its own, 64 MiB of address
 * space apiece, which a limit on memory counts, and they allocate little.
 */
void
share_one_heap(void)
{
	mallopt(M_ARENA_MAX, 1);
}

#else

/* No threads in the page: the search runs on the one it has. */
int
usable_cpus(int)
{
	return 1;
}

void
share_one_heap(void)
{
}

#endif
