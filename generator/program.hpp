/*
 * program's state in one place, which a fuzz target sets back between
 * runs, and what its units offer one another: lagrange.cpp reads the
 * cases and writes their Lagrange programs, program.cpp answers
 * --shortest through the search, cpus.cpp counts the CPUs it may use.
 */
#ifndef STACKTOOLS_PROGRAM_HPP
#define STACKTOOLS_PROGRAM_HPP

#include "../lib/cases.hpp"
#include "../lib/input.hpp"
#include "../lib/output.hpp"
#include "search.hpp"

#include <ctime>

enum {
	/* A value's text, "-2147483648" at most, is copied as 16 bytes. */
	VALUE_SIZE = 16,
	/* The longest program, 201 lines of at most 16 bytes, and a value's copy past it. */
	PROGRAM_MAX = (9 * MAX_POINTS * MAX_POINTS - 5 * MAX_POINTS + 1) * 16 + VALUE_SIZE,
	/* The search over every constant may take this many steps for each state of --max-states.
	 */
	SOLVING_STEPS_PER_STATE = 1,
};
static_assert(int{IN_SLACK} >= int{VALUE_SIZE}, "a value's text is copied whole from the input");

struct program_state {
	/*
	 * The current case: its count, and the text of each of its values, input i
	 * at 2i and output i at 2i + 1, as "%d" prints it.  The text lies in the
	 * input buffer where it was read, when it is already so written and the
	 * case lay whole in the buffer, or else in value_text.  A value's text is
	 * copied as VALUE_SIZE bytes and the cursor moved by its length, so both
	 * places have room after it.
	 */
	int n;
	const char *value_at[2 * MAX_POINTS];
	int value_len[2 * MAX_POINTS];
	char value_text[2 * MAX_POINTS][VALUE_SIZE];

	/* --shortest: what the search is asked, and whether a case failed. */
	search_bounds bounds = {10, 300000, 1, {}, 0};
	bool constants_given;
	const char *constants_text; /* --constants as given, for the report */
	bool reporting;
	int exit_status;

	/* How a search shows its progress: on a terminal, after its first second. */
	progress_shown progress;
	search_bounds searched; /* the case's bounds, its default constants put in */
	struct timespec case_began;
	long long case_searched;
	uint64_t states_before; /* what the first search counted, once the second runs */
};

extern program_state TT;

constexpr int
input(int i)
{
	return 2 * i;
}

constexpr int
output(int i)
{
	return 2 * i + 1;
}

/*
 * Reads the count and the pairs of one case.  Returns false where the run
 * ends: at a count of 0, or where no count can be read.  A case that cannot
 * be read whole ends the run with a message, after the programs before it.
 */
bool read_case(long long case_no);
/* Writes the current case's Lagrange program. */
void put_case_program(void);
/* Text of a program from the search, or of the construction, into the output. */
void put_program_text(const char *text);
/* Value `slot` of the current case. */
int64_t value_of_slot(int slot);

/* The list search's constants where none are given: 0 to 9 and the case's values. */
void use_default_constants(search_bounds *bounds, const int64_t *inputs, const int64_t *outputs,
                           int points);

#endif
