/*
 * What program's search for the shortest program is asked and answers: its
 * bounds, its outcome, and the codes of a program's instructions.
 */
#ifndef STACKTOOLS_SEARCH_TYPES_HPP
#define STACKTOOLS_SEARCH_TYPES_HPP

#include "../lib/instructions.hpp"

#include <cstdint>

enum {
	MAX_SEARCH_LENGTH = 16,
	/* Threads a search may run on. */
	MAX_JOBS = 64,
	MAX_CONSTANTS = 1024,
	SEARCH_POINTS = 5,
	/* The fewest levels a kept state is cut to: the last kept layer has three instructions to
	   go. */
	KEPT_CUT = 4,
};

/*
 * The instructions the search tries, in the shared order; NUM comes once a
 * constant, and a program's code is an op, or S_NUM + the constant's index.
 */
enum search_op : uint8_t {
	S_POP = I_POP,
	S_DUP = I_DUP,
	S_SWP = I_SWP,
	S_ADD = I_ADD,
	S_SUB = I_SUB,
	S_MUL = I_MUL,
	S_DIV = I_DIV,
	S_NUM = I_NUM,
};

struct search_bounds {
	int max_length;
	uint64_t max_states;
	int jobs; /* threads that make each layer and check the last instructions */
	int64_t constants[MAX_CONSTANTS];
	int constant_count;
};

/* What the search found, and how far it proved that nothing shorter exists. */
struct search_outcome {
	bool found;
	int length;                       /* of the program found */
	uint16_t code[MAX_SEARCH_LENGTH]; /* each an op, or S_NUM + the constant's index */
	int proven;                       /* no program of fewer than this many gives the outputs */
	bool by_budget;                   /* the state budget, not the length bound, stopped it */
	uint64_t states;
};

/*
 * What a search calls as it goes: the length it searches, the states so
 * far and the count at which the budget stops that length; or null.
 */
typedef void (*progress_shown)(int length, uint64_t states, uint64_t stop_at);

#endif
