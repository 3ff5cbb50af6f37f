/*
 * program: reads cases of integer points and writes for each a program for
 * a small integer stack machine that maps every input of the case to its
 * output, by the Lagrange interpolation form.
 *
 * The file reads top to bottom: the tables (the case's values, the I/O
 * buffers), input, output, the emitter and the programs' templates made from
 * it, the case reader, main.
 */
#define TOOL "program"
#include "../lib/input.hpp"

#include <utility>

/* The number of the first case; the tests start near 2^31 to watch the count pass it. */
#ifndef FIRST_CASE
#define FIRST_CASE 1
#endif

enum {
	MAX_POINTS = 5,
	OUT_SIZE = 1 << 17,
	/* A value's text, "-2147483648" at most, is copied as 16 bytes. */
	VALUE_SIZE = 16,
	/* The longest program, 201 lines of at most 16 bytes, and a value's copy past it. */
	PROGRAM_MAX = (9 * MAX_POINTS * MAX_POINTS - 5 * MAX_POINTS + 1) * 16 + VALUE_SIZE,
};
static_assert(int{IN_SLACK} >= int{VALUE_SIZE}, "a value's text is copied whole from the input");

/*
 * The current case: its count, and the text of each of its values, input i
 * at 2i and output i at 2i + 1, as "%d" prints it.  The text lies in the
 * input buffer where it was read, when it is already so written and the
 * case lay whole in the buffer, or else in value_text.  A value's text is
 * copied as VALUE_SIZE bytes and the cursor moved by its length, so both
 * places have room after it.
 */
static int n;
static const char *value_at[2 * MAX_POINTS];
static int value_len[2 * MAX_POINTS];
static char value_text[2 * MAX_POINTS][VALUE_SIZE];

/* Room for a whole program is made before each one, so the writers never check. */
static char out_buf[OUT_SIZE + PROGRAM_MAX];
static char *out_pos = out_buf;

static const char usage[] =
    "usage: program < cases.txt\n"
    "\n"
    "Reads cases from standard input: a count n, then n pairs of an input\n"
    "and an output value, all 32-bit decimal integers separated by white\n"
    "space.  For each case, writes a stack-machine program that maps every\n"
    "input to its output, closed by END and an empty line.  A count of 0,\n"
    "the end of the input or a count that is not a number ends the run.\n"
    "Counts from 1 to 5 take points; a negative count gives the program POP.\n"
    "\n"
    "Example:  echo '2  1 3  2 5  0' | program\n"
    "\n"
    "Exit status: 0 on success, 1 on bad input or a read or write error,\n"
    "2 on a bad argument.\n";

/*
 * The value of the digits at `digits`, of which `word`, the first eight
 * bytes, holds *len (1 to 8): where it holds eight, the next word is read
 * too, and *len counts its digits as well.
 */
static inline uint64_t
digits_magnitude(const char *digits, uint64_t word, int *len)
{
	uint64_t magnitude = digits_value(word, *len);
	if (*len == 8) {
		word = load_word(digits + 8);
		int more = digit_run(word);
		if (more > 0)
			magnitude = magnitude * pow10[more] + digits_value(word, more);
		*len += more;
	}
	return magnitude;
}

/*
 * The number at `at`, after white space, when it lies whole in the buffer
 * and has at most 15 digits, as most do: a word or two, no call.  Returns
 * where it ends, with its value and where its text begins; nullptr for any
 * other token.
 */
static inline char *
scan_whole(char *at, long long *value, char **start)
{
	while (is_space(*at))
		at++;
	char *digits = at + (*at == '-' || *at == '+');
	uint64_t word = load_word(digits);
	int len = digit_run(word);
	if (len == 0)
		return nullptr;
	uint64_t magnitude = digits_magnitude(digits, word, &len);
	if (len == 16 || digits + len >= in_end)
		return nullptr;
	*start = at;
	*value =
	    *at == '-' ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
	return digits + len;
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
	char *start;
	char *end = scan_whole(in_pos, value, &start);
	if (end == nullptr)
		return read_int_anywhere(value);
	token_start = start;
	token_len = 0;
	in_pos = end;
	return true;
}

static bool
fits_int(long long value)
{
	return value >= INT_MIN && value <= INT_MAX;
}

static void
flush_output(void)
{
	size_t len = out_pos - out_buf;
	out_pos = out_buf;
	write_out(out_buf, len);
}

static void
make_room_for_program(void)
{
	if (out_pos - out_buf >= OUT_SIZE)
		flush_output();
}

/* Eight decimal digits of a value below 10^8, the first in the lowest byte. */
static uint64_t
eight_digits(uint32_t value)
{
	uint64_t word = (value / 10000) | (static_cast<uint64_t>(value % 10000) << 32);
	uint64_t high = ((word * 10486) >> 20) & 0x0000007F0000007F; /* / 100 in each half */
	word = high | ((word - high * 100) << 16);
	high = ((word * 103) >> 10) & 0x000F000F000F000F; /* / 10 in each quarter */
	word = high | ((word - high * 10) << 8);
	return word | 0x3030303030303030;
}

