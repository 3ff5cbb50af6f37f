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
 * A node's bend goes the same way: K / R, R a line of one sign, is convex
 * or concave by the signs of K and R; sums keep a bend where the parts
 * agree, a quotient by a constant of one sign keeps or flips it.  A
 * truncation keeps it only within 1, so each adds one to how far the
 * values may stand off the curve, and the chord of every three inputs
 * bounds the middle one, and the outer ones by it, within that.  Outputs
 * that bend the other way refute K / (x + a) + b for every a that keeps
 * its pole off the inputs, where the direction alone cannot.
 *
 * The file reads: directions, a node's direction, bends, the narrowing
 * of both.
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

/* Node d's direction from its operands', which lie in `left` and `right` at every input. */
direction
op_direction(const node *d, const direction *dir, interval left, interval right)
{
	direction l = dir[d->left], r = dir[d->right];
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

/*
 * How a node bends as x rises: a line (x, a constant, x plus one), convex,
 * concave, or neither; with the most by which its values may stand off
 * that curve, one for each truncation on the way.  K / R, R a line of one
 * sign, is convex or concave by the signs of K and R.
 */
enum bend : uint8_t { LINE, CONVEX, CONCAVE, CURVED };

struct curve {
	bend shape;
	int64_t off; /* |value - the curve's| at most this */
};

bend
bend_flipped(bend b)
{
	return b == CONVEX ? CONCAVE : b == CONCAVE ? CONVEX : b;
}

curve
curve_sum(curve a, curve b)
{
	bend shape = a.shape == LINE                         ? b.shape
	             : b.shape == LINE || a.shape == b.shape ? a.shape
	                                                     : CURVED;
	return {shape, a.off + b.off};
}

/* a x + b y + c, false past 64 bits. */
bool
combined(int64_t a, int64_t x, int64_t b, int64_t y, int64_t c, int64_t *out)
{
	int64_t ax, by;
	return !__builtin_mul_overflow(a, x, &ax) && !__builtin_mul_overflow(b, y, &by) &&
	       !__builtin_add_overflow(ax, by, out) && !__builtin_add_overflow(*out, c, out);
}

/* A known value's bend, from its second differences over the inputs in the order of x. */
bend
known_bend(const node *d, const int64_t *x, const int *order, int points)
{
	bool up = false, down = false;
	for (int k = 2; k < points; k++) {
		int a = order[k - 2], b = order[k - 1], c = order[k];
		/* (x_c - x_a) v_b against (x_c - x_b) v_a + (x_b - x_a) v_c. */
		int64_t chord, middle;
		if (!combined(x[c] - x[b], d->value[a], x[b] - x[a], d->value[c], 0, &chord) ||
		    __builtin_mul_overflow(x[c] - x[a], d->value[b], &middle))
			return CURVED;
		up = up || middle < chord;
		down = down || middle > chord;
	}
	return up && down ? CURVED : up ? CONVEX : down ? CONCAVE : LINE;
}

/* Node d's bend from its operands', as op_direction. */
curve
op_curve(const narrowing *s, const node *d, const curve *c, interval left, interval right)
{
	curve l = c[d->left], r = c[d->right], none = {CURVED, 0};
	bool left_flat = !s->p->nodes[d->left].on_x, right_flat = !s->p->nodes[d->right].on_x;
	switch (d->op) {
	case S_ADD:
		return d->left == d->right ? curve{l.shape, 2 * l.off} : curve_sum(l, r);
	case S_SUB:
		return d->left == d->right ? curve{LINE, 0}
		                           : curve_sum(l, {bend_flipped(r.shape), r.off});
	case S_DIV:
		/* K / R, R a line of one sign: 1 / R is convex where R > 0. */
		if (left_flat && r.shape == LINE && r.off == 0 &&
		    (right.lo >= 1 || right.hi <= -1) && (left.lo >= 0 || left.hi <= 0)) {
			bool convex = (right.lo >= 1) == (left.lo >= 0);
			return {convex ? CONVEX : CONCAVE, 1};
		}
		/* U / K, K of one sign: U's bend, or its flip, each value off by one more. */
		if (right_flat && d->left != d->right && (right.lo >= 1 || right.hi <= -1) &&
		    l.off < INT64_MAX / 4)
			return {right.lo >= 1 ? l.shape : bend_flipped(l.shape), l.off + 1};
		return none;
	default:
		return none;
	}
}

/* floor(a / b) and ceil(a / b), b > 0. */
int64_t
floor_div(int64_t a, int64_t b)
{
	int64_t q = a / b;
	return q * b > a ? q - 1 : q;
}

int64_t
ceil_div(int64_t a, int64_t b)
{
	int64_t q = a / b;
	return q * b < a ? q + 1 : q;
}

/* The values of v at most hi (`below`) or at least lo. */
void
keep(value_set *v, bool below, int64_t bound)
{
	value_set kept = below ? set_between(INT64_MIN, bound) : set_between(bound, INT64_MAX);
	*v = intersect(v, &kept);
}

/*
 * Node n's sets kept to a convex (or, `concave`, a concave) run within
 * `off` of its curve: for inputs a < b < c, with D = x_c - x_a,
 * D v_b <= (x_c - x_b) v_a + (x_b - x_a) v_c + 2 off D where convex, and
 * the other way where concave.  A bound past 64 bits narrows nothing.
 */
void
narrow_bent(narrowing *s, int n, const int64_t *x, const int *order, bool concave, int64_t off)
{
	int points = s->p->points;
	int64_t sign = concave ? -1 : 1;
	for (int i = 0; i + 2 < points; i++)
		for (int j = i + 1; j + 1 < points; j++)
			for (int k = j + 1; k < points; k++) {
				int a = order[i], b = order[j], c = order[k];
				int64_t wa = x[c] - x[b], wc = x[b] - x[a], D = x[c] - x[a], slack;
				if (__builtin_mul_overflow(2 * sign * off, D, &slack))
					continue;
				value_set *va = &s->at[n][a], *vb = &s->at[n][b],
				          *vc = &s->at[n][c];
				/* A set left empty has no ends: the box is refuted, which the
				 * caller sees. */
				auto emptied = [va, vb, vc] {
					return va->count == 0 || vb->count == 0 || vc->count == 0;
				};
				if (emptied())
					return;
				/* The far ends of each set, on the side the bound holds. */
				auto end = [concave](const value_set *v, bool high) {
					return high != concave ? v->part[v->count - 1].hi
					                       : v->part[0].lo;
				};
				int64_t bound;
				/* v_b within the chord: at most, where convex; at least, where
				 * concave. */
				if (combined(wa, end(va, true), wc, end(vc, true), slack, &bound))
					keep(vb, !concave,
					     concave ? ceil_div(bound, D) : floor_div(bound, D));
				if (emptied())
					return;
				/* v_a and v_c beyond what v_b leaves them. */
				int64_t from_b;
				if (!__builtin_mul_overflow(D, end(vb, false), &from_b)) {
					if (combined(-wc, end(vc, true), 1, from_b, -slack, &bound))
						keep(va, concave,
						     concave ? floor_div(bound, wa)
						             : ceil_div(bound, wa));
					if (emptied())
						return;
					if (combined(-wa, end(va, true), 1, from_b, -slack, &bound))
						keep(vc, concave,
						     concave ? floor_div(bound, wc)
						             : ceil_div(bound, wc));
				}
				if (emptied())
					return;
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
	curve bent[PROBLEM_NODES];
	for (int n = 0; n <= p->top; n++) {
		const node *d = &p->nodes[n];
		if (!s->needed[n])
			continue;
		if (!d->on_x) {
			dir[n] = FLAT;
			bent[n] = {LINE, 0};
			continue;
		}
		if (d->kind == N_KNOWN) {
			dir[n] = known_direction(d, order, points);
			bent[n] = {known_bend(d, x, order, points), 0};
			continue;
		}
		interval left = hull_over_inputs(s, d->left), right = hull_over_inputs(s, d->right);
		dir[n] = op_direction(d, dir, left, right);
		bent[n] = op_curve(s, d, bent, left, right);
		if (dir[n] == UP || dir[n] == DOWN)
			narrow_in_order(s, n, order, dir[n] == UP);
		if (points >= 3 && (bent[n].shape == CONVEX || bent[n].shape == CONCAVE))
			narrow_bent(s, n, x, order, bent[n].shape == CONCAVE, bent[n].off);
		for (int i = 0; i < points; i++)
			if (s->at[n][i].count == 0) {
				s->p->emptied |= BY_MONOTONE;
				return false;
			}
	}
	return true;
}
