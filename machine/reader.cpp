/*
 * stackrun's program reader: the numbers of a program's text, exact in
 * GMP integers where they leave a word, and its lines, four bytes a
 * mnemonic, read from standard input through lib/input.hpp's buffer.
 *
 * The file reads top to bottom: numbers, lines, mnemonics, a line's
 * instruction, a program.
 */
#include "stackrun.hpp"

#include "../lib/big.hpp"
#include "../lib/input.hpp"
#include "../lib/instructions.hpp"
#include "../lib/tool.hpp"

#include <cstdlib>
#include <cstring>

/* Sets z to a 64-bit value, also where long has 32 bits. */
void
set_int64(mpz_t z, int64_t value)
{
	if (value >= LONG_MIN && value <= LONG_MAX) {
		mpz_set_si(z, static_cast<long>(value));
		return;
	}
	uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
	mpz_import(z, 1, 1, sizeof magnitude, 0, 0, &magnitude);
	if (value < 0)
		mpz_neg(z, z);
}

/*
 * Whether z fits 63 bits and a sign, and so a machine word; if so, its
 * value.  Read from its limbs, which are 32 or 64 bits.
 */
bool
get_int64(const mpz_t z, int64_t *value)
{
	size_t limbs = mpz_size(z);
	if (limbs * GMP_NUMB_BITS > 64)
		return false;
	uint64_t magnitude = 0;
	for (size_t i = 0; i < limbs; i++)
		magnitude |= static_cast<uint64_t>(mpz_getlimbn(z, i)) << (i * GMP_NUMB_BITS);
	if (magnitude > INT64_MAX)
		return false;
	*value =
	    mpz_sgn(z) < 0 ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
	return true;
}

/* Whether text is an optional sign and at least one digit, and nothing else. */
bool
is_integer(const char *text, size_t len)
{
	size_t at = len > 0 && (text[0] == '-' || text[0] == '+');
	if (at == len)
		return false;
	for (; at < len; at++)
		if (!is_digit(text[at]))
			return false;
	return true;
}

/* Reads an integer text that is_integer accepted, as a word or, when it is wider, into z. */
bool
parse_integer(const char *text, size_t len, int64_t *value, mpz_t z)
{
	bool negative = text[0] == '-';
	size_t at = text[0] == '-' || text[0] == '+';
	while (at + 1 < len && text[at] == '0')
		at++;
	if (len - at <= 18) {
		int64_t magnitude = 0;
		for (; at < len; at++)
			magnitude = magnitude * 10 + (text[at] - '0');
		*value = negative ? -magnitude : magnitude;
		return true;
	}
	char digits[MAX_LINE + 2];
	if (len - at + 1 > sizeof digits) {
		/* Only a command-line x can be this long; it is read in place. */
		char *copy = strndup(text + at, len - at);
		if (!copy)
			fail(1, "out of memory");
		mpz_set_str(z, copy, 10);
		free(copy);
	} else {
		memcpy(digits, text + at, len - at);
		digits[len - at] = '\0';
		mpz_set_str(z, digits, 10);
	}
	if (negative)
		mpz_neg(z, z);
	return get_int64(z, value);
}

/*
 * The program reader.  A program is one instruction a line, closed by END;
 * programs are separated by one empty line, which the last may lack.
 */

/*
 * Takes the next line of standard input, without its line feed and a CR
 * before it; false at the end of the input.
 */
static bool
take_line(const char **text, size_t *len)
{
	const char *lf;
	for (;;) {
		size_t have = in.end - in.pos;
		lf = static_cast<const char *>(
		    memchr(in.pos, '\n', have < LINE_WINDOW ? have : size_t{LINE_WINDOW}));
		if (lf || have >= LINE_WINDOW || in.eof)
			break;
		fill_input();
	}
	if (!lf && in.pos == in.end)
		return false;
	TT.line_no++;
	/* A CR before the line feed, or before the end of the input, ends the line with it. */
	const char *end = lf ? lf : in.end;
	if (end > in.pos && end[-1] == '\r')
		end--;
	if (end - in.pos > MAX_LINE)
		fail(1, "line %lld: longer than %d bytes", TT.line_no, MAX_LINE);
	*text = in.pos;
	*len = end - in.pos;
	in.pos = lf ? const_cast<char *>(lf) + 1 : in.end;
	return true;
}

/* The instruction that a mnemonic and its line feed, as four bytes, name, if any. */
static bool
mnemonic(uint32_t line, opcode *op)
{
	switch (line) {
	case word4(mnemonic_line[POP].text):
		*op = POP;
		return true;
	case word4(mnemonic_line[DUP].text):
		*op = DUP;
		return true;
	case word4(mnemonic_line[SWP].text):
		*op = SWP;
		return true;
	case word4(mnemonic_line[ADD].text):
		*op = ADD;
		return true;
	case word4(mnemonic_line[SUB].text):
		*op = SUB;
		return true;
	case word4(mnemonic_line[MUL].text):
		*op = MUL;
		return true;
	case word4(mnemonic_line[DIV].text):
		*op = DIV;
		return true;
	case word4(mnemonic_line[END].text):
		*op = END;
		return true;
	default:
		return false;
	}
}

/* A NUM's sign and leading zeros, where a trace will show it. */
static void
keep_spelling(int at, const char *number, size_t len)
{
	if (!TT.trace_mode)
		return;
	size_t digits = number[0] == '-' || number[0] == '+';
	TT.operand_sign[at] = digits ? number[0] : '\0';
	size_t zeros = 0;
	while (digits + zeros + 1 < len && number[digits + zeros] == '0')
		zeros++;
	TT.operand_zeros[at] = static_cast<uint16_t>(zeros);
}