static int
decimal_digits(uint32_t value)
{
	value |= 1;
	int guess = (std::bit_width(value) * 1233) >> 12;
	return guess + 1 - (value < pow10[guess]);
}

/* Writes k as "%d" prints it into text, which has room for 16 bytes; returns its length. */
static int
format_value(char *text, int k)
{
	uint32_t magnitude = k < 0 ? 0u - static_cast<uint32_t>(k) : static_cast<uint32_t>(k);
	char padded[24] = {};
	uint32_t high = magnitude / 100000000;
	padded[0] = static_cast<char>('0' + high / 10);
	padded[1] = static_cast<char>('0' + high % 10);
	store_le64(padded + 2, eight_digits(magnitude % 100000000));
	int digits = decimal_digits(magnitude);
	int at = k < 0;
	text[0] = '-';
	memcpy(text + at, padded + 10 - digits, 10);
	return at + digits;
}

/*
 * A program's text is the same for every case of a count but for the values
 * it pushes.  So it is made once per count, while the tool is compiled, as a
 * template: runs of fixed text, each but the last followed by the text of
 * one of the case's values.  The emitter below writes the templates and is
 * the one place that knows the order of the instructions.
 */
enum {
	TEMPLATE_TEXT = 2048,
	TEMPLATE_RUNS = 9 * MAX_POINTS * MAX_POINTS,
	NO_VALUE = -1,
};

struct text_run {
	int from, len; /* in the template's text */
	int value;     /* the value whose text follows it, or NO_VALUE */
};

struct program_template {
	char text[TEMPLATE_TEXT];
	int text_len;
	text_run runs[TEMPLATE_RUNS];
	int run_count; /* runs ended */
};

/* The writers append to the run being written. */
static constexpr void
emit_text(program_template &program, const char *text)
{
	while (*text != '\0')
		program.text[program.text_len++] = *text++;
}

static constexpr void
emit_op(program_template &program, const char *mnemonic)
{
	emit_text(program, mnemonic);
	emit_text(program, "\n");
}

/* Ends the run being written, followed by the value's text, and begins the next. */
static constexpr void
end_run(program_template &program, int value)
{
	text_run &run = program.runs[program.run_count++];
	run.len = program.text_len - run.from;
	run.value = value;
	program.runs[program.run_count].from = program.text_len;
}

/* "NUM " ends the run; the line's end begins the next. */
static constexpr void
emit_num(program_template &program, int value)
{
	emit_text(program, "NUM ");
	end_run(program, value);
	emit_text(program, "\n");
}

static constexpr int
input(int i)
{
	return 2 * i;
}

static constexpr int
output(int i)
{
	return 2 * i + 1;
}

/*
 * Term j of the Lagrange form, r[j] * prod(x - v[m]) / prod(v[j] - v[m]) over
 * m != j.  It starts with x on top and leaves the term beneath one copy of x.
 */
static constexpr void
emit_term(program_template &program, int points, int j)
{
	for (int copies = 1; copies < points; copies++)
		emit_op(program, "DUP");
	int factors = 0;
	for (int m = 0; m < points; m++) {
		if (m == j)
			continue;
		emit_num(program, input(m));
		emit_op(program, "SUB");
		if (factors > 0)
			emit_op(program, "MUL");
		factors++;
		if (factors < points - 1)
			emit_op(program, "SWP");
	}
	emit_num(program, output(j));
	emit_op(program, "MUL");
	emit_text(program, "NUM 1\n");
	for (int m = 0; m < points; m++) {
		if (m == j)
			continue;
		emit_num(program, input(j));
		emit_num(program, input(m));
		emit_op(program, "SUB");
		emit_op(program, "MUL");
	}
	emit_op(program, "DIV");
	emit_op(program, "SWP");
}

/* The program for a count: POP alone for a negative one. */
static constexpr program_template
make_template(int count)
{
	program_template program{};
	if (count < 0) {
		emit_op(program, "POP");
	} else if (count == 1) {
		emit_op(program, "POP");
		emit_num(program, output(0));
	} else {
		for (int j = 0; j < count; j++)
			emit_term(program, count, j);
		emit_op(program, "POP");
		for (int i = 1; i < count; i++)
			emit_op(program, "ADD");
	}
	emit_text(program, "END\n\n");
	end_run(program, NO_VALUE);
	return program;
}

/* The template of each count from 1 to 5, and of every negative count at 0. */
static constexpr program_template templates[MAX_POINTS + 1] = {
    make_template(-1), make_template(1), make_template(2),
    make_template(3),  make_template(4), make_template(5),
};

/*
 * Each template is written out as straight-line code, one copy of known
 * size per run and one per value: against a loop over the runs, this takes
 * a third off the whole run.
 */
template <int count, int at>
static inline char *
put_run(char *out)
{
	constexpr text_run run = templates[count].runs[at];
	memcpy(out, templates[count].text + run.from, run.len);
	out += run.len;
	if constexpr (run.value != NO_VALUE) {
		memcpy(out, value_at[run.value], VALUE_SIZE);
		out += value_len[run.value];
	}
	return out;
}

