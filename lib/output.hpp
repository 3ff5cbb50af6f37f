/*
 * Reading and writing the standard streams: every write goes out whole
 * or ends the tool with "write error: ...", every read error ends it too,
 * and a descriptor left non-blocking is waited on.  The output buffer
 * every tool writes into, and text for it: appending and decimal digits,
 * inline for the writers' loops.
 */
#ifndef STACKTOOLS_OUTPUT_HPP
#define STACKTOOLS_OUTPUT_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

enum {
	/* What a pipe on standard output is raised to, so that it takes writes whole. */
	PIPE_SIZE = 1 << 20,
	/* Held output goes out once the buffer holds this much. */
	OUT_SIZE = 1 << 17,
	/*
	 * Room past OUT_SIZE: what a tool writes between two looks at the
	 * buffer, a deck's line or a program, is less than this.
	 */
	OUT_ROOM = 1 << 16,
};

/*
 * Standard output's buffer and what it holds.  A writer looks at out_len
 * against OUT_SIZE, then writes up to OUT_ROOM bytes unchecked.  Every run
 * of a tool leaves it empty.
 */
extern char out_buf[OUT_SIZE + OUT_ROOM];
extern size_t out_len;

/* Writes out the buffer, emptied first, so that the failure of the write finds nothing left
   to write: the usual flush_output. */
void flush_buffer(void);

/* Reads what the descriptor has, up to size bytes; 0 at its end.  A read error is reported
   after `label` ("" for standard input), exit status 1. */
size_t read_some(int fd, char *buf, size_t size, const char *label);
/* Writes to standard output; false on an error, with errno set. */
bool write_all(const void *data, size_t len);
/* The one way out for output: a failed write is reported, exit status 1. */
void write_out(const void *data, size_t len);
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
