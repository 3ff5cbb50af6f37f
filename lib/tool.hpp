/*
 * What every tool shares: its messages, its arguments, its writes.
 *
 * A tool defines TOOL, its name, and flush_output(), which writes what it
 * has buffered and empties the buffer before it reports a write error, then
 * includes this header.  Everything here is static, so that each tool stays
 * one compilation unit and a fuzz target can build a tool from its file.
 *
 * The header reads top to bottom: limits, messages, writing, numbers in
 * text, the arguments.
 */
#ifndef STACKTOOLS_TOOL_HPP
#define STACKTOOLS_TOOL_HPP

#include "system.hpp"

#ifndef VERSION
#define VERSION "unknown"
#endif
#ifndef TOOL
#error "a tool defines TOOL, its name, before it includes lib/tool.hpp"
#endif

enum {
	/* Bytes of outside text that a message shows. */
	TOKEN_SHOWN = 40,
	/* Options a tool may have. */
	MAX_OPTIONS = 16,
	/* What a pipe on standard output is raised to, so that it takes writes whole. */
	PIPE_SIZE = 1 << 20,
};

static void flush_output(void);

/*
 * Text from outside, fit to be shown in a message: printable ASCII as it
 * is, every other byte escaped; past TOKEN_SHOWN bytes, shortened with "...".
 */
