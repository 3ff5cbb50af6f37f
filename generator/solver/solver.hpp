/*
 * The solver of the search over every constant: whether some 64-bit
 * constants make a shape, a program whose NUMs have no values yet, give
 * each output at its input.
 *
 * A shape comes as its top value's expression: nodes, each a known value
 * at every input (x, and what instructions make of known values alone), a
 * NUM's symbol, or an instruction on two nodes, the operands before it.
 * The solver holds a box, a set of values for each symbol, and a set for
 * each node at each input, and narrows them (narrow.hpp for each
 * instruction, steps.cpp for what intervals cannot see) until a set is
 * empty (REFUTED), every symbol has one value that a run confirms (FOUND),
 * or narrowing stalls, when the box is split (loop.cpp).
 */
#ifndef STACKTOOLS_SOLVER_SOLVER_HPP
#define STACKTOOLS_SOLVER_SOLVER_HPP

#include "../search_types.hpp"
#include "sets.hpp"

#include <cstdint>

enum {
	NODES_MAX = 2 * MAX_SEARCH_LENGTH + 2,
	/* Nodes the solver holds: a shape's, and the copies its differences add. */
	PROBLEM_NODES = 64,
};

enum node_kind : uint8_t { N_KNOWN, N_SYMBOL, N_OP };

struct node {
	node_kind kind;
	uint8_t op;       /* N_OP: S_ADD ... S_DIV */
	uint8_t symbol;   /* N_SYMBOL: the position of its NUM in the program */
	bool on_x;        /* depends on the input */
	uint32_t symbols; /* the NUMs it depends on, a bit each */
	int16_t left, right;
	int64_t value[SEARCH_POINTS]; /* N_KNOWN */
};

enum verdict { REFUTED, FOUND, UNDECIDED };

/* What emptied a set while a shape was decided, a bit each: for the checks of the refutations. */
enum emptied_by : uint32_t {
	BY_NARROWING = 1,
	BY_POLYNOMIAL = 2,
	BY_GROUP = 4,
	BY_DIVISORS = 8,
	BY_BANDS = 16,
	BY_DIFFERENCES = 32,
	BY_MONOTONE = 64,
};

/* What one thread's solving keeps from one shape to the next: the boxes waiting to be narrowed. */
struct solver_work;
solver_work *new_solver_work(void);

/* One shape's question, and the constants its answer gives. */
struct shape_problem {
	solver_work *work; /* the deciding thread's own */
	const node *nodes;
	int top; /* the node of the top value; the nodes before it are its operands */
	int points;
	const int64_t *outputs;
	uint64_t steps, max_steps;
	bool out_of_steps;
	uint32_t emptied; /* emptied_by's bits */
	bool assigned[MAX_SEARCH_LENGTH];
	int64_t constant[MAX_SEARCH_LENGTH];
};

/* The question of the shape whose top is node `top`, asked on one thread's work. */
inline shape_problem
question(solver_work *work, const node *nodes, int top, int points, const int64_t *outputs,
         uint64_t max_steps)
{
	shape_problem p = {};
	p.work = work;
	p.nodes = nodes;
	p.top = top;
	p.points = points;
	p.outputs = outputs;
	p.max_steps = max_steps;
	return p;
}

/*
 * Whether some constants give the top node each output at its input,
 * every value on the way within 64 bits and no division by 0.  REFUTED is
 * a proof that none do; FOUND gives the symbols the top depends on the
 * first constants that do, in the order of program(1): the first symbol's
 * of least magnitude, a positive one before its negative, then the next
 * symbol's; UNDECIDED is the budget spent first.  The steps counted
 * depend on the shape and the case alone, so that a shape is decided the
 * same way whatever the budget, unless the budget ends it.
 */
verdict decide_shape(shape_problem *p);

#endif
