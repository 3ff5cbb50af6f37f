/*
 * A tool's name and its messages: one line "tool: ..." on standard error,
 * with outside text escaped, a failure's exit, and the progress line that
 * a long job shows on a terminal.
 *
 * Each tool's unit defines tool_name, tool_main and flush_output(), which
 * writes what the tool has buffered and empties the buffer before it
 * reports a write error.
 */
#ifndef STACKTOOLS_MESSAGE_HPP
#define STACKTOOLS_MESSAGE_HPP

#include <cstddef>

enum {
	/* Bytes of outside text that a message shows. */
	TOKEN_SHOWN = 40,
};

extern const char tool_name[];
int tool_main(int argc, char **argv);
void flush_output(void);

/*
 * Text from outside, fit to be shown in a message: printable ASCII as it
 * is, every other byte escaped; past TOKEN_SHOWN bytes, shortened with
 * "...".  The text lives until the next call.
 */
const char *shown(const char *text, size_t len);
const char *shown_arg(const char *arg);

/* A message, "tool: " first, and the tool goes on. */
__attribute__((format(printf, 1, 2))) void warn(const char *fmt, ...);
/*
 * Reports a failure on one line and exits.  What is already written out
 * goes first, so that the output stops where the fault is.
 */
[[noreturn]] __attribute__((format(printf, 2, 3))) void fail(int status, const char *fmt, ...);
/* A bad argument: exit status 2, and where to read about the right ones. */
[[noreturn]] __attribute__((format(printf, 1, 2))) void usage_error(const char *fmt, ...);

/*
 * Shows text (no line feed) as the progress line, over the one before,
 * which it is no shorter than: a job's progress only grows.  A message
 * clears it first, so that the message starts a line of its own.
 */
void show_progress_line(const char *text, size_t len);
void clear_progress_line(void);

#endif
