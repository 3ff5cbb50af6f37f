/*
 * stackrun: the stack machine that program writes for.  Runs every program
 * on standard input at the x's given as arguments, or checks each against
 * its case from a cases file, and tells how wide a machine the runs need;
 * --trace shows a run instruction by instruction, the stack after each.
 *
 * The file reads top to bottom: the tables (the program, the stacks in
 * machine words and in GMP integers, the cases, the buffers), messages,
 * input, output, the program reader, the cases reader, the machine, the
 * trace, the two modes, main.
 */
#define TOOL "stackrun"
#include "../lib/big.hpp"
#include "../lib/cases.hpp"
#include "../lib/input.hpp"
#include "../lib/instructions.hpp"

#include <algorithm>

enum {
	/* Instructions a program may hold, END included; program writes at most 201. */
	MAX_PROGRAM = 10000,
	/* Bytes a line may hold before its line feed. */
	MAX_LINE = 1024,
	/* The longest line, a CR and its line feed. */
	LINE_WINDOW = MAX_LINE + 2,
	/* A value wider than this, in two's complement, ends its run with "toobig". */
	MAX_VALUE_BITS = 4096,
	/* x's a run may take from the command line. */
	MAX_XS = 1000,
	OUT_SIZE = 1 << 16,
	/* The longest text a value can have: 4096 bits is 1234 digits, and a sign. */
	VALUE_TEXT = 1240,
	TRACE_SHOWN = 8,
	/* A trace line's instruction is padded to this width, so that the stacks line up. */
	TRACE_INSTRUCTION = 14,
};

/*
 * UNDERFLOW_HERE and EMPTY_HERE stand where the program would find too few
 * values on the stack: the same place for every x, so found once.
 */
enum opcode : unsigned char {
	NUM,
	BIG_NUM,
	POP,
	DUP,
	SWP,
	ADD,
	SUB,
	MUL,
	DIV,
	END,
	UNDERFLOW_HERE,
	EMPTY_HERE
};

/* How a run ends: with its result, or with the word shown in its place. */
enum ending { RESULT, UNDERFLOW, DIVZERO, EMPTY, OVERFLOW, TOOBIG };
static const char *const ending_word[] = {"",      "underflow", "divzero",
                                          "empty", "overflow",  "toobig"};

/*
 * The program being run.  NUM's operand lies in operand[] when it fits a
 * machine word; a wider one is a BIG_NUM whose operand indexes big_operand.
 */
static opcode code[MAX_PROGRAM];
static int64_t operand[MAX_PROGRAM];
static mpz_t big_operand[MAX_PROGRAM];
static int program_len;
static int big_operands;
static long long program_line; /* the input line of the program's first instruction */

/*
 * How each NUM was spelled, so that a trace shows it as written: its sign
 * ('+', '-' or none, '-' also for "-0") and its leading zeros.
 */
static char operand_sign[MAX_PROGRAM];
static uint16_t operand_zeros[MAX_PROGRAM];

/* The instruction that mark_underflow replaced, and where, for a trace. */
static opcode marked_op;
static int marked_pc = -1;

/*
 * A trace writes a line after each instruction; trace_pc is the next one
 * to run, -1 while x alone is on the stack.  Deeper stacks show only their
 * top TRACE_SHOWN values.
 */
static bool trace_mode; /* --trace: spellings are kept */
static bool tracing;    /* a traced run is going on */
static int trace_pc;
static mpz_t trace_x;

/* The stack: slot i holds word_stack[i], or big_stack[i] when in_big[i]. */
static int64_t word_stack[MAX_PROGRAM + 1];
static bool in_big[MAX_PROGRAM + 1];
static mpz_t big_stack[MAX_PROGRAM + 1];
/* A word operand of an operation done in GMP integers goes through these. */
static mpz_t scratch_a, scratch_b;

/* Values may be this wide; a wider one ends the run with limit_ending. */
static int value_limit = MAX_VALUE_BITS;
static ending limit_ending = TOOBIG;

/* What one run gives. */
struct outcome {
	ending end;
	int width; /* bits of the widest value the run put on the stack */
	bool big;  /* the result is in big_result, not in result */
	int64_t result;
};
static mpz_t big_result;

/* The x's of a run from the command line: small_x[i], or big_x[i] when is_big_x[i]. */
static int xs;
static int64_t small_x[MAX_XS];
static bool is_big_x[MAX_XS];
static mpz_t big_x[MAX_XS];

