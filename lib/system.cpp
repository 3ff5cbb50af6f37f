/*
 * The seam of system.hpp as the tools run it: the real calls.  In
 * WebAssembly the page says which streams are a terminal, and the search
 * runs on the one thread, whose stack the link sets.
 */
#include "system.hpp"

#include <cstdlib>
#include <pthread.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

ssize_t
sys_read(int fd, void *buf, size_t len)
{
	return read(fd, buf, len);
}

#ifndef __EMSCRIPTEN__
ssize_t
sys_write(int fd, const void *buf, size_t len)
{
	return write(fd, buf, len);
}
#else
/*
 * A write whole to the runner's Module.write, where it has one: the page
 * sees where each write ends, so that a progress line shows as written.
 * The bodies of EM_JS are JavaScript, which clang-format would mangle.
 */
// clang-format off
EM_JS(int, write_to_host, (int fd, const void *buf, size_t len), {
	return Module["write"] ? Module["write"](fd, HEAPU8.slice(buf >>> 0, (buf >>> 0) + (len >>> 0))) : -1;
});
// clang-format on

ssize_t
sys_write(int fd, const void *buf, size_t len)
{
	int put = write_to_host(fd, buf, len);
	return put >= 0 ? put : write(fd, buf, len);
}
#endif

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

#ifndef __EMSCRIPTEN__
int
sys_isatty(int fd)
{
	return isatty(fd);
}
#else
/* The runner's Module.terminal lists the streams a person watches: a progress line shows there. */
// clang-format off
EM_JS(int, watched_stream, (int fd), {
	return Module["terminal"] && Module["terminal"].indexOf(fd) >= 0 ? 1 : 0;
});
// clang-format on

int
sys_isatty(int fd)
{
	return watched_stream(fd);
}
#endif

void
sys_exit(int status)
{
	exit(status);
}

#ifdef __EMSCRIPTEN__
bool
sys_run_on_own_stack(void (*run)(void *), void *arg, size_t)
{
	run(arg);
	return true;
}
#else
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
#endif
