/*
 * A NUM's symbol added to or subtracted from a node whose values its own
 * constants cannot move far at some input.  At each input the node lies
 * within a hull worked out by interval arithmetic over every value of
 * every leaf (x * a / b is 0 at x = 0 whatever a and b are), so the
 * symbol lies within the output less that hull; where the inputs leave it
 * none, the shape is refuted, and where they leave it few, each is tried
 * as known, the first in the order of constants first.
 *
 * The file reads top to bottom: hulls, the solver.
 */
#include "solver.hpp"
#include "spans.hpp"

#include <algorithm>

enum {
	/* Values of the symbol tried one by one; more leave the node to the other ways. */
	HULL_TRIES = 256,
};

/* The hull of a / d over a box of d of one sign: truncation keeps its extremes at the corners. */
static hull
quotient_hull(hull a, int64_t d1, int64_t d2)
{
	int64_t q[4] = {saturated_quotient(a.lo, d1), saturated_quotient(a.lo, d2),
	                saturated_quotient(a.hi, d1), saturated_quotient(a.hi, d2)};
	return {*std::min_element(q, q + 4), *std::max_element(q, q + 4)};
}

bool
hull_of(const node *nodes, int at, int i, hull *of, bool *made)
{
	if (made[at])
		return of[at].lo <= of[at].hi;
	made[at] = true;
	const node *n = &nodes[at];
	hull &out = of[at];
	if (n->symbols == 0) {
		out = {n->value[i], n->value[i]};
		return true;
	}
	out = {INT64_MIN, INT64_MAX};
	if (is_leaf(n) || n->kind != N_OP)
		return true;
	if (!hull_of(nodes, n->left, i, of, made) || !hull_of(nodes, n->right, i, of, made)) {
		out = {1, 0};
		return false;
	}
	hull a = of[n->left], b = of[n->right];
	switch (n->op) {
	case S_ADD:
		out = {saturated_sum(a.lo, b.lo, 1), saturated_sum(a.hi, b.hi, 1)};
		break;
	case S_SUB:
		out = {saturated_sum(a.lo, b.hi, -1), saturated_sum(a.hi, b.lo, -1)};
		break;
	case S_MUL: {
		int64_t c[4] = {saturated_product(a.lo, b.lo), saturated_product(a.lo, b.hi),
		                saturated_product(a.hi, b.lo), saturated_product(a.hi, b.hi)};
		out = {*std::min_element(c, c + 4), *std::max_element(c, c + 4)};
		break;
	}
	default: {
		/* The divisor is not 0: its positive and negative parts apart. */
		bool any = false;
		if (b.hi >= 1) {
			out = quotient_hull(a, std::max<int64_t>(b.lo, 1), b.hi);
			any = true;
		}
		if (b.lo <= -1) {
			hull negative = quotient_hull(a, b.lo, std::min<int64_t>(b.hi, -1));
			out =
			    any ? hull{std::min(out.lo, negative.lo), std::max(out.hi, negative.hi)}
			        : negative;
			any = true;
		}
		if (!any) {
			out = {1, 0};
			return false;
		}
	}
	}
	return true;
}

/*
 * The symbol's values: at each input, rest + c, rest - c or c - rest
 * within the target's hull, rest within its own; false where an input
 * leaves none.
 */
static bool
symbol_hull(const shape_problem *p, int at, int rest, const target *t, hull *values)
{
	const node *n = &p->nodes[at];
	bool symbol_left = rest == n->right;
	*values = {INT64_MIN, INT64_MAX};
	for (int i = 0; i < p->points; i++) {
		hull of[NODES_MAX];
		bool made[NODES_MAX] = {};
		if (!hull_of(p->nodes, rest, i, of, made))
			return false;
		hull r = of[rest], here;
		int64_t lo = t->at[i].s[0].lo, hi = t->at[i].s[t->at[i].count - 1].hi;
		if (n->op == S_ADD)
			here = {saturated_sum(lo, r.hi, -1), saturated_sum(hi, r.lo, -1)};
		else if (symbol_left)
			here = {saturated_sum(lo, r.lo, 1), saturated_sum(hi, r.hi, 1)};
		else
			here = {saturated_sum(r.lo, hi, -1), saturated_sum(r.hi, lo, -1)};
		values->lo = std::max(values->lo, here.lo);
		values->hi = std::min(values->hi, here.hi);
		if (values->lo > values->hi)
			return false;
	}
	return true;
}

verdict
solve_by_hull(shape_problem *p, int at, const target *t)
{
	const node *n = &p->nodes[at];
	if (n->op != S_ADD && n->op != S_SUB)
		return UNDECIDED;
	for (int side = 0; side < 2; side++) {
		int symbol = side ? n->left : n->right, rest = side ? n->right : n->left;
		if (!is_alone(p, at, symbol))
			continue;
		if (!spend(p, 1))
			return UNDECIDED;
		hull values;
		if (!symbol_hull(p, at, rest, t, &values))
			return REFUTED;
		if (static_cast<uint64_t>(values.hi) - static_cast<uint64_t>(values.lo) >=
		    HULL_TRIES)
			continue;
		return solve_with_leaf_within(p, at, t, symbol, values.lo, values.hi);
	}
	return UNDECIDED;
}