/* The case being checked: point i is (v[i], r[i]). */
static int n;
static int v[MAX_POINTS];
static int r[MAX_POINTS];

static long long line_no; /* lines of standard input taken so far */

/* The cases file, read through stdio; its name and last number token, for messages. */
static FILE *cases;
static const char *cases_name;
static char cases_label[4 * TOKEN_SHOWN + 6];

static char out_buf[OUT_SIZE];
static size_t out_len;

static const char usage[] =
    "usage: stackrun [--bits N] X... < programs\n"
    "       stackrun --trace [--bits N] X < programs\n"
    "       stackrun --check CASES [--bits N] [--quiet] [--trace] < programs\n"
    "\n"
    "Runs the stack-machine programs that program writes, read from standard\n"
    "input.  With X's, writes one line a program: its results at each X.  With\n"
    "--check, runs program k at every input of case k of the file CASES and\n"
    "writes 'case K: OK, B bits' (B: the narrowest machine that holds every\n"
    "value of the runs) or 'case K: FAILED, ...'.\n"
    "\n"
    "  --bits N   a machine of N-bit integers (1 to 4096): a value outside\n"
    "             -2^(N-1) .. 2^(N-1)-1 ends its run with 'overflow'\n"
    "  --quiet    with --check, write only the FAILED lines\n"
    "  --trace    write each instruction run and the stack after it; with\n"
    "             --check, the failing run after each FAILED line\n"
    "\n"
    "A run that fails shows a word in place of its value: underflow, divzero,\n"
    "empty, overflow or toobig (a value wider than 4096 bits).  At most 1000\n"
    "X's; '--' ends the options, and each may be given once.\n"
    "\n"
    "Example:  echo '2 1 3 2 5 0' | program | stackrun 1 2 3\n"
    "\n"
    "Exit status: 0 on success (and, with --check, when every case is OK),\n"
    "1 on bad program text, bad cases, a FAILED case or a read or write\n"
    "error, 2 on bad arguments.\n";

static void
flush_output(void)
{
	write_buffer(out_buf, &out_len);
}

/* Room for the longest thing written at once: a value's text or a line of check mode. */
static void
make_room(void)
{
	if (out_len > OUT_SIZE - VALUE_TEXT - 200)
		flush_output();
}

static void
put_text(const char *text)
{
	append_text(out_buf, &out_len, text);
}

/*
 * A line of check mode or a trace's heading.  vsnprintf returns what it
 * would have written: a line that does not fit is written again after a
 * flush, and the cursor never moves past what was written.
 */
static void
put_line(const char *fmt, ...)
{
	make_room();
	va_list ap, again;
	va_start(ap, fmt);
	va_copy(again, ap);
	int len = vsnprintf(out_buf + out_len, OUT_SIZE - out_len, fmt, ap);
	if (len >= 0 && static_cast<size_t>(len) >= OUT_SIZE - out_len) {
		flush_output();
		len = vsnprintf(out_buf, OUT_SIZE, fmt, again);
	}
	va_end(again);
	va_end(ap);
	if (len > 0)
		out_len +=
		    static_cast<size_t>(len) < OUT_SIZE - out_len ? len : OUT_SIZE - out_len - 1;
}

static uint64_t
abs_value(int64_t value)
{
	return value < 0 ? 0 - static_cast<uint64_t>(value) : value;
}

static void
put_int64(int64_t value)
{
	if (value < 0)
		out_buf[out_len++] = '-';
	out_len += format_decimal(out_buf + out_len, abs_value(value));
}

static void
put_big(const mpz_t value)
{
	out_len += format_big(out_buf + out_len, value);
}

/* A run's result or the word in its place. */
static void
put_outcome(const outcome *got)
{
	if (got->end != RESULT)
		put_text(ending_word[got->end]);
	else if (got->big)
		put_big(big_result);
	else
		put_int64(got->result);
}

/* Sets z to a 64-bit value, also where long has 32 bits. */
static void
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
static bool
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
static bool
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
static bool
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
		size_t have = in_end - in_pos;
		lf = static_cast<const char *>(
		    memchr(in_pos, '\n', have < LINE_WINDOW ? have : size_t{LINE_WINDOW}));
		if (lf || have >= LINE_WINDOW || in_eof)
			break;
		fill_input();
	}
	if (!lf && in_pos == in_end)
		return false;
	line_no++;
	/* A CR before the line feed, or before the end of the input, ends the line with it. */
	const char *end = lf ? lf : in_end;
	if (end > in_pos && end[-1] == '\r')
		end--;
	if (end - in_pos > MAX_LINE)
		fail(1, "line %lld: longer than %d bytes", line_no, MAX_LINE);
	*text = in_pos;
	*len = end - in_pos;
	in_pos = lf ? const_cast<char *>(lf) + 1 : in_end;
	return true;
}

