/*
 * Messages: escaping outside text, the progress line, then the message
 * itself in its three forms (warn, fail, usage_error).
 */
#include "message.hpp"

#include "system.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

const char *
shown(const char *text, size_t len)
{
	// Four bytes for each byte kept, the length of \xNN, and room for the terminator. Being
	// static, it serves one call per message: a second would overwrite the first's text.
	static char buf[4 * TOKEN_SHOWN + 4];
	// The dots count towards the limit: 41 bytes show as 37 and "...".
	size_t keep = len > TOKEN_SHOWN ? TOKEN_SHOWN - 3 : len;
	size_t at = 0;
	for (size_t i = 0; i < keep; i++) {
		unsigned char c = text[i];
		// A zero byte becomes \0, but \x00 before a digit 0 to 7, which would otherwise read as
		// part of an octal escape.
		if (c >= ' ' && c <= '~')
			buf[at++] = c;
		else if (c == 0 && !(i + 1 < keep && text[i + 1] >= '0' && text[i + 1] <= '7'))
			at += snprintf(buf + at, sizeof buf - at, "\\0");
		else
			at += snprintf(buf + at, sizeof buf - at, "\\x%02x", c);
	}
	if (len > TOKEN_SHOWN)
		at += snprintf(buf + at, sizeof buf - at, "...");
	buf[at] = '\0';
	return buf;
}

const char *
shown_arg(const char *arg)
{
	return shown(arg, strlen(arg));
}

/* How long the progress line is; 0 when none is shown. */
static size_t progress_len;

void
show_progress_line(const char *text, size_t len)
{
	char line[256];
	if (len > sizeof line - 1)
		len = sizeof line - 1;
	line[0] = '\r';
	memcpy(line + 1, text, len);
	progress_len = len;
	ssize_t ignored = sys_write(STDERR_FILENO, line, 1 + len);
	(void)ignored;
}

void
clear_progress_line(void)
{
	if (progress_len == 0)
		return;
	char blank[258];
	size_t len = progress_len < 255 ? progress_len : 255;
	blank[0] = '\r';
	memset(blank + 1, ' ', len);
	// The second return puts the cursor back at the start of the blanked line.
	blank[len + 1] = '\r';
	progress_len = 0;
	ssize_t ignored = sys_write(STDERR_FILENO, blank, len + 2);
	(void)ignored;
}

static void
put_message(const char *fmt, va_list ap)
{
	clear_progress_line();
	char msg[512];
	int len = snprintf(msg, sizeof msg, "%s: ", tool_name);
	len += vsnprintf(msg + len, sizeof msg - len - 1, fmt, ap);
	// vsnprintf returns the untruncated length, so a long message is cut to 510 bytes, leaving
	// room for the line feed.
	if (len > static_cast<int>(sizeof msg) - 2)
		len = sizeof msg - 2;
	msg[len++] = '\n';
	ssize_t ignored = sys_write(STDERR_FILENO, msg, len);
	(void)ignored;
}

void
warn(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	put_message(fmt, ap);
	va_end(ap);
}

void
fail(int status, const char *fmt, ...)
{
	flush_output();
	va_list ap;
	va_start(ap, fmt);
	put_message(fmt, ap);
	va_end(ap);
	sys_exit(status);
}

void
usage_error(const char *fmt, ...)
{
	char what[384];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(what, sizeof what, fmt, ap);
	va_end(ap);
	// Passed as an argument, so that a percent sign in the formatted text is not read as a
	// conversion.
	fail(2, "%s; see '%s --help'", what, tool_name);
}
