/* The standard streams: waiting, reading, writing, the buffer, the pipe's size. */
#include "output.hpp"

#include "message.hpp"
#include "system.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

/* A descriptor left non-blocking by whoever started us is waited on, as a blocking one would be. */
static void
wait_until_ready(int fd, short events)
{
	pollfd ready = {fd, events, 0};
	while (sys_poll(&ready, 1, -1) < 0 && errno == EINTR)
		;
}

size_t
read_some(int fd, char *buf, size_t size, const char *label)
{
	for (;;) {
		ssize_t got = sys_read(fd, buf, size);
		if (got >= 0)
			return static_cast<size_t>(got);
		if (errno == EAGAIN || errno == EWOULDBLOCK)
			wait_until_ready(fd, POLLIN);
		else if (errno != EINTR)
			fail(1, "%s%sread error: %s", label, *label ? ": " : "", strerror(errno));
	}
}

bool
write_all(const void *data, size_t len)
{
	const char *bytes = static_cast<const char *>(data);
	while (len > 0) {
		ssize_t put = sys_write(STDOUT_FILENO, bytes, len);
		if (put < 0) {
			if (errno == EAGAIN || errno == EWOULDBLOCK)
				wait_until_ready(STDOUT_FILENO, POLLOUT);
			else if (errno != EINTR)
				return false;
			continue;
		}
		bytes += put;
		len -= put;
	}
	return true;
}

void
write_out(const void *data, size_t len)
{
	if (!write_all(data, len))
		fail(1, "write error: %s", strerror(errno));
}

char out_buf[OUT_SIZE + OUT_ROOM];
size_t out_len;

void
flush_buffer(void)
{
	size_t held = out_len;
	out_len = 0;
	write_out(out_buf, held);
}

/*
 * A pipe holds 64 KiB unless raised, so each write of a filter's output
 * buffer would wait for the reader once or twice.  Raised, it takes the
 * writes whole.  Only ever raised; where the system refuses, the pipe
 * stays as it is.
 */
void
widen_output_pipe(void)
{
	int size = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
	if (size >= 0 && size < PIPE_SIZE)
		fcntl(STDOUT_FILENO, F_SETPIPE_SZ, PIPE_SIZE);
}