/* Four bytes as one number, the first the lowest, on either byte order. */
static constexpr uint32_t
word4(const char *p)
{
	return static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8 |
	       static_cast<unsigned char>(p[2]) << 16 |
	       static_cast<uint32_t>(static_cast<unsigned char>(p[3])) << 24;
}

/* A line's first four bytes: the instruction's name, then its operand's space or the line feed. */
struct mnemonic_text {
	char text[5];
};

static constexpr mnemonic_text
line_start(instruction op)
{
	mnemonic_text line{};
	for (int i = 0; i < 3; i++)
		line.text[i] = instruction_name(op)[i];
	line.text[3] = instructions[op].operand ? ' ' : '\n';
	return line;
}

/* Each instruction's line start, by opcode. */
static constexpr mnemonic_text mnemonic_line[] = {
    line_start(I_NUM), line_start(I_NUM), line_start(I_POP), line_start(I_DUP), line_start(I_SWP),
    line_start(I_ADD), line_start(I_SUB), line_start(I_MUL), line_start(I_DIV), line_start(I_END)};
static_assert(sizeof mnemonic_line / sizeof mnemonic_line[0] == END + 1);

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
	if (!trace_mode)
		return;
	size_t digits = number[0] == '-' || number[0] == '+';
	operand_sign[at] = digits ? number[0] : '\0';
	size_t zeros = 0;
	while (digits + zeros + 1 < len && number[digits + zeros] == '0')
		zeros++;
	operand_zeros[at] = static_cast<uint16_t>(zeros);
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
		fail(1, "line %lld: an empty line inside a program", line_no);
	opcode op;
	if (len == 3) {
		const char line[4] = {text[0], text[1], text[2], '\n'};
		if (mnemonic(word4(line), &op)) {
			code[program_len++] = op;
			return;
		}
	}
	if (len < 3 || memcmp(text, instruction_name(I_NUM), 3) != 0 || (len > 3 && text[3] != ' '))
		fail(1,
		     "line %lld: unknown instruction '%s'%s; the instructions are NUM k, POP, DUP, "
		     "SWP, ADD, SUB, MUL, DIV and END",
		     line_no, shown(text, len), blank_note(text, len));
	const char *number = text + 4;
	size_t number_len = len > 4 ? len - 4 : 0;
	size_t digits = number_len > 0 && (number[0] == '-' || number[0] == '+');
	if (digits == number_len || !is_digit(number[digits]))
		fail(1, "line %lld: NUM needs a number: '%s'", line_no, shown(text, len));
	while (digits < number_len && is_digit(number[digits]))
		digits++;
	if (digits < number_len)
		fail(1, "line %lld: text after NUM's number: '%s'", line_no, shown(text, len));
	int at = program_len++;
	code[at] = NUM;
	keep_spelling(at, number, number_len);
	if (!parse_integer(number, number_len, &operand[at], big_operand[big_operands])) {
		code[at] = BIG_NUM;
		operand[at] = big_operands++;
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
	if (in_end - in_pos < LINE_WINDOW)
		return false;
	uint32_t line = word4(in_pos);
	opcode op;
	if (mnemonic(line, &op)) {
		code[program_len++] = op;
		in_pos += 4;
		line_no++;
		return true;
	}
	if (line != word4(mnemonic_line[NUM].text))
		return false;
	const char *at = in_pos + 4;
	bool negative = *at == '-';
	const char *digits = at + negative;
	uint64_t magnitude = 0;
	for (at = digits; is_digit(*at) && at - digits < 19; at++)
		magnitude = magnitude * 10 + (*at - '0');
	if (*at != '\n' || at == digits || at - digits > 18)
		return false;
	operand[program_len] =
	    negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
	keep_spelling(program_len, in_pos + 4, at - (in_pos + 4));
	code[program_len++] = NUM;
	in_pos = const_cast<char *>(at) + 1;
	line_no++;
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
	marked_pc = -1;
	for (int pc = 0; pc < program_len; pc++) {
		opcode op = code[pc];
		if (depth < needs[op]) {
			marked_op = op;
			marked_pc = pc;
			code[pc] = op == END ? EMPTY_HERE : UNDERFLOW_HERE;
			return;
		}
		depth += change[op];
	}
}