template <int count, int... at>
static char *
put_runs(char *out, std::integer_sequence<int, at...>)
{
	((out = put_run<count, at>(out)), ...);
	return out;
}

template <int count>
static char *
put_template(char *out)
{
	return put_runs<count>(out, std::make_integer_sequence<int, templates[count].run_count>());
}

/* Writes the current case's program at out; returns its end. */
static char *
put_program(char *out)
{
	switch (n) {
	case 1:
		return put_template<1>(out);
	case 2:
		return put_template<2>(out);
	case 3:
		return put_template<3>(out);
	case 4:
		return put_template<4>(out);
	case 5:
		return put_template<5>(out);
	default:
		return put_template<0>(out);
	}
}

/* Keeps value `slot` of the case as "%d" prints it. */
static void
keep_value(int slot, int value)
{
	value_len[slot] = format_value(value_text[slot], value);
	value_at[slot] = value_text[slot];
}

static int
read_value(long long case_no, int pair, const char *what)
{
	long long value;
	if (!read_int(&value)) {
		if (in_pos == in_end)
			fail(1, "case %lld, pair %d of %d: the input ends before the %s value",
			     case_no, pair + 1, n, what);
		fail(1, "case %lld, pair %d of %d: the %s value is not a number", case_no, pair + 1,
		     n, what);
	}
	if (!fits_int(value))
		fail(1, "case %lld, pair %d of %d: %s value %s is outside the 32-bit range",
		     case_no, pair + 1, n, what, last_token());
	return static_cast<int>(value);
}

/* Takes value `slot` of the case as it lies in the input. */
static void
use_text(int slot, const char *start, const char *end)
{
	value_at[slot] = start;
	value_len[slot] = static_cast<int>(end - start);
}

/* Whether a number's text is already as "%d" prints it: no "+", no leading zeros, not "-0". */
static bool
printed_as_is(const char *start, const char *end)
{
	const char *digits = start + (*start == '-');
	return *start != '+' && (*digits != '0' || end - start == 1);
}

/*
 * Reads a case in one pass, where it lies whole in the buffer and is
 * well formed, as nearly all are: a count from 1 to 5 or below 0, values
 * that fit.  The text of a value that is already as "%d" prints it is used
 * where it lies, and is not formatted again.  For anything else, returns
 * false with nothing read.  Using the texts as they lie takes a quarter off
 * a run; reading the case in one pass takes another 5% (large values) to 15%
 * (small ones).  A value of fewer than 8 digits always fits, so where its
 * text is used as it lies its value is never worked out: a quarter off a run
 * of small values.
 */
static bool
read_case_at_once(void)
{
	long long count, value;
	char *start;
	char *at = scan_whole(in_pos, &count, &start);
	if (at == nullptr || count == 0 || count > MAX_POINTS || count < INT_MIN)
		return false;
	int values = count > 0 ? 2 * static_cast<int>(count) : 0;
	for (int slot = 0; slot < values; slot++) {
		while (is_space(*at))
			at++;
		start = at;
		char *digits = start + (*start == '-' || *start == '+');
		uint64_t word = load_word(digits);
		int len = digit_run(word);
		if (len == 0)
			return false;
		if (len < 8 && digits + len < in_end && printed_as_is(start, digits + len)) {
			at = digits + len;
			use_text(slot, start, at);
			continue;
		}
		/* The first word is not read again. */
		long long magnitude = static_cast<long long>(digits_magnitude(digits, word, &len));
		if (len == 16 || digits + len >= in_end)
			return false;
		at = digits + len;
		value = *start == '-' ? -magnitude : magnitude;
		if (!fits_int(value))
			return false;
		if (printed_as_is(start, at))
			use_text(slot, start, at);
		else
			keep_value(slot, static_cast<int>(value));
	}
	n = static_cast<int>(count);
	in_pos = at;
	return true;
}

/*
 * Reads the count and the pairs of one case.  Returns false where the run
 * ends: at a count of 0, or where no count can be read.  A case that cannot
 * be read whole ends the run with a message, after the programs before it.
 */
static bool
read_case(long long case_no)
{
	if (read_case_at_once())
		return true;
	long long count;
	if (!read_int(&count)) {
		n = 0;
		return false;
	}
	if (!fits_int(count))
		fail(1, "case %lld: count %s is outside the 32-bit range", case_no, last_token());
	if (count > MAX_POINTS)
		fail(1, "case %lld: count %s is more than the %d points a case can hold", case_no,
		     last_token(), MAX_POINTS);
	n = static_cast<int>(count);
	for (int i = 0; i < n; i++) {
		keep_value(input(i), read_value(case_no, i, "input"));
		keep_value(output(i), read_value(case_no, i, "output"));
	}
	return n != 0;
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
	arguments args;
	start(argc, argv, usage, nullptr, 0, &args);
	refuse_operands(&args, "cases are read from standard input, as in 'program < cases.txt'");
	widen_output_pipe();
	for (long long case_no = FIRST_CASE; read_case(case_no); case_no++) {
		make_room_for_program();
		out_pos = put_program(out_pos);
	}
	flush_output();
	give_back_unused_input();
	return 0;
}
