/*
 * The stack machine's instructions, once for every tool that writes, runs
 * or searches programs: their names and whether they take an operand.
 * The order is the search's, in which it tries them and in which ties
 * between programs of one length are broken, END last, as no program
 * found ends before it.
 */
#ifndef STACKTOOLS_INSTRUCTIONS_HPP
#define STACKTOOLS_INSTRUCTIONS_HPP

#include <cstdint>

enum instruction : uint8_t { I_POP, I_DUP, I_SWP, I_ADD, I_SUB, I_MUL, I_DIV, I_NUM, I_END };

struct instruction_form {
	const char *name; /* three capital letters, as a program's line spells it */
	bool operand;     /* a signed decimal integer follows, after one space */
};

inline constexpr instruction_form instructions[] = {
    {"POP", false}, {"DUP", false}, {"SWP", false}, {"ADD", false}, {"SUB", false},
    {"MUL", false}, {"DIV", false}, {"NUM", true},  {"END", false},
};
static_assert(sizeof instructions / sizeof instructions[0] == I_END + 1);

inline constexpr const char *
instruction_name(instruction op)
{
	return instructions[op].name;
}

#endif
