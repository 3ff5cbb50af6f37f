#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#ifndef VERSION
#define VERSION "unknown"
#endif

enum {
	MAX_POINTS = 5,
	IN_SIZE = 1 << 16,
	OUT_SIZE = 1 << 17,
	/* "NUM -2147483648\n", the longest line, is exactly 16 bytes. */
	NUM_LINE_SIZE = 16,
	TOKEN_SHOWN = 40,
};

/* The point table of the current case: point i is (v[i], r[i]). */
static int n;
static int v[MAX_POINTS];
static int r[MAX_POINTS];

/*
 * The "NUM" line of each value of the case, formatted once per case.  Lines
 * are copied whole, 16 bytes at a time, and the cursor moved by their length.
 */
struct num_line {
	char text[NUM_LINE_SIZE];
	int len;
};
static num_line v_line[MAX_POINTS];
static num_line r_line[MAX_POINTS];
static num_line one_line;

/* One spare byte holds a sentinel that stops every scan at the end of the data. */
static char in_buf[IN_SIZE + 1];
static char *in_pos = in_buf;
static char *in_end = in_buf;
static bool in_eof;

/* The text of the last token, for messages; TOKEN_SHOWN characters at most. */
static char token_text[TOKEN_SHOWN + 1];
static size_t token_len;
static bool token_cut;
static const char *token_start;

/* NUM_LINE_SIZE bytes of slack let a line be copied whole when the buffer is nearly full. */
static char out_buf[OUT_SIZE + NUM_LINE_SIZE];
static size_t out_len;

static void flush_output(void);

static void
fail(int status, const char *fmt, ...)
{
	char msg[512];
	int len = snprintf(msg, sizeof msg, "program: ");
	va_list ap;
	va_start(ap, fmt);
	len += vsnprintf(msg + len, sizeof msg - len - 1, fmt, ap);
	va_end(ap);
	if (len > static_cast<int>(sizeof msg) - 2)
		len = sizeof msg - 2;
	msg[len++] = '\n';
	ssize_t ignored = write(STDERR_FILENO, msg, len);
	(void)ignored;
	exit(status);
}

