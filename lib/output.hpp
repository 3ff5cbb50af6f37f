/*
 * Reading and writing the standard streams: every write goes out whole
 * or ends the tool with "write error: ...", every read error ends it too,
 * and a descriptor left non-blocking is waited on.  Text for the buffers:
 * appending and decimal digits, inline for the writers' loops.
 */
#ifndef STACKTOOLS_OUTPUT_HPP
#define STACKTOOLS_OUTPUT_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

enum {
	/* What a pipe on standard output is raised to, so that it takes writes whole. */
	PIPE_SIZE = 1 << 20,
};

/* Reads what the descriptor has, up to size bytes; 0 at its end.  A read error is reported
   after `label` ("" for standard input), exit status 1. */
size_t read_some(int fd, char *buf, size_t size, const char *label);
/* Writes to standard output; false on an error, with errno set. */
bool write_all(const void *data, size_t len);
/* The one way out for output: a failed write is reported, exit status 1. */
void write_out(const void *data, size_t len);
/* Writes out a tool's buffer of *len bytes, emptied first, so that the failure of the write
   finds nothing left to write. */
void write_buffer(const void *buf, size_t *len);
/* Raises a pipe on standard output to PIPE_SIZE, where the system lets it. */
void widen_output_pipe(void);

/* Appends text to a buffer of *len bytes that has room for it. */
inline void
append_text(char *buf, size_t *len, const char *text)
{
	size_t add = strlen(text);
	memcpy(buf + *len, text, add);
	*len += add;
}

/* Writes value's decimal digits at to; returns how many. */
inline size_t
format_decimal(char *to, uint64_t value)
{
	char digits[20];
	size_t at = sizeof digits;
	do {
		digits[--at] = static_cast<char>('0' + value % 10);
		value /= 10;
	} while (value > 0);
	memcpy(to, digits + at, sizeof digits - at);
	return sizeof digits - at;
}

#endif