/*
 * Reads the next program into the table.  Returns false at the end of the
 * input, where no program begins.
 */
static bool
read_program(void)
{
	static bool after_end;
	const char *text;
	size_t len;
	if (!take_line(&text, &len))
		return false;
	if (after_end) {
		if (len > 0)
			fail(1,
			     "line %lld: '%s' follows END without the empty line between programs",
			     line_no, shown(text, len));
		if (!take_line(&text, &len))
			return false;
	}
	if (len == 0)
		fail(1, "line %lld: an empty line where a program should begin", line_no);
	program_len = 0;
	big_operands = 0;
	program_line = line_no;
	parse_line(text, len);
	while (code[program_len - 1] != END) {
		if (program_len < MAX_PROGRAM && read_plain_line())
			continue;
		if (!take_line(&text, &len))
			fail(1, "line %lld: the input ends inside a program, before its END",
			     line_no);
		if (program_len == MAX_PROGRAM)
			fail(1, "line %lld: a program may hold at most %d instructions", line_no,
			     MAX_PROGRAM);
		parse_line(text, len);
	}
	mark_underflow();
	after_end = true;
	return true;
}

/*
 * The cases reader: the numbers of the cases file, a byte at a time, as
 * "%d" reads them, for the rule of lib/cases.hpp.
 */

static int
next_char(void)
{
	int c = getc_unlocked(cases);
	if (c == EOF && ferror(cases))
		fail(1, "%s: read error: %s", cases_label, strerror(errno));
	return c;
}

/*
 * The last number's text, for messages: its first bytes, case_token_len
 * counting them all.  The programs' reader keeps its own.
 */
static char case_token_text[TOKEN_SHOWN + 1];
static size_t case_token_len;

/* Reads white space, then an integer; values far outside 32 bits saturate. */
static case_number
read_case_number(long long *value)
{
	int c;
	do
		c = next_char();
	while (c == ' ' || (c >= '\t' && c <= '\r'));
	if (c == EOF)
		return CASE_AT_END;
	case_token_len = 0;
	int sign = c;
	if (c == '-' || c == '+') {
		case_token_text[case_token_len++] = static_cast<char>(c);
		c = next_char();
	}
	if (c == EOF || !is_digit(static_cast<char>(c)))
		return CASE_NOT_A_NUMBER;
	uint64_t magnitude = 0;
	for (;;) {
		if (case_token_len < sizeof case_token_text)
			case_token_text[case_token_len] = static_cast<char>(c);
		case_token_len++;
		magnitude = magnitude * 10 + (c - '0');
		if (magnitude > UINT_MAX) {
			magnitude = UINT_MAX + 1ull;
			/* Past the range, with what a message shows: an endless run of digits ends
			 * here. */
			if (case_token_len > TOKEN_SHOWN)
				break;
		}
		c = next_char();
		if (c == EOF || !is_digit(static_cast<char>(c))) {
			if (c != EOF)
				ungetc(c, cases);
			break;
		}
	}
	*value =
	    sign == '-' ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
	return CASE_NUMBER;
}

static const char *
case_token(void)
{
	return shown(case_token_text, case_token_len);
}

/* Reads one case into the point table; false where the cases end. */
static bool
read_case(long long case_no)
{
	auto take = [](int i, bool output, int value) { (output ? r : v)[i] = value; };
	auto next_number = [](long long *value) { return read_case_number(value); };
	n = read_case_by_rule(case_no, cases_label, next_number, case_token, take);
	return n != 0;
}

/*
 * The machine.  Each value lies in a machine word while it fits one, and is
 * computed there with an overflow check; a result that leaves the word is
 * computed again in a GMP integer, and moves back to a word once it fits.
 * The products of a five-point case outgrow words in a few instructions of
 * each term only, so the rest runs at machine speed.
 */

/* The bits a value needs beyond its sign: v for v >= 0, -v - 1 below. */
static inline uint64_t
spread(int64_t value)
{
	return static_cast<uint64_t>(value ^ (value >> 63));
}

/* A word value fits the machine when its spread, shifted by this, is 0. */
static int word_shift = 63;

static int
word_width(uint64_t spreads)
{
	return std::bit_width(spreads) + 1;
}

