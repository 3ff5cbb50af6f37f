/*
 * Monotone nodes: a node whose value, with the box's constants held
 * fixed, can only rise (or only fall) as x rises over the case's inputs
 * takes values in that order, so that each input's set is narrowed by the
 * sets at the inputs below and above it.  Where the outputs go up and
 * down, this refutes at once every box in which the top is monotone: a
 * quotient K / (x + a) whose divisor keeps one sign at every input, all
 * but the few a that put its pole among the inputs.
 *
 * Whether a node is monotone follows from its operands', by the signs of
 * their sets over all inputs: u + w and u - w when their directions
 * agree, u * w and u / w by the sign of each operand.  Truncation toward
 * 0 keeps a direction, as it keeps an order.
 *
 * The file reads: directions, a node's direction, the narrowing.
 */
#include "box.hpp"

#include <algorithm>

namespace
{

/* How a node's value goes as x rises: flat, up, down (never against), or either. */
enum direction : uint8_t { FLAT, UP, DOWN, EITHER };

direction
flipped(direction d)
{
	return d == UP ? DOWN : d == DOWN ? UP : d;
}

direction
both(direction a, direction b)
{
	return a == FLAT ? b : b == FLAT || a == b ? a : EITHER;
}

/* The hull of a node's sets over every input. */
interval
hull_over_inputs(const narrowing *s, int n)
{
	interval h = {INT64_MAX, INT64_MIN};
	for (int i = 0; i < s->p->points; i++) {
		const value_set *v = &s->at[n][i];
		h.lo = std::min(h.lo, v->part[0].lo);
		h.hi = std::max(h.hi, v->part[v->count - 1].hi);
	}
	return h;
}

/* The direction a product or quotient takes from operand `d` where the other lies in `other`. */
direction
scaled_by(direction d, interval other, bool strictly)
{
	if (d == FLAT)
		return FLAT;
	if (other.lo >= (strictly ? 1 : 0))
		return d;
	if (other.hi <= (strictly ? -1 : 0))
		return flipped(d);
	return EITHER;
}

/* A known value's direction, read from its values in the order of x. */
direction
known_direction(const node *d, const int *order, int points)
{
	bool rises = false, falls = false;
	for (int k = 1; k < points; k++) {
		rises = rises || d->value[order[k]] > d->value[order[k - 1]];
		falls = falls || d->value[order[k]] < d->value[order[k - 1]];
	}
	return rises && falls ? EITHER : rises ? UP : falls ? DOWN : FLAT;
}

direction
op_direction(const narrowing *s, const node *d, const direction *dir)
{
	direction l = dir[d->left], r = dir[d->right];
	interval left = hull_over_inputs(s, d->left), right = hull_over_inputs(s, d->right);
	bool self = d->left == d->right;
	switch (d->op) {
	case S_ADD:
		return both(l, r);
	case S_SUB:
		return self ? FLAT : both(l, flipped(r));
	case S_MUL:
		/* u_i w_i <= u_j w_i <= u_j w_j, each step by the other operand's sign. */
		return both(scaled_by(l, right, false), scaled_by(r, left, false));
	default:
		if (self)
			return FLAT;
		/* In w, u / w falls where u >= 0 and rises where u <= 0, on either side of 0. */
		if (right.lo < 1 && right.hi > -1)
			return l == FLAT && r == FLAT ? FLAT : EITHER;
		return both(scaled_by(l, right, true), flipped(scaled_by(r, left, false)));
	}
}

/* Node n's sets, in the order of x, kept to those a value rising (`up`) or falling can take. */
void
narrow_in_order(narrowing *s, int n, const int *order, bool up)
{
	int points = s->p->points;
	int64_t below[SEARCH_POINTS], above[SEARCH_POINTS];
	for (int k = 0; k < points; k++) {
		const value_set *v = &s->at[n][order[up ? k : points - 1 - k]];
		int64_t lo = v->part[0].lo;
		below[k] = k > 0 ? std::max(below[k - 1], lo) : lo;
	}
	for (int k = points - 1; k >= 0; k--) {
		const value_set *v = &s->at[n][order[up ? k : points - 1 - k]];
		int64_t hi = v->part[v->count - 1].hi;
		above[k] = k < points - 1 ? std::min(above[k + 1], hi) : hi;
	}
	for (int k = 0; k < points; k++) {
		value_set *v = &s->at[n][order[up ? k : points - 1 - k]];
		value_set kept =
		    below[k] <= above[k] ? set_between(below[k], above[k]) : value_set{};
		*v = intersect(v, &kept);
	}
}

} // namespace

bool
narrow_monotone(narrowing *s)
{
	const shape_problem *p = s->p;
	int points = p->points;
	if (points < 2)
		return true;
	/* Node 0 is x: the inputs, whose order the directions are in. */
	int order[SEARCH_POINTS];
	for (int i = 0; i < points; i++)
		order[i] = i;
	const int64_t *x = p->nodes[0].value;
	std::sort(order, order + points, [x](int a, int b) { return x[a] < x[b]; });
	direction dir[PROBLEM_NODES];
	for (int n = 0; n <= p->top; n++) {
		const node *d = &p->nodes[n];
		if (!s->needed[n])
			continue;
		if (!d->on_x) {
			dir[n] = FLAT;
			continue;
		}
		if (d->kind == N_KNOWN) {
			dir[n] = known_direction(d, order, points);
			continue;
		}
		dir[n] = op_direction(s, d, dir);
		if (dir[n] != UP && dir[n] != DOWN)
			continue;
		narrow_in_order(s, n, order, dir[n] == UP);
		for (int i = 0; i < points; i++)
			if (s->at[n][i].count == 0) {
				s->p->emptied |= BY_MONOTONE;
				return false;
			}
	}
	return true;
}
