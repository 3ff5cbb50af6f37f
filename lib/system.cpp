/* The seam of system.hpp as the tools run it: the real calls. */
#include "system.hpp"

#include <cstdlib>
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