/* The bits of the narrowest two's-complement machine that holds z. */
static int
big_width(const mpz_t z)
{
	int sign = mpz_sgn(z);
	if (sign == 0)
		return 1;
	int bits = static_cast<int>(mpz_sizeinbase(z, 2));
	/* -2^k fits k + 1 bits, like 2^k - 1. */
	if (sign < 0 && mpz_scan1(z, 0) == static_cast<mp_bitcnt_t>(bits - 1))
		return bits;
	return bits + 1;
}

/* Stack slot i as a GMP integer, in slot i's own or in the scratch one. */
static const mpz_t &
as_big(int i, mpz_t &scratch)
{
	if (in_big[i])
		return big_stack[i];
	set_int64(scratch, word_stack[i]);
	return scratch;
}

/*
 * Slots i and i + 1 in GMP integers, the result into slot i; it goes back
 * to a word when it fits one.  Returns the result's width.
 */
static int
big_arith(opcode op, int i)
{
	const mpz_t &b = as_big(i + 1, scratch_b);
	const mpz_t &a = as_big(i, scratch_a);
	mpz_t &result = big_stack[i];
	if (op == ADD)
		mpz_add(result, a, b);
	else if (op == SUB)
		mpz_sub(result, a, b);
	else if (op == MUL)
		mpz_mul(result, a, b);
	else
		mpz_tdiv_q(result, a, b);
	in_big[i] = !get_int64(result, &word_stack[i]);
	return in_big[i] ? big_width(result) : word_width(spread(word_stack[i]));
}

static outcome
ended(ending end, int width)
{
	return {end, width, false, 0};
}

/*
 * The trace.  A line a step: the instruction's input line, the instruction
 * as written, then '|' and the stack from the bottom up; the run's end is a
 * line of its last instruction with '=' and the result or '!' and the word.
 */

/* Instruction pc's line number and text, or "-" and "x" before the first. */
static void
put_trace_instruction(int pc)
{
	/* The line is shorter than the room made: a line of input and a number. */
	make_room();
	if (pc < 0)
		out_len += snprintf(out_buf + out_len, 32, "%6s  ", "-");
	else
		out_len += snprintf(out_buf + out_len, 32, "%6lld  ", program_line + pc);
	size_t start = out_len;
	if (pc < 0) {
		put_text("x");
	} else if (opcode op = pc == marked_pc ? marked_op : code[pc]; op != NUM && op != BIG_NUM) {
		memcpy(out_buf + out_len, mnemonic_line[op].text, 3);
		out_len += 3;
	} else {
		memcpy(out_buf + out_len, mnemonic_line[NUM].text, 4);
		out_len += 4;
		if (operand_sign[pc])
			out_buf[out_len++] = operand_sign[pc];
		for (int zeros = operand_zeros[pc]; zeros > 0; zeros--)
			out_buf[out_len++] = '0';
		if (op == BIG_NUM) {
			mpz_abs(scratch_a, big_operand[operand[pc]]);
			put_big(scratch_a);
		} else {
			out_len += format_decimal(out_buf + out_len, abs_value(operand[pc]));
		}
	}
	size_t written = out_len - start;
	for (; written < TRACE_INSTRUCTION; written++)
		out_buf[out_len++] = ' ';
}

/* The line after instruction pc (-1: the start), with depth values on the stack. */
static void
trace_step(int pc, int depth)
{
	trace_pc = pc + 1;
	put_trace_instruction(pc);
	put_text(" |");
	int from = depth > TRACE_SHOWN ? depth - TRACE_SHOWN : 0;
	if (from > 0)
		put_line(" [%d hidden]", from);
	for (int i = from; i < depth; i++) {
		make_room();
		out_buf[out_len++] = ' ';
		if (in_big[i])
			put_big(big_stack[i]);
		else
			put_int64(word_stack[i]);
	}
	out_buf[out_len++] = '\n';
}

static inline void
after_step(int pc, int depth)
{
	if (tracing)
		trace_step(pc, depth);
}

/*
 * Runs on from instruction pc with depth values on the stack, any of them
 * in GMP integers.  The width of word values is kept as the OR of their
 * spreads, which has the bit length of the widest.
 */