/* Reads a line that take_line took into the program, or says what is wrong with it. */
/* A blank at either end is the likeliest fault in a line that looks right: say so. */
static const char *
blank_note(const char *text, size_t len)
{
	if (len > 0 && (text[len - 1] == ' ' || text[len - 1] == '\t'))
		return " (a blank after it)";
	if (len > 0 && (text[0] == ' ' || text[0] == '\t'))
		return " (a blank before it)";
	return "";
}

static void
parse_line(const char *text, size_t len)
{
	if (len == 0)
		fail(1, "line %lld: an empty line inside a program", TT.line_no);
	opcode op;
	if (len == 3) {
		const char line[4] = {text[0], text[1], text[2], '\n'};
		if (mnemonic(word4(line), &op)) {
			TT.code[TT.program_len++] = op;
			return;
		}
	}
	if (len < 3 || memcmp(text, instruction_name(I_NUM), 3) != 0 || (len > 3 && text[3] != ' '))
		fail(1,
		     "line %lld: unknown instruction '%s'%s; the instructions are NUM k, POP, DUP, "
		     "SWP, ADD, SUB, MUL, DIV and END",
		     TT.line_no, shown(text, len), blank_note(text, len));
	const char *number = text + 4;
	size_t number_len = len > 4 ? len - 4 : 0;
	size_t digits = number_len > 0 && (number[0] == '-' || number[0] == '+');
	if (digits == number_len || !is_digit(number[digits]))
		fail(1, "line %lld: NUM needs a number: '%s'", TT.line_no, shown(text, len));
	while (digits < number_len && is_digit(number[digits]))
		digits++;
	if (digits < number_len)
		fail(1, "line %lld: text after NUM's number: '%s'", TT.line_no, shown(text, len));
	int at = TT.program_len++;
	TT.code[at] = NUM;
	keep_spelling(at, number, number_len);
	if (!parse_integer(number, number_len, &TT.operand[at], TT.big_operand[TT.big_operands])) {
		TT.code[at] = BIG_NUM;
		TT.operand[at] = TT.big_operands++;
	}
}

/*
 * Reads the lines that program writes, a mnemonic or NUM with at most 18
 * digits, straight from the buffer while a whole line is sure to lie in it,
 * without looking for its end first: this halves the time a stream takes to
 * read.  Returns false for any other line, which take_line and parse_line
 * then take.
 */
static bool
read_plain_line(void)
{
	if (in.end - in.pos < LINE_WINDOW)
		return false;
	uint32_t line = word4(in.pos);
	opcode op;
	if (mnemonic(line, &op)) {
		TT.code[TT.program_len++] = op;
		in.pos += 4;
		TT.line_no++;
		return true;
	}
	if (line != word4(mnemonic_line[NUM].text))
		return false;
	const char *at = in.pos + 4;
	bool negative = *at == '-';
	const char *digits = at + negative;
	uint64_t magnitude = 0;
	for (at = digits; is_digit(*at) && at - digits < 19; at++)
		magnitude = magnitude * 10 + (*at - '0');
	if (*at != '\n' || at == digits || at - digits > 18)
		return false;
	TT.operand[TT.program_len] =
	    negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
	keep_spelling(TT.program_len, in.pos + 4, at - (in.pos + 4));
	TT.code[TT.program_len++] = NUM;
	in.pos = const_cast<char *>(at) + 1;
	TT.line_no++;
	return true;
}

/*
 * Without branches, the stack holds as many values at each instruction
 * whatever x is: the first instruction that would find too few is marked
 * once here, so that runs need no depth checks.
 */
static void
mark_underflow(void)
{
	/* By opcode, NUM to END: the values each instruction takes, and what it adds. */
	static const signed char needs[] = {0, 0, 1, 1, 2, 2, 2, 2, 2, 1};
	static const signed char change[] = {1, 1, -1, 1, 0, -1, -1, -1, -1, 0};
	static_assert(sizeof needs == END + 1 && sizeof change == END + 1);
	int depth = 1;
	TT.marked_pc = -1;
	for (int pc = 0; pc < TT.program_len; pc++) {
		opcode op = TT.code[pc];
		if (depth < needs[op]) {
			TT.marked_op = op;
			TT.marked_pc = pc;
			TT.code[pc] = op == END ? EMPTY_HERE : UNDERFLOW_HERE;
			return;
		}
		depth += change[op];
	}
}

/*
 * Reads the next program into the table.  Returns false at the end of the
 * input, where no program begins.
 */
bool
read_program(void)
{
	const char *text;
	size_t len;
	if (!take_line(&text, &len))
		return false;
	if (TT.after_end) {
		if (len > 0)
			fail(1,
			     "line %lld: '%s' follows END without the empty line between programs",
			     TT.line_no, shown(text, len));
		if (!take_line(&text, &len))
			return false;
	}
	if (len == 0)
		fail(1, "line %lld: an empty line where a program should begin", TT.line_no);
	TT.program_len = 0;
	TT.big_operands = 0;
	TT.program_line = TT.line_no;
	parse_line(text, len);
	while (TT.code[TT.program_len - 1] != END) {
		if (TT.program_len < MAX_PROGRAM && read_plain_line())
			continue;
		if (!take_line(&text, &len))
			fail(1, "line %lld: the input ends inside a program, before its END",
			     TT.line_no);
		if (TT.program_len == MAX_PROGRAM)
			fail(1, "line %lld: a program may hold at most %d instructions", TT.line_no,
			     MAX_PROGRAM);
		parse_line(text, len);
	}
	mark_underflow();
	TT.after_end = true;
	return true;
}
