/*
 * What the loop (loop.cpp) and the exact steps (steps.cpp) share: the box,
 * a set for each symbol the top depends on, and the narrowing of one box,
 * a set for each node at each input besides.
 */
#ifndef STACKTOOLS_SOLVER_BOX_HPP
#define STACKTOOLS_SOLVER_BOX_HPP

#include "solver.hpp"

enum {
	/* What a box holds: its symbols, then leaves that are no symbol, which a split may cut too.
	 */
	BOX_NODES = MAX_SEARCH_LENGTH + 8,
};

struct box {
	value_set held[BOX_NODES];
};

struct narrowing {
	shape_problem *p;
	int symbols;                /* the symbols the top depends on, in program order */
	int held;                   /* those, then other leaves: the box's sets */
	int held_node[BOX_NODES];   /* the node of each */
	bool needed[PROBLEM_NODES]; /* the nodes the top depends on */
	value_set at[PROBLEM_NODES][SEARCH_POINTS];
	/* The leaves known when node n's exact step last ran in this box, a bit each. */
	uint64_t step_known[PROBLEM_NODES];
	bool step_ran[PROBLEM_NODES];
	/* What node n's bands last met and did not refute, as one hash, for the whole shape. */
	uint64_t band_met[PROBLEM_NODES];
	uint32_t step; /* the step running, an emptied_by bit */
};

/* A node's sets at every input as one: a node off x has one value at all of them. */
void unify(narrowing *s, int n);

/* Empties node n's sets: no run gets past it. */
void empty_node(narrowing *s, int n);

/* Notes that the step running left node n's set at every input, or some, empty. */
void note_if_empty(narrowing *s, int n);

/* Narrows node n's sets at every input to the one value v. */
void narrow_to(narrowing *s, int n, int64_t v);

/* Counts steps against the budget; false once it is spent. */
bool spend(shape_problem *p, uint64_t steps);

/*
 * The exact steps: each narrows the sets of node `at` and of the nodes
 * beneath it, never those above, by what it alone can see; the loop runs
 * them after each round of narrowing, chosen by step_for.
 */
typedef void (*exact_step)(narrowing *s, int at);

/*
 * The rows of a thread's eliminations (bands.cpp), kept with its work: two
 * tables, the eliminated from and the made, grown as an elimination needs
 * them, up to its most: few come near it, and a thread's tables cost only
 * what it has needed.
 */
struct bound_row;
struct bound_table {
	bound_row *row[2];
	int ready[2]; /* rows made, their rationals set up */
};
bound_table *bound_table_of(solver_work *work);

/* The cuts of a box (splits.cpp): held set k's values of smaller magnitude, then the rest. */
void split_by_magnitude(const box *b, int k, box *first, box *second);
/* Held set k cut for the search: at 0 where it holds both signs, else halved. */
void split_for_search(const box *b, int k, box *first, box *second);
/* The held set a box that narrowing leaves undecided is cut on. */
int set_to_split(const narrowing *s, const box *b);

/*
 * Monotone nodes (monotone.cpp): each node that only rises, or only falls,
 * as x rises over the inputs, its sets narrowed to that order; false where
 * one is left empty.
 */
bool narrow_monotone(narrowing *s);

/* Bands (bands.cpp): node `at` emptied where no reals meet its sets at every input. */
void narrow_band(narrowing *s, int at);

/* Whether no set of node `at` or beneath it is empty: a step reads none that is. */
bool none_empty(const narrowing *s, int at);

/* The leaves beneath node `at` of one value, into known and value; a bit each. */
uint64_t known_leaves(const narrowing *s, int at, bool *known, int64_t *value);

/* The step for node `at`, by its operator and which of its operands hold symbols; or null. */
exact_step step_for(const narrowing *s, int at);

#endif