static outcome
run_mixed(int pc, int depth, uint64_t spreads, int big_widest)
{
	for (;; after_step(pc, depth), pc++) {
		int top = depth - 1;
		int64_t value = 0;
		opcode op = code[pc];
		switch (op) {
		case NUM:
			value = operand[pc];
			in_big[depth++] = false;
			break;
		case BIG_NUM:
			mpz_set(big_stack[depth], big_operand[operand[pc]]);
			in_big[depth++] = true;
			goto big_value;
		case POP:
			depth--;
			continue;
		case DUP:
			word_stack[depth] = word_stack[top];
			in_big[depth] = in_big[top];
			if (in_big[top])
				mpz_set(big_stack[depth], big_stack[top]);
			depth++;
			continue;
		case SWP:
			std::swap(word_stack[top], word_stack[top - 1]);
			if (in_big[top] | in_big[top - 1]) {
				std::swap(in_big[top], in_big[top - 1]);
				mpz_swap(big_stack[top], big_stack[top - 1]);
			}
			continue;
		case ADD:
		case SUB:
		case MUL:
		case DIV: {
			int64_t a = word_stack[top - 1];
			int64_t b = word_stack[top];
			if (op == DIV && (in_big[top] ? mpz_sgn(big_stack[top]) == 0 : b == 0))
				return ended(DIVZERO, std::max(word_width(spreads), big_widest));
			/* Where a value is in big_stack, its word is stale. */
			bool in_words = !(in_big[top - 1] | in_big[top]);
			if (op == ADD)
				in_words = in_words && !__builtin_add_overflow(a, b, &value);
			else if (op == SUB)
				in_words = in_words && !__builtin_sub_overflow(a, b, &value);
			else if (op == MUL)
				in_words = in_words && !__builtin_mul_overflow(a, b, &value);
			else if (in_words && !(a == INT64_MIN && b == -1))
				value = a / b;
			else
				in_words = false;
			depth--;
			if (in_words)
				break;
			int width = big_arith(op, top - 1);
			if (!in_big[top - 1]) {
				value = word_stack[top - 1];
				break;
			}
			if (width > value_limit)
				return ended(limit_ending, width);
			if (width > big_widest)
				big_widest = width;
			continue;
		}
		case END: {
			outcome got = {RESULT, std::max(word_width(spreads), big_widest),
			               in_big[top], word_stack[top]};
			if (got.big)
				mpz_set(big_result, big_stack[top]);
			return got;
		}
		case UNDERFLOW_HERE:
			return ended(UNDERFLOW, std::max(word_width(spreads), big_widest));
		case EMPTY_HERE:
			return ended(EMPTY, std::max(word_width(spreads), big_widest));
		}
		/* A value pushed or computed in a word. */
		{
			uint64_t value_spread = spread(value);
			if (value_spread >> word_shift)
				return ended(limit_ending, word_width(value_spread));
			spreads |= value_spread;
			word_stack[depth - 1] = value;
			continue;
		}
	big_value : {
		int width = big_width(big_stack[depth - 1]);
		if (width > value_limit)
			return ended(limit_ending, width);
		if (width > big_widest)
			big_widest = width;
		continue;
	}
	}
}

/*
 * Runs the program at x in machine words only, the common case, until a
 * value leaves them: from there run_mixed goes on.
 */
static outcome
run_at_word(int64_t x)
{
	uint64_t spreads = spread(x);
	if (spreads >> word_shift)
		return ended(limit_ending, word_width(spreads));
	int64_t *top = word_stack;
	*top = x;
	for (int pc = 0;; pc++) {
		int64_t value = 0;
		switch (code[pc]) {
		case NUM:
			value = operand[pc];
			top++;
			break;
		case POP:
			top--;
			continue;
		case DUP:
			top[1] = top[0];
			top++;
			continue;
		case SWP:
			std::swap(top[0], top[-1]);
			continue;
		case ADD:
			if (__builtin_add_overflow(top[-1], top[0], &value))
				goto mixed;
			top--;
			break;
		case SUB:
			if (__builtin_sub_overflow(top[-1], top[0], &value))
				goto mixed;
			top--;
			break;
		case MUL:
			if (__builtin_mul_overflow(top[-1], top[0], &value))
				goto mixed;
			top--;
			break;
		case DIV:
			if (top[0] == 0)
				return ended(DIVZERO, word_width(spreads));
			if (top[-1] == INT64_MIN && top[0] == -1)
				goto mixed;
			value = top[-1] / top[0];
			top--;
			break;
		case END:
			return {RESULT, word_width(spreads), false, *top};
		case UNDERFLOW_HERE:
			return ended(UNDERFLOW, word_width(spreads));
		case EMPTY_HERE:
			return ended(EMPTY, word_width(spreads));
		case BIG_NUM:
		mixed : {
			int depth = static_cast<int>(top - word_stack) + 1;
			memset(in_big, 0, depth);
			return run_mixed(pc, depth, spreads, 1);
		}
		}
		uint64_t value_spread = spread(value);
		if (value_spread >> word_shift)
			return ended(limit_ending, word_width(value_spread));
		spreads |= value_spread;
		*top = value;
	}
}

