/*
 * The solver of the search over every constant (solver.cpp), as the
 * enumeration of shapes (solving.cpp) hands it a shape: the values of a
 * run as expressions in the x and the NUMs' symbols, and the question
 * whether some constants make the top value each output.
 *
 * An expression is a node: a known value at every input (x, and what
 * instructions make of known values alone), a NUM's symbol, or an
 * instruction on two nodes.  A node that depends on symbols but not on x
 * is one value at every input, and the solver takes it as one unknown, a
 * leaf: for a NUM's symbol exactly, for an instruction on symbols (NUM a
 * NUM b ADD) loosely, since not every value need be reachable so.
 */
#ifndef STACKTOOLS_SOLVER_HPP
#define STACKTOOLS_SOLVER_HPP

#include "search_types.hpp"

#include <cstdint>

enum {
	NODES_MAX = 2 * MAX_SEARCH_LENGTH + 2,
	/* Intervals a value's target keeps at one input; more are joined, which loosens it. */
	SPANS = 4,
	/* Unknowns of one linear system. */
	UNKNOWNS_MAX = 6,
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

/* Where a value may lie at one input: sorted, disjoint, within 64 bits. */
struct span {
	int64_t lo, hi;
};
struct span_set {
	int count;
	span s[SPANS];
};
struct target {
	span_set at[SEARCH_POINTS];
};

enum verdict { REFUTED, FOUND, UNDECIDED };

/* bands.cpp's tables: the nodes' bands and the rows of its systems. */
struct band_tables;
band_tables *new_band_tables(void);

enum {
	/* Lists of divisors one thread may be trying at once, one within another. */
	DIVISOR_LEVELS = MAX_SEARCH_LENGTH,
};

/*
 * What one thread's solving keeps from one shape to the next, on the heap
 * rather than on a worker's small stack: the bands' tables, and room for
 * a list of divisors at each level of a solving within another.
 */
struct solver_work {
	band_tables *bands;
	int64_t *divisors[DIVISOR_LEVELS];
	int divisor_level;
};
solver_work *new_solver_work(void);

/* One shape's question, and the constants its answer gives. */
struct shape_problem {
	solver_work *work; /* the deciding thread's own */
	const node *nodes;
	int node_count;
	int points;
	uint64_t steps, max_steps;
	bool out_of_steps;
	bool assigned[MAX_SEARCH_LENGTH];
	int64_t constant[MAX_SEARCH_LENGTH];
};

/* Whether the node depends on symbols but not on x: a leaf, one unknown value. */
inline bool
is_leaf(const node *n)
{
	return n->symbols != 0 && !n->on_x;
}

/*
 * Whether some constants give node `at` a value within t at every input,
 * with every value on the way within 64 bits and no division by 0.
 * REFUTED is a proof that none do; FOUND assigns the constants of the
 * symbols the node depends on, to be checked by a run; UNDECIDED is
 * neither.
 */
verdict solve_node(shape_problem *p, int at, const target *t);

/*
 * The nodes `from` with node `at` known as `values`, and the nodes that
 * depended on symbols through it alone worked out, into `nodes`; false
 * where working them out fails a run.
 */
bool with_node_known(const node *from, int count, int points, int at, const int64_t *values,
                     node *nodes);

/* How many times the leaf `leaf` is met on the way down from `at`. */
int uses_of(const node *nodes, int at, int leaf);

/* Whether the leaf is met on the way down from `at` other than through node `through`. */
bool met_besides(const node *nodes, int at, int leaf, int through);

/* Whether node k is a NUM's symbol met only once on the way down from `at`. */
bool is_alone(const shape_problem *p, int at, int k);

enum {
	/* Divisors a value may have for them to be tried; more leave a shape undecided. */
	DIVISORS_MAX = 1 << 12,
};

/*
 * The divisors of m, smallest first, into divisor (room for 2 *
 * DIVISORS_MAX); false where m is too large to factor or has too many.
 */
bool list_divisors(shape_problem *p, uint64_t m, int64_t *divisor, int *count);

/* The k-th of those divisors and their negatives, each divisor before its negative. */
inline int64_t
signed_divisor(const int64_t *divisor, int k)
{
	return k % 2 ? -divisor[k / 2] : divisor[k / 2];
}

/*
 * Room for such a list, the thread's own, or null where the levels are
 * spent; each room taken is given back, the last first.
 */
int64_t *take_divisor_room(shape_problem *p);
void give_back_divisor_room(shape_problem *p, int64_t *room);

/* Counts steps against the budget; false once it is spent. */
bool spend(shape_problem *p, uint64_t steps);

/*
 * A node whose operands both depend on symbols, solved through a quotient
 * of a known value and a NUM's symbol met only there (quotients.cpp):
 * each value the quotient can take is tried as known.
 */
verdict solve_by_quotients(shape_problem *p, int at, const target *t);

/*
 * Node `at` with node `known_at` known as `values`, the NUM `symbol` that
 * made them taken as `constant`; REFUTED where they fail a run.
 */
verdict solve_with_values(shape_problem *p, int at, const target *t, int known_at,
                          const int64_t *values, int symbol, int64_t constant);

/*
 * Node `at` through the quotient `division`, K / leaf, its divisors from
 * `from` up (and their negatives) taken as ranges that are refuted whole
 * or halved down to single runs (ranges.cpp).
 */
verdict solve_by_divisor_ranges(shape_problem *p, int at, const target *t, int division,
                                uint64_t from);

/*
 * Node `at` through a known value plus or minus a NUM's symbol met only
 * there, the symbol's values taken as ranges in the same way, down to
 * single values (ranges.cpp).
 */
verdict solve_by_line_ranges(shape_problem *p, int at, const target *t);

/* Node `at` with the NUM's leaf `leaf` known as `value`, solved; FOUND gives the leaf its value. */
verdict solve_with_leaf(shape_problem *p, int at, const target *t, int leaf, int64_t value);

/*
 * Node `at` with the leaf at each value of [first, last] in turn, the
 * first in the order of constants first: outward from the end nearer 0,
 * or from 0 where the range holds it, so that only the range is walked
 * however far from 0 it lies.
 */
verdict solve_with_leaf_within(shape_problem *p, int at, const target *t, int leaf, int64_t first,
                               int64_t last);

/*
 * Node `node` solved on `copy`, a copy of p with nodes or constants of its
 * own; p counts the steps it spent.
 */
verdict solve_apart(shape_problem *p, shape_problem *copy, int node, const target *t);

/*
 * A node that adds, subtracts and multiplies with one leaf used more than
 * once, or such a node beside a leaf added or subtracted
 * (polynomials.cpp): the roots of its equations in that leaf.
 */
verdict solve_polynomial(shape_problem *p, int at, const target *t);
verdict solve_by_differences(shape_problem *p, int at, const target *t);
/* Such a node in one value of x and the symbols, not a leaf: that value at each root. */
verdict solve_through_node(shape_problem *p, int at, const target *t);
/* A product of two nodes, one linear in a leaf: that node divides an output. */
verdict solve_by_factor(shape_problem *p, int at, const target *t);
/*
 * A product of two nodes, one of which the other holds through it alone:
 * at each input that factor divides the output, and every choice of
 * divisors is tried as its values, where they are few.
 */
verdict solve_by_factor_values(shape_problem *p, int at, const target *t);
/*
 * s s plus or minus a line in one NUM's symbol, k a + base, k the same at
 * every input (a itself, x + a): the step between two outputs less their
 * bases is (s1 - s0)(s1 + s0), so each of its divisors gives a one value.
 */
verdict solve_square_and_line(shape_problem *p, int at, const target *t);

/*
 * A NUM's symbol added to or subtracted from a node, the symbol taken
 * from the output less the values the node can have at all (hulls.cpp):
 * refuted where the inputs leave it none, tried value by value where few.
 */
verdict solve_by_hull(shape_problem *p, int at, const target *t);

/* Where a value may lie at one input, lo to hi: empty where lo > hi. */
struct hull {
	int64_t lo, hi;
};

/*
 * The values node `at` can take at input i, into of[at] once, by interval
 * arithmetic over every value of every leaf (hulls.cpp); a node already
 * marked made keeps the hull it was given.  False where no run gets past
 * it there, whatever the constants.
 */
bool hull_of(const node *nodes, int at, int i, hull *of, bool *made);

/*
 * REFUTED where no reals, let alone constants, put node `at` within t at
 * every input, its value taken as a band about a sum of unknowns
 * (bands.cpp); UNDECIDED otherwise.
 */
verdict refute_by_bands(shape_problem *p, int at, const target *t);

/* The n-th value in the order that ties between constants are broken in: 0, 1, -1, 2, -2, ... */
inline int64_t
nth_value(int n)
{
	return n % 2 ? (n + 1) / 2 : -(n / 2);
}

/* Whether a comes before b in that order: a smaller magnitude, or the positive of the two. */
inline bool
comes_before(int64_t a, int64_t b)
{
	uint64_t ma = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
	uint64_t mb = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
	return ma < mb || (ma == mb && a > b);
}

/* The target of exactly these values. */
target exact_target(const int64_t *values, int points);

#endif