static bool
is_space(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

static bool
is_digit(char c)
{
	return static_cast<unsigned char>(c - '0') < 10;
}

static void
keep_token_text(const char *from, const char *to)
{
	for (; from < to; from++) {
		if (token_len == TOKEN_SHOWN) {
			token_cut = true;
			return;
		}
		token_text[token_len++] = *from;
	}
}

/*
 * Moves the unread bytes to the front and appends what read(2) gives.
 * Pending output goes first: read may block, and whoever feeds us through a
 * pipe may be waiting for the programs of the cases it has already sent.
 */
static bool
fill_input(void)
{
	size_t kept = in_end - in_pos;
	memmove(in_buf, in_pos, kept);
	in_pos = in_buf;
	in_end = in_buf + kept;
	*in_end = '\0';
	if (in_eof)
		return false;
	flush_output();
	for (;;) {
		ssize_t got = read(STDIN_FILENO, in_end, IN_SIZE - kept);
		if (got > 0) {
			in_end += got;
			*in_end = '\0';
			return true;
		}
		if (got == 0) {
			in_eof = true;
			return false;
		}
		if (errno != EINTR)
			fail(1, "read error: %s", strerror(errno));
	}
}

/*
 * Reads an integer as "%d" does: white space, an optional sign, digits.
 * Values far outside the 32-bit range saturate, so the caller can tell them.
 * At the end of input, or at a token that does not begin with an integer,
 * returns false with that token left unread.
 */
static bool
read_int(long long *value)
{
	while (is_space(*in_pos))
		in_pos++;
	while (in_pos == in_end) {
		if (!fill_input())
			return false;
		while (is_space(*in_pos))
			in_pos++;
	}
	char sign = *in_pos;
	if (sign == '+' || sign == '-') {
		if (in_pos + 1 == in_end)
			fill_input();
		if (!is_digit(in_pos[1]))
			return false;
	} else if (!is_digit(sign)) {
		return false;
	}
	token_start = in_pos;
	token_len = 0;
	token_cut = false;
	if (sign == '+' || sign == '-')
		in_pos++;
	unsigned long long magnitude = 0;
	for (;;) {
		while (is_digit(*in_pos)) {
			if (magnitude <= UINT_MAX)
				magnitude = magnitude * 10 + (*in_pos - '0');
			in_pos++;
		}
		if (in_pos < in_end)
			break;
		keep_token_text(token_start, in_pos);
		bool more = fill_input();
		token_start = in_pos;
		if (!more)
			break;
	}
	*value =
	    sign == '-' ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
	return true;
}

/* The last token read, shortened with "..." if it is long. */
static const char *
last_token(void)
{
	keep_token_text(token_start, in_pos);
	token_start = in_pos;
	if (token_cut && token_len == TOKEN_SHOWN)
		memcpy(token_text + TOKEN_SHOWN - 3, "...", 3);
	token_text[token_len] = '\0';
	return token_text;
}

static bool
fits_int(long long value)
{
	return value >= INT_MIN && value <= INT_MAX;
}

static bool
write_all(const char *data, size_t len)
{
	while (len > 0) {
		ssize_t put = write(STDOUT_FILENO, data, len);
		if (put < 0) {
			if (errno == EINTR)
				continue;
			return false;
		}
		data += put;
		len -= put;
	}
	return true;
}

static void
flush_output(void)
{
	if (!write_all(out_buf, out_len))
		fail(1, "write error: %s", strerror(errno));
	out_len = 0;
}

/* Writers of program lines; each writes at most NUM_LINE_SIZE bytes. */
static void
make_room(void)
{
	if (out_len >= OUT_SIZE)
		flush_output();
}

static void
emit_op(const char *mnemonic)
{
	make_room();
	memcpy(out_buf + out_len, mnemonic, 3);
	out_buf[out_len + 3] = '\n';
	out_len += 4;
}

static void
format_num(num_line *line, int k)
{
	memcpy(line->text, "NUM ", 4);
	char *end = std::to_chars(line->text + 4, line->text + NUM_LINE_SIZE - 1, k).ptr;
	*end++ = '\n';
	line->len = static_cast<int>(end - line->text);
}

static void
emit_line(const num_line *line)
{
	make_room();
	memcpy(out_buf + out_len, line->text, NUM_LINE_SIZE);
	out_len += line->len;
}

static void
emit_num(int k)
{
	num_line line;
	format_num(&line, k);
	emit_line(&line);
}

static void
emit_end(void)
{
	make_room();
	memcpy(out_buf + out_len, "END\n\n", 5);
	out_len += 5;
}

/*
 * Term j of the Lagrange form, r[j] * prod(x - v[m]) / prod(v[j] - v[m]) over
 * m != j.  It starts with x on top and leaves the term beneath one copy of x.
 */
static void
emit_term(int j)
{
	for (int copies = 1; copies < n; copies++)
		emit_op("DUP");
	int factors = 0;
	for (int m = 0; m < n; m++) {
		if (m == j)
			continue;
		emit_line(&v_line[m]);
		emit_op("SUB");
		if (factors > 0)
			emit_op("MUL");
		factors++;
		if (factors < n - 1)
			emit_op("SWP");
	}
	emit_line(&r_line[j]);
	emit_op("MUL");
	emit_line(&one_line);
	for (int m = 0; m < n; m++) {
		if (m == j)
			continue;
		emit_line(&v_line[j]);
		emit_line(&v_line[m]);
		emit_op("SUB");
		emit_op("MUL");
	}
	emit_op("DIV");
	emit_op("SWP");
}

static void
emit_interpolation_program(void)
{
	for (int i = 0; i < n; i++) {
		format_num(&v_line[i], v[i]);
		format_num(&r_line[i], r[i]);
	}
	for (int j = 0; j < n; j++)
		emit_term(j);
	emit_op("POP");
	for (int i = 1; i < n; i++)
		emit_op("ADD");
}

static int
read_value(int case_no, int pair, const char *what)
{
	long long value;
	if (!read_int(&value)) {
		flush_output();
		if (in_pos == in_end)
			fail(1, "case %d, pair %d of %d: the input ends before the %s value",
			     case_no, pair + 1, n, what);
		fail(1, "case %d, pair %d of %d: the %s value is not a number", case_no, pair + 1,
		     n, what);
	}
	if (!fits_int(value)) {
		flush_output();
		fail(1, "case %d, pair %d of %d: %s value %s is outside the 32-bit range", case_no,
		     pair + 1, n, what, last_token());
	}
	return static_cast<int>(value);
}

/*
 * Reads the count and the pairs of one case.  Returns false where the run
 * ends: at a count of 0, or where no count can be read.  A case that cannot
 * be read whole ends the run with a message, after the programs before it.
 */
static bool
read_case(int case_no)
{
	long long count;
	if (!read_int(&count)) {
		n = 0;
		return false;
	}
	if (!fits_int(count) || count > MAX_POINTS) {
		flush_output();
		if (!fits_int(count))
			fail(1, "case %d: count %s is outside the 32-bit range", case_no,
			     last_token());
		fail(1, "case %d: count %s is more than the %d points a case can hold", case_no,
		     last_token(), MAX_POINTS);
	}
	n = static_cast<int>(count);
	for (int i = 0; i < n; i++) {
		v[i] = read_value(case_no, i, "input");
		r[i] = read_value(case_no, i, "output");
	}
	return n != 0;
}

static void
put_text(const char *text)
{
	size_t len = strlen(text);
	memcpy(out_buf, text, len);
	out_len = len;
	flush_output();
}

/*
 * program reads cases of integer points from standard input, a count and then
 * that many input/output pairs, until a count of 0.  For each case it writes a
 * program for a small integer stack machine that maps every input of the case
 * to its output, by the Lagrange interpolation form.
 */
int
main(int argc, char **argv)
{
	if (argc > 1) {
		if (argc == 2 && strcmp(argv[1], "--help") == 0) {
			put_text(
			    "usage: program < cases.txt\n"
			    "\n"
			    "Reads cases from standard input: a count n, then n pairs of an input\n"
			    "and an output value, all 32-bit decimal integers separated by white\n"
			    "space.  For each case, writes a stack-machine program that maps "
			    "every\n"
			    "input to its output, closed by END and an empty line.  A count of 0,\n"
			    "or the end of the input, ends the run.  Counts from 1 to 5 take "
			    "points;\n"
			    "a negative count gives the program POP.\n"
			    "\n"
			    "Example:  echo '2  1 3  2 5  0' | program\n"
			    "\n"
			    "Exit status: 0 on success, 1 on bad input or a read or write error,\n"
			    "2 on a bad argument.\n");
			return 0;
		}
		if (argc == 2 && strcmp(argv[1], "--version") == 0) {
			put_text("program " VERSION "\n");
			return 0;
		}
		fail(2,
		     "unexpected argument '%s': cases are read from standard input, as in "
		     "'program < cases.txt'",
		     argv[1]);
	}
	format_num(&one_line, 1);
	for (int case_no = 1; read_case(case_no); case_no++) {
		if (n < 0) {
			emit_op("POP");
		} else if (n == 1) {
			emit_op("POP");
			emit_num(r[0]);
		} else {
			emit_interpolation_program();
		}
		emit_end();
	}
	flush_output();
	return 0;
}
