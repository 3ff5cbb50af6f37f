/*
 * What program asks of the search over every constant: the shortest
 * program with any 64-bit constants, or how far it is proven that none
 * shorter exists (solving.cpp, with its solver in solver.cpp).
 */
#ifndef STACKTOOLS_SOLVING_HPP
#define STACKTOOLS_SOLVING_HPP

#include "search_types.hpp"

#include <cstdint>

/* A program whose constants are any 64-bit values, not indices into a list. */
struct solved_program {
	int length;
	uint8_t op[MAX_SEARCH_LENGTH];       /* I_POP ... I_NUM */
	int64_t constant[MAX_SEARCH_LENGTH]; /* the k of each NUM */
};

struct solving_outcome {
	bool found; /* program is shortest over every constant */
	solved_program program;
	int proven; /* no program of fewer than this many, with any constants, gives the outputs */
	uint64_t steps; /* shapes decided and candidates tried */
};

/*
 * Tries every program of each length in turn, up to max_length, with each
 * NUM's constant a symbol solved from the case rather than a value tried:
 * a length is refuted only where every one of its shapes is, within
 * max_steps, its shapes decided on `jobs` threads.  Deterministic: the
 * same case and bounds give the same outcome on any machine and any
 * number of threads.  Every program found has been run at every
 * input.  Progress, where asked for, counts the steps as states.
 */
solving_outcome solve_every_constant(const int64_t *inputs, const int64_t *outputs, int points,
                                     int max_length, uint64_t max_steps, int jobs,
                                     progress_shown progress);

struct node;

/*
 * The nodes of a program's run on symbols, each NUM a symbol, its x the
 * inputs, as the solver takes a shape: the top's node, or -1 where the
 * program leaves no value or fails at some input whatever its constants.
 */
int shape_of_program(const uint8_t *op, int length, const int64_t *inputs, int points, node *nodes);

/* Whether `program` gives every output at its input, run exactly as the machine runs it. */
bool gives_every_output(const solved_program *program, const int64_t *inputs,
                        const int64_t *outputs, int points);

#endif
