/*
 * stackrun's state, in one place, which a fuzz target sets back between
 * runs, and what its units offer one another: reader.cpp reads the
 * programs, machine.cpp runs and traces them, stackrun.cpp writes what
 * they give and reads the cases they are checked against.
 */
#ifndef STACKTOOLS_STACKRUN_HPP
#define STACKTOOLS_STACKRUN_HPP

#include "../lib/cases.hpp"
#include "../lib/instructions.hpp"
#include "../lib/message.hpp"
#include "../lib/output.hpp"

#include <cstdint>
#include <cstdio>
#include <gmp.h>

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
inline constexpr const char *ending_word[] = {"",      "underflow", "divzero",
                                              "empty", "overflow",  "toobig"};

/* What one run gives. */
struct outcome {
	ending end;
	int width; /* bits of the widest value the run put on the stack */
	bool big;  /* the result is in big_result, not in result */
	int64_t result;
};

/* Everything starts zero but what tool_main sets first. */
struct stackrun_state {
	/*
	 * The program being run.  NUM's operand lies in operand[] when it fits a
	 * machine word; a wider one is a BIG_NUM whose operand indexes big_operand.
	 */
	opcode code[MAX_PROGRAM];
	int64_t operand[MAX_PROGRAM];
	mpz_t big_operand[MAX_PROGRAM];
	int program_len;
	int big_operands;
	long long program_line; /* the input line of the program's first instruction */

	/*
	 * How each NUM was spelled, so that a trace shows it as written: its sign
	 * ('+', '-' or none, '-' also for "-0") and its leading zeros.
	 */
	char operand_sign[MAX_PROGRAM];
	uint16_t operand_zeros[MAX_PROGRAM];

	/* The instruction that mark_underflow replaced, and where, for a trace. */
	opcode marked_op;
	int marked_pc; /* -1 where none was */

	/*
	 * A trace writes a line after each instruction; trace_pc is the next one
	 * to run, -1 while x alone is on the stack.  Deeper stacks show only their
	 * top TRACE_SHOWN values.
	 */
	bool trace_mode; /* --trace: spellings are kept */
	bool tracing;    /* a traced run is going on */
	int trace_pc;
	mpz_t trace_x;

	/* The stack: slot i holds word_stack[i], or big_stack[i] when in_big[i]. */
	int64_t word_stack[MAX_PROGRAM + 1];
	bool in_big[MAX_PROGRAM + 1];
	mpz_t big_stack[MAX_PROGRAM + 1];
	/* A word operand of an operation done in GMP integers goes through these. */
	mpz_t scratch_a, scratch_b;

	/* Values may be this wide; a wider one ends the run with limit_ending. */
	int value_limit;
	ending limit_ending;

	mpz_t big_result;

	/* The x's of a run from the command line: small_x[i], or big_x[i] when is_big_x[i]. */
	int xs;
	int64_t small_x[MAX_XS];
	bool is_big_x[MAX_XS];
	mpz_t big_x[MAX_XS];

	/* The case being checked: point i is (v[i], r[i]). */
	int n;
	int v[MAX_POINTS];
	int r[MAX_POINTS];

	long long line_no; /* lines of standard input taken so far */
	bool after_end;    /* a program has ended, so an empty line comes before the next */

	/* The cases file, read through stdio; its name and last number token, for messages. */
	FILE *cases;
	const char *cases_name;
	char cases_label[4 * TOKEN_SHOWN + 6];
	char case_token_text[TOKEN_SHOWN + 1];
	size_t case_token_len;

	/* A word value fits the machine when its spread, shifted by this, is 0. */
	int word_shift;
};

extern stackrun_state TT;

/* Four bytes as one number, the first the lowest, on either byte order. */
constexpr uint32_t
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

constexpr mnemonic_text
line_start(instruction op)
{
	mnemonic_text line{};
	for (int i = 0; i < 3; i++)
		line.text[i] = instruction_name(op)[i];
	line.text[3] = instructions[op].operand ? ' ' : '\n';
	return line;
}

/* Each instruction's line start, by opcode. */
inline constexpr mnemonic_text mnemonic_line[] = {
    line_start(I_NUM), line_start(I_NUM), line_start(I_POP), line_start(I_DUP), line_start(I_SWP),
    line_start(I_ADD), line_start(I_SUB), line_start(I_MUL), line_start(I_DIV), line_start(I_END)};
static_assert(sizeof mnemonic_line / sizeof mnemonic_line[0] == END + 1);

inline uint64_t
abs_value(int64_t value)
{
	return value < 0 ? 0 - static_cast<uint64_t>(value) : value;
}

/* stackrun.cpp: the output. */
void make_room(void);
void put_text(const char *text);
__attribute__((format(printf, 1, 2))) void put_line(const char *fmt, ...);
void put_int64(int64_t value);
void put_outcome(const outcome *got);

/* reader.cpp: numbers and programs. */
void set_int64(mpz_t z, int64_t value);
bool get_int64(const mpz_t z, int64_t *value);
bool is_integer(const char *text, size_t len);
bool parse_integer(const char *text, size_t len, int64_t *value, mpz_t z);
/* Reads the next program of standard input; false where there is none. */
bool read_program(void);

/* machine.cpp: runs and traces. */
outcome run_at(int x_index);
outcome run_at_word(int64_t x);
void trace_run(long long program_no);

#endif
