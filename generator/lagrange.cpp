/*
 * program's first engine: reads the cases and writes for each its program
 * by the Lagrange interpolation form, from templates made at compile time.
 *
 * The file reads top to bottom: input, output, the emitter and the
 * programs' templates made from it, the case reader, the program's text.
 */
#include "program.hpp"

#include "../lib/tool.hpp"

#include <cstdlib>
#include <utility>

static_assert(int{IN_SLACK} >= int{VALUE_SIZE}, "a value's text is copied whole from the input");

/* Room for a whole program is made before each one, so the writers never check. */
static_assert(int{PROGRAM_MAX} <= int{OUT_ROOM});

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
			magnitude = magnitude * powers_of_ten[more] + digits_value(word, more);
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
	if (len == 16 || digits + len >= in.end)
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
	char *end = scan_whole(in.pos, value, &start);
	if (end == nullptr)
		return read_int_anywhere(value, false);
	in.token_start = start;
	in.token_len = 0;
	in.pos = end;
	return true;
}

void
flush_output(void)
{
	flush_buffer();
}

static void
make_room_for_program(void)
{
	if (out_len >= OUT_SIZE)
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
	return guess + 1 - (value < powers_of_ten[guess]);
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
	emit_text(program, instruction_name(I_NUM));
	emit_text(program, " ");
	end_run(program, value);
	emit_text(program, "\n");
}

/*
 * Term j of the Lagrange form, r[j] * prod(x - v[m]) / prod(v[j] - v[m]) over
 * m != j.  It starts with x on top and leaves the term beneath one copy of x.
 */
static constexpr void
emit_term(program_template &program, int points, int j)
{
	for (int copies = 1; copies < points; copies++)
		emit_op(program, instruction_name(I_DUP));
	int factors = 0;
	for (int m = 0; m < points; m++) {
		if (m == j)
			continue;
		emit_num(program, input(m));
		emit_op(program, instruction_name(I_SUB));
		if (factors > 0)
			emit_op(program, instruction_name(I_MUL));
		factors++;
		if (factors < points - 1)
			emit_op(program, instruction_name(I_SWP));
	}
	emit_num(program, output(j));
	emit_op(program, instruction_name(I_MUL));
	emit_text(program, instruction_name(I_NUM));
	emit_text(program, " 1\n");
	for (int m = 0; m < points; m++) {
		if (m == j)
			continue;
		emit_num(program, input(j));
		emit_num(program, input(m));
		emit_op(program, instruction_name(I_SUB));
		emit_op(program, instruction_name(I_MUL));
	}
	emit_op(program, instruction_name(I_DIV));
	emit_op(program, instruction_name(I_SWP));
}

/* The program for a count: POP alone for a negative one. */
static constexpr program_template
make_template(int count)
{
	program_template program{};
	if (count < 0) {
		emit_op(program, instruction_name(I_POP));
	} else if (count == 1) {
		emit_op(program, instruction_name(I_POP));
		emit_num(program, output(0));
	} else {
		for (int j = 0; j < count; j++)
			emit_term(program, count, j);
		emit_op(program, instruction_name(I_POP));
		for (int i = 1; i < count; i++)
			emit_op(program, instruction_name(I_ADD));
	}
	emit_op(program, instruction_name(I_END));
	emit_text(program, "\n");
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
		memcpy(out, TT.value_at[run.value], VALUE_SIZE);
		out += TT.value_len[run.value];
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
	switch (TT.n) {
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
	TT.value_len[slot] = format_value(TT.value_text[slot], value);
	TT.value_at[slot] = TT.value_text[slot];
}

/* Takes value `slot` of the case as it lies in the input. */
static void
use_text(int slot, const char *start, const char *end)
{
	TT.value_at[slot] = start;
	TT.value_len[slot] = static_cast<int>(end - start);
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
	char *at = scan_whole(in.pos, &count, &start);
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
		if (len < 8 && digits + len < in.end && printed_as_is(start, digits + len)) {
			at = digits + len;
			use_text(slot, start, at);
			continue;
		}
		/* The first word is not read again. */
		long long magnitude = static_cast<long long>(digits_magnitude(digits, word, &len));
		if (len == 16 || digits + len >= in.end)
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
	TT.n = static_cast<int>(count);
	in.pos = at;
	return true;
}

/*
 * Reads the count and the pairs of one case.  Returns false where the run
 * ends: at a count of 0, or where no count can be read.  A case that cannot
 * be read whole ends the run with a message, after the programs before it.
 */
bool
read_case(long long case_no)
{
	if (read_case_at_once())
		return true;
	auto next_number = [](long long *value) {
		if (read_int(value))
			return CASE_NUMBER;
		return in.pos == in.end ? CASE_AT_END : CASE_NOT_A_NUMBER;
	};
	auto take = [](int i, bool is_output, int value) {
		keep_value(is_output ? output(i) : input(i), value);
	};
	TT.n = read_case_by_rule(case_no, "", next_number, last_token, take);
	return TT.n != 0;
}

int64_t
value_of_slot(int slot)
{
	char text[VALUE_SIZE + 1];
	memcpy(text, TT.value_at[slot], TT.value_len[slot]);
	text[TT.value_len[slot]] = '\0';
	return strtoll(text, nullptr, 10);
}

void
put_program_text(const char *text)
{
	size_t len = strlen(text);
	if (out_len + len > OUT_SIZE)
		flush_output();
	if (len > OUT_SIZE) {
		write_out(text, len);
		return;
	}
	memcpy(out_buf + out_len, text, len);
	out_len += len;
}

void
put_case_program(void)
{
	make_room_for_program();
	out_len = put_program(out_buf + out_len) - out_buf;
}
