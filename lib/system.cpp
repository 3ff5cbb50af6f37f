/* The seam of system.hpp as the tools run it: the real calls. */
#include "system.hpp"

#include <cstdlib>
#include <pthread.h>
#include <unistd.h>

ssize_t
sys_read(int fd, void *buf, size_t len)
{
	return read(fd, buf, len);
}

ssize_t
sys_write(int fd, const void *buf, size_t len)
{
	return write(fd, buf, len);
}

off_t
sys_lseek(int fd, off_t offset, int whence)
{
	return lseek(fd, offset, whence);
}

int
sys_poll(pollfd *fds, nfds_t count, int timeout)
{
	return poll(fds, count, timeout);
}

int
sys_isatty(int fd)
{
	return isatty(fd);
}

void
sys_exit(int status)
{
	exit(status);
}

struct own_stack_run {
	void (*run)(void *);
	void *arg;
};

static void *
run_there(void *arg)
{
	const own_stack_run *r = static_cast<const own_stack_run *>(arg);
	r->run(r->arg);
	return nullptr;
}

bool
sys_run_on_own_stack(void (*run)(void *), void *arg, size_t stack)
{
	own_stack_run r = {run, arg};
	pthread_attr_t attr;
	pthread_t thread;
	if (pthread_attr_init(&attr) != 0)
		return false;
	bool started = pthread_attr_setstacksize(&attr, stack) == 0 &&
	               pthread_create(&thread, &attr, run_there, &r) == 0;
	pthread_attr_destroy(&attr);
	if (started)
		pthread_join(thread, nullptr);
	return started;
}