/* Runs the program from its start at an x in a GMP integer: the way every run may go. */
static outcome
run_from_big(const mpz_t x)
{
	int width = big_width(x);
	if (width > value_limit)
		return ended(limit_ending, width);
	mpz_set(big_stack[0], x);
	in_big[0] = true;
	after_step(-1, 1);
	return run_mixed(0, 1, 0, width);
}

static outcome
run_at(int x_index)
{
	if (!is_big_x[x_index])
		return run_at_word(small_x[x_index]);
	return run_from_big(big_x[x_index]);
}

/*
 * Runs program_no at trace_x through the machine that every run may take,
 * run_from_big's, with a heading, a line after every instruction and one
 * for its end.  run_at takes a faster path for an x that fits a word, but
 * the two give the same values and endings: the tests hold them to it.
 */
static void
trace_run(long long program_no)
{
	put_line("program %lld, x=", program_no);
	if (mpz_sizeinbase(trace_x, 10) + 2 < VALUE_TEXT) {
		put_big(trace_x);
	} else {
		/* An x from the command line may be longer than the buffer holds. */
		void (*let_go)(void *, size_t);
		mp_get_memory_functions(nullptr, nullptr, &let_go);
		char *digits = mpz_get_str(nullptr, 10, trace_x);
		flush_output();
		size_t len = strlen(digits);
		bool written = write_all(digits, len);
		let_go(digits, len + 1);
		if (!written)
			fail(1, "write error: %s", strerror(errno));
	}
	out_buf[out_len++] = '\n';
	tracing = true;
	trace_pc = -1;
	outcome got = run_from_big(trace_x);
	tracing = false;
	put_trace_instruction(trace_pc);
	put_text(got.end == RESULT ? " = " : " ! ");
	make_room();
	put_outcome(&got);
	out_buf[out_len++] = '\n';
}

/* Writes the results of every program at every x, a line a program, or its trace. */
static void
run_programs(void)
{
	if (trace_mode) {
		if (is_big_x[0])
			mpz_set(trace_x, big_x[0]);
		else
			set_int64(trace_x, small_x[0]);
	}
	for (long long program_no = 1; read_program(); program_no++) {
		if (trace_mode) {
			trace_run(program_no);
			continue;
		}
		for (int i = 0; i < xs; i++) {
			make_room();
			if (i > 0)
				out_buf[out_len++] = ' ';
			outcome got = run_at(i);
			put_outcome(&got);
		}
		out_buf[out_len++] = '\n';
	}
}

/*
 * Runs the program at every input of the case.  A case of a negative count
 * has no points, and its program is the bare POP: run at x = 0, it must end
 * with the stack empty.
 */
static bool
check_case(long long case_no, bool quiet)
{
	int width = 1;
	int points = n < 0 ? 1 : n;
	for (int i = 0; i < points; i++) {
		int x = n < 0 ? 0 : v[i];
		outcome got = run_at_word(x);
		bool right =
		    n < 0 ? got.end == EMPTY : got.end == RESULT && !got.big && got.result == r[i];
		if (!right) {
			put_line("case %lld: FAILED, x=%d gives ", case_no, x);
			put_outcome(&got);
			if (n < 0)
				put_line(", expected empty\n");
			else
				put_line(", expected %d\n", r[i]);
			if (trace_mode) {
				mpz_set_si(trace_x, x);
				trace_run(case_no);
			}
			return false;
		}
		if (got.width > width)
			width = got.width;
	}
	if (!quiet)
		put_line("case %lld: OK, %d bit%s\n", case_no, width, width == 1 ? "" : "s");
	return true;
}

/* Checks program k against case k; true when every case is OK. */
static bool
check_programs(bool quiet)
{
	bool all_right = true;
	for (long long case_no = 1;; case_no++) {
		if (!read_case(case_no)) {
			long long extra = 0;
			while (read_program())
				extra++;
			if (extra == 1)
				put_line("FAILED: program %lld has no case\n", case_no);
			else if (extra > 1)
				put_line("FAILED: programs %lld to %lld have no case\n", case_no,
				         case_no + extra - 1);
			return all_right && extra == 0;
		}
		if (!read_program()) {
			long long last = case_no;
			while (read_case(last + 1))
				last++;
			if (last == case_no)
				put_line("FAILED: case %lld has no program\n", case_no);
			else
				put_line("FAILED: cases %lld to %lld have no program\n", case_no,
				         last);
			return false;
		}
		if (!check_case(case_no, quiet))
			all_right = false;
	}
}