static inline const char *
shown(const char *text, size_t len)
{
	static char buf[4 * TOKEN_SHOWN + 4];
	size_t keep = len > TOKEN_SHOWN ? TOKEN_SHOWN - 3 : len;
	size_t at = 0;
	for (size_t i = 0; i < keep; i++) {
		unsigned char c = text[i];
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

static inline const char *
shown_arg(const char *arg)
{
	return shown(arg, strlen(arg));
}

/*
 * How long a progress line on standard error is, which a long job shows
 * on a terminal; 0 when none is shown.  A message clears it first, so that
 * the message starts a line of its own.
 */
static size_t progress_len;

/*
 * Shows text (no line feed) as the progress line, over the one before,
 * which it is no shorter than: a job's progress only grows.
 */
static inline void
show_progress_line(const char *text, size_t len)
{
	char line[256];
	if (len > sizeof line - 1)
		len = sizeof line - 1;
	line[0] = '\r';
	memcpy(line + 1, text, len);
	progress_len = len;
	ssize_t ignored = write(STDERR_FILENO, line, 1 + len);
	(void)ignored;
}

static inline void
clear_progress_line(void)
{
	if (progress_len == 0)
		return;
	char blank[258];
	size_t len = progress_len < 255 ? progress_len : 255;
	blank[0] = '\r';
	memset(blank + 1, ' ', len);
	blank[len + 1] = '\r';
	progress_len = 0;
	ssize_t ignored = write(STDERR_FILENO, blank, len + 2);
	(void)ignored;
}

static inline void
put_message(const char *fmt, va_list ap)
{
	clear_progress_line();
	char msg[512];
	int len = snprintf(msg, sizeof msg, TOOL ": ");
	len += vsnprintf(msg + len, sizeof msg - len - 1, fmt, ap);
	if (len > static_cast<int>(sizeof msg) - 2)
		len = sizeof msg - 2;
	msg[len++] = '\n';
	ssize_t ignored = write(STDERR_FILENO, msg, len);
	(void)ignored;
}

/*
 * Reports a failure on one line and exits.  What is already written out
 * goes first, so that the output stops where the fault is.
 */
[[noreturn]] static inline void
fail(int status, const char *fmt, ...)
{
	flush_output();
	va_list ap;
	va_start(ap, fmt);
	put_message(fmt, ap);
	va_end(ap);
	exit(status);
}

/* A bad argument: exit status 2, and where to read about the right ones. */
[[noreturn]] static inline void
usage_error(const char *fmt, ...)
{
	char what[384];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(what, sizeof what, fmt, ap);
	va_end(ap);
	fail(2, "%s; see '" TOOL " --help'", what);
}

/* A descriptor left non-blocking by whoever started us is waited on, as a blocking one would be. */
static inline void
wait_until_ready(int fd, short events)
{
	pollfd ready = {fd, events, 0};
	while (poll(&ready, 1, -1) < 0 && errno == EINTR)
		;
}

/*
 * Reads what the descriptor has, up to size bytes; 0 at its end.  A read
 * error is reported after `label` ("" for standard input), exit status 1.
 */
static inline size_t
read_some(int fd, char *buf, size_t size, const char *label)
{
	for (;;) {
		ssize_t got = read(fd, buf, size);
		if (got >= 0)
			return static_cast<size_t>(got);
		if (errno == EAGAIN || errno == EWOULDBLOCK)
			wait_until_ready(fd, POLLIN);
		else if (errno != EINTR)
			fail(1, "%s%sread error: %s", label, *label ? ": " : "", strerror(errno));
	}
}

static inline bool
write_all(const void *data, size_t len)
{
	const char *bytes = static_cast<const char *>(data);
	while (len > 0) {
		ssize_t put = write(STDOUT_FILENO, bytes, len);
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

/* The one way out for output: a failed write is reported, exit status 1. */
static inline void
write_out(const void *data, size_t len)
{
	if (!write_all(data, len))
		fail(1, "write error: %s", strerror(errno));
}

/*
 * Writes out a tool's buffer of *len bytes, emptied first, so that the
 * failure of the write finds nothing left to write.
 */
static inline void
write_buffer(const void *buf, size_t *len)
{
	size_t held = *len;
	*len = 0;
	write_out(buf, held);
}

/*
 * Makes a mapped table hold at least `need` bytes, keeping what it holds:
 * twice the room each time, so that what is read into it is copied only a
 * few times.  Where the system refuses, says `refused` and exits.
 */
static inline void *
grow_table(void *table, size_t *room, size_t need, const char *refused)
{
	if (need <= *room)
		return table;
	size_t want = *room * 2 > need ? *room * 2 : need;
	want = (want + 65535) & ~size_t{65535};
	void *map =
	    table ? mremap(table, *room, want, MREMAP_MAYMOVE)
	          : mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (map == MAP_FAILED)
		fail(1, "%s", refused);
	*room = want;
	return map;
}

/* Appends text to a buffer of *len bytes that has room for it. */
static inline void
append_text(char *buf, size_t *len, const char *text)
{
	size_t add = strlen(text);
	memcpy(buf + *len, text, add);
	*len += add;
}

/* Writes value's decimal digits at to; returns how many. */
static inline size_t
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

/*
 * A pipe holds 64 KiB unless raised, so each write of a filter's output
 * buffer would wait for the reader once or twice.  Raised, it takes the
 * writes whole: into `cat` on the same CPU, a run takes a sixth less time.
 * Only ever raised; where the system refuses, the pipe stays as it is.
 */
static inline void
widen_output_pipe(void)
{
	int size = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
	if (size >= 0 && size < PIPE_SIZE)
		fcntl(STDOUT_FILENO, F_SETPIPE_SZ, PIPE_SIZE);
}

static inline bool
is_space(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

static inline bool
is_digit(char c)
{
	return static_cast<unsigned char>(c - '0') < 10;
}

/*
 * A number's text, a byte at a time, as the arguments and the deck tools
 * spell numbers: an optional sign, then decimal digits.  Its value
 * saturates past a limit; its first bytes are kept for a message.
 */
struct number_reader {
	int sign;       /* 0 before the first byte, then +1 or -1 */
	bool signed_;   /* the text began with a sign */
	bool digits;    /* at least one digit */
	bool bad;       /* a byte that has no place in a number */
	uint64_t value; /* saturates at limit + 1 */
	uint64_t limit;
	char text[TOKEN_SHOWN + 1];
	size_t text_len; /* bytes of the token, of which text holds the first */
};

static inline void
take_number_byte(number_reader *reader, char c)
{
	if (reader->text_len < TOKEN_SHOWN)
		reader->text[reader->text_len] = c;
	reader->text_len++;
	if (reader->sign == 0 && (c == '+' || c == '-')) {
		reader->sign = c == '-' ? -1 : 1;
		reader->signed_ = true;
		return;
	}
	if (reader->sign == 0)
		reader->sign = 1;
	if (!is_digit(c)) {
		reader->bad = true;
		return;
	}
	reader->digits = true;
	/* Saturated before it can wrap: the limit may be near the largest word. */
	if (reader->value > (reader->limit - (c - '0')) / 10)
		reader->value = reader->limit + 1;
	else
		reader->value = reader->value * 10 + (c - '0');
}

static inline number_reader
read_number(const char *text, size_t len, uint64_t limit)
{
	number_reader reader = {};
	reader.limit = limit;
	for (size_t i = 0; i < len; i++)
		take_number_byte(&reader, text[i]);
	return reader;
}

/* The token a number reader took, as messages show it. */
static inline const char *
shown_number(const number_reader *reader)
{
	return shown(reader->text, reader->text_len);
}

/*
 * The arguments.  Every tool reads them alike: --help or --version
 * anywhere before a "--" is answered first; "--" ends the options; an
 * option is given once at most, its value as the next argument or after
 * "=" in the same one; an argument that begins with "-" and a letter is an
 * option too, and as no tool has short options, an unknown one.  What is
 * left are the operands, in their order.
 */
struct known_option {
	const char *name;  /* "--round" */
	const char *needs; /* for an option that takes a value, what to say without one */
};

struct arguments {
	/* Each option's value as given, or its name for one without a value; null if not given. */
	const char *given[MAX_OPTIONS];
	char **operands;
	int operand_count;
};

/* --help or --version, wherever it stands before a "--": the first of them, or null. */
static inline const char *
help_or_version(int argc, char **argv)
{
	for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; i++)
		if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "--version") == 0)
			return argv[i];
	return nullptr;
}

static inline bool
looks_like_option(const char *arg)
{
	if (arg[0] != '-')
		return false;
	if (arg[1] == '-')
		return arg[2] != '\0';
	return (arg[1] >= 'a' && arg[1] <= 'z') || (arg[1] >= 'A' && arg[1] <= 'Z');
}

static inline int
option_index(const char *arg, size_t name_len, const known_option *options, int count)
{
	for (int option = 0; option < count; option++)
		if (strlen(options[option].name) == name_len &&
		    memcmp(arg, options[option].name, name_len) == 0)
			return option;
	return -1;
}

/*
 * Starts the tool: answers --help and --version, reads the arguments into
 * args, and has a write past a file-size limit fail as a write error
 * rather than kill the tool without a word.  The operands are gathered at
 * the front of argv, after the tool's name.
 */
static inline void
start(int argc, char **argv, const char *usage, const known_option *options, int count,
      arguments *args)
{
	signal(SIGXFSZ, SIG_IGN);
	const char *asked = help_or_version(argc, argv);
	if (asked) {
		const char *text = strcmp(asked, "--help") == 0 ? usage : TOOL " " VERSION "\n";
		write_out(text, strlen(text));
		exit(0);
	}
	*args = {};
	args->operands = argv + 1;
	bool options_end = false;
	for (int i = 1; i < argc; i++) {
		char *arg = argv[i];
		if (!options_end && strcmp(arg, "--") == 0) {
			options_end = true;
			continue;
		}
		if (options_end || !looks_like_option(arg)) {
			args->operands[args->operand_count++] = arg;
			continue;
		}
		const char *equals = strchr(arg, '=');
		size_t name_len = equals && arg[1] == '-' ? equals - arg : strlen(arg);
		int option = option_index(arg, name_len, options, count);
		if (option < 0)
			usage_error("unknown option '%s'", shown(arg, name_len));
		const known_option &known = options[option];
		if (args->given[option])
			usage_error("%s is given twice", known.name);
		if (!known.needs) {
			if (name_len != strlen(arg))
				usage_error("%s takes no value", known.name);
			args->given[option] = known.name;
		} else if (name_len != strlen(arg)) {
			args->given[option] = arg + name_len + 1;
		} else {
			if (i + 1 == argc || strcmp(argv[i + 1], "--") == 0)
				usage_error("%s", known.needs);
			args->given[option] = argv[++i];
		}
	}
}

/* A filter reads standard input only; an operand is refused with how to give the input. */
static inline void
refuse_operands(const arguments *args, const char *how)
{
	if (args->operand_count > 0)
		fail(2, "unexpected argument '%s': %s", shown_arg(args->operands[0]), how);
}

#endif
