// lib/system.hpp's seam as a fuzz target runs a tool: the standard streams
// are the harness's, an exit returns to it, and GMP keeps the harness's
// memory functions, which let go of every block between runs.
#include "harness.hpp"

#include "../lib/system.hpp"

ssize_t
sys_read(int fd, void *buf, size_t len)
{
	return fuzz::read_stdin(fd, buf, len);
}

ssize_t
sys_write(int fd, const void *buf, size_t len)
{
	return fuzz::write_stdout(fd, buf, len);
}

off_t
sys_lseek(int fd, off_t offset, int whence)
{
	return fuzz::seek_stdin(fd, offset, whence);
}

int
sys_poll(pollfd *fds, nfds_t count, int timeout)
{
	return fuzz::poll_ready(fds, count, timeout);
}

int
sys_isatty(int fd)
{
	return fuzz::is_terminal(fd);
}

void
sys_exit(int status)
{
	fuzz::exit_to_harness(status);
}

/* Here, on the fuzzer's own stack: an exit must find the harness on this thread. */
bool
sys_run_on_own_stack(void (*run)(void *), void *arg, size_t)
{
	run(arg);
	return true;
}

void
sys_set_gmp_memory(void *(*)(size_t), void *(*)(void *, size_t, size_t), void (*)(void *, size_t))
{
}