static void
take_x(const char *arg)
{
	if (!is_integer(arg, strlen(arg)))
		usage_error("'%s' is not an integer x", shown(arg, strlen(arg)));
	if (xs == MAX_XS)
		usage_error("more than %s x's", "1000");
	if (!parse_integer(arg, strlen(arg), &small_x[xs], big_x[xs]))
		is_big_x[xs] = true;
	xs++;
}

/* --bits: an optional sign and decimal digits, from 1 to MAX_VALUE_BITS. */
static void
take_bits(const char *arg)
{
	const char *digit = arg + (*arg == '+' || *arg == '-');
	long bits = 0;
	bool whole = *digit != '\0';
	for (; *digit && whole; digit++) {
		whole = *digit >= '0' && *digit <= '9';
		if (bits <= MAX_VALUE_BITS)
			bits = bits * 10 + (*digit - '0');
	}
	if (!whole || *arg == '-' || bits < 1 || bits > MAX_VALUE_BITS)
		usage_error("--bits takes 1 to 4096 bits, not '%s'", shown(arg, strlen(arg)));
	value_limit = static_cast<int>(bits);
	limit_ending = OVERFLOW;
	word_shift = value_limit - 1 < 63 ? value_limit - 1 : 63;
}

/*
 * stackrun runs the stack-machine programs on standard input, as program
 * writes them: at the x's given as arguments, writing each program's
 * results on a line, or, with --check, at the inputs of the cases of a file,
 * saying for each case whether its program maps every input to its output
 * and how many bits a machine needs for that.
 */
int
main(int argc, char **argv)
{
	static const known_option options[] = {
	    {"--bits", "--bits needs a number of bits"},
	    {"--check", "--check needs the file of cases"},
	    {"--quiet", nullptr},
	    {"--trace", nullptr},
	};
	enum { BITS, CHECK, QUIET, TRACE, OPTIONS };
	static_assert(OPTIONS == sizeof options / sizeof options[0]);
	arguments args;
	start(argc, argv, usage, options, OPTIONS, &args);
	use_checked_memory();
	for (int i = 0; i < MAX_PROGRAM; i++)
		mpz_init(big_operand[i]);
	for (int i = 0; i <= MAX_PROGRAM; i++)
		mpz_init(big_stack[i]);
	for (int i = 0; i < MAX_XS; i++)
		mpz_init(big_x[i]);
	mpz_init(big_result);
	mpz_init(scratch_a);
	mpz_init(scratch_b);
	mpz_init(trace_x);

	if (args.given[BITS])
		take_bits(args.given[BITS]);
	cases_name = args.given[CHECK];
	int x_args = args.operand_count;
	bool quiet = args.given[QUIET];
	trace_mode = args.given[TRACE];
	if (cases_name && x_args > 0)
		usage_error("%s takes its x's from the cases, not from arguments", "--check");
	if (!cases_name && quiet)
		usage_error("%s goes with --check", "--quiet");
	if (!cases_name && trace_mode && x_args != 1)
		usage_error("%s takes exactly one x", "--trace");
	if (!cases_name && x_args == 0)
		usage_error("%s", "no x to run the programs at, as in 'stackrun 1 2 3 < programs'");
	for (int i = 0; i < x_args; i++)
		take_x(args.operands[i]);

	if (!cases_name) {
		run_programs();
		flush_output();
		return 0;
	}
	snprintf(cases_label, sizeof cases_label, "'%s'", shown_arg(cases_name));
	/*
	 * With standard input, output or error closed, open would hand out
	 * its descriptor, and the cases would be read as programs or written
	 * over; they take one above them, and the closed stream fails as such.
	 */
	int fd = open(cases_name, O_RDONLY | O_CLOEXEC);
	if (fd >= 0 && fd <= STDERR_FILENO) {
		int above = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
		close(fd);
		fd = above;
	}
	if (fd < 0 || !(cases = fdopen(fd, "r")))
		fail(1, "%s: %s", cases_label, strerror(errno));
	bool all_right = check_programs(quiet);
	flush_output();
	return all_right ? 0 : 1;
}
