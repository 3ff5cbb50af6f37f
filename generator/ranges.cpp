/*
 * K / leaf, K known, where the runs of divisors with the same quotients
 * are too many to walk one by one (K of 32 bits has some hundred
 * thousand): the divisors are taken as ranges instead.  Over a range
 * each quotient lies between its values at the range's ends, and the
 * rest of the node is narrowed with the quotient held to those hulls: the
 * values each node may take at each input, from its operands' and then
 * back from the target and its siblings', a NUM's leaf kept to what every
 * input leaves it.  A range that leaves some value nowhere to lie is
 * refuted whole; one that holds a single run is tried as known, as a run
 * walked would be; any other is halved, the lower half first, so that
 * the run found first is the one a walk would find first.
 *
 * A known value plus or minus a NUM's symbol met only there goes the same
 * way where no other way decides the shape: every value of the symbol is
 * its own run, so only a range refuted at a coarse size saves steps, and
 * few are looked at before the shape is left undecided.
 *
 * The file reads top to bottom: the preimages of hulls, narrowing, the
 * ranges.
 */
#include "linear.hpp"
#include "solver.hpp"
#include "spans.hpp"

#include <algorithm>
#include <gmp.h>

enum {
	/* Ranges of divisors looked at, before a shape is undecided. */
	DIVISOR_RANGES_MAX = 1 << 14,
	/* Ranges of a constant added or subtracted looked at, before a shape is undecided. */
	LINE_RANGES_MAX = 1 << 8,
	/*
	 * Steps those ranges may spend, the values tried within them too:
	 * where the ranges refute nothing, each value tried is a solving of
	 * its own.
	 */
	LINE_RANGE_STEPS = 1 << 16,
	/* Times the hulls are narrowed from the leaves to the target and back. */
	NARROWING_ROUNDS = 3,
};

static const hull every_hull = {INT64_MIN, INT64_MAX};

static bool
is_empty(hull h)
{
	return h.lo > h.hi;
}

static bool
holds_zero(hull h)
{
	return h.lo <= 0 && 0 <= h.hi;
}

static hull
meet(hull a, hull b)
{
	return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)};
}

static hull
join(hull a, hull b)
{
	if (is_empty(a))
		return b;
	if (is_empty(b))
		return a;
	return {std::min(a.lo, b.lo), std::max(a.hi, b.hi)};
}

/* The parts of h above and below 0, as many as it has. */
static int
nonzero_parts(hull h, hull *part)
{
	int count = 0;
	if (h.hi >= 1)
		part[count++] = {std::max<int64_t>(h.lo, 1), h.hi};
	if (h.lo <= -1)
		part[count++] = {h.lo, std::min<int64_t>(h.hi, -1)};
	return count;
}

/* a / d rounded down and up, d not 0; INT64_MIN / -1 as INT64_MAX, which it passes. */
static int64_t
quotient_down(int64_t a, int64_t d)
{
	return a == INT64_MIN && d == -1 ? INT64_MAX : floor_div(a, d);
}

static int64_t
quotient_up(int64_t a, int64_t d)
{
	return a == INT64_MIN && d == -1 ? INT64_MAX : ceil_div(a, d);
}

/*
 * The x with x f within p for some f of `factor`: over each part of one
 * sign, p / f is monotone in both, so its extremes lie at the corners.
 */
static hull
factor_preimage(hull p, hull factor)
{
	if (holds_zero(p) && holds_zero(factor))
		return every_hull;
	hull part[2], out = {1, 0};
	int parts = nonzero_parts(factor, part);
	for (int k = 0; k < parts; k++) {
		hull here = {INT64_MAX, INT64_MIN};
		for (int64_t f : {part[k].lo, part[k].hi})
			for (int64_t v : {p.lo, p.hi}) {
				here.lo = std::min(here.lo, quotient_down(v, f));
				here.hi = std::max(here.hi, quotient_up(v, f));
			}
		out = join(out, here);
	}
	return out;
}

/* The l with l / r within q for some r of `divisor`: l is q r plus less than |r| either way. */
static hull
dividend_preimage(hull q, hull divisor)
{
	hull part[2], out = {1, 0};
	int parts = nonzero_parts(divisor, part);
	for (int k = 0; k < parts; k++) {
		int64_t slack = static_cast<int64_t>(
		    std::max(magnitude(part[k].lo), magnitude(part[k].hi)) - 1);
		hull here = {INT64_MAX, INT64_MIN};
		for (int64_t r : {part[k].lo, part[k].hi})
			for (int64_t v : {q.lo, q.hi}) {
				int64_t product = saturated_product(v, r);
				here.lo = std::min(here.lo, saturated_sum(product, slack, -1));
				here.hi = std::max(here.hi, saturated_sum(product, slack, 1));
			}
		out = join(out, here);
	}
	return out;
}

/*
 * The r with l / r within q for some l of `dividend`.  Where q holds 0 a
 * large r does, so only where it does not: then |q| r lies within |l|,
 * and past it by less than r, and r has the sign of l times q's.
 */
static hull
divisor_preimage(hull q, hull dividend)
{
	if (holds_zero(q))
		return every_hull;
	uint64_t least_q = std::min(magnitude(q.lo), magnitude(q.hi));
	uint64_t most_q = std::max(magnitude(q.lo), magnitude(q.hi));
	hull part[2], out = {1, 0};
	int parts = nonzero_parts(dividend, part);
	for (int k = 0; k < parts; k++) {
		uint64_t least_l = std::min(magnitude(part[k].lo), magnitude(part[k].hi));
		uint64_t most_l = std::max(magnitude(part[k].lo), magnitude(part[k].hi));
		uint64_t least = most_q >= UINT64_MAX / 2 ? 0 : least_l / (most_q + 1);
		uint64_t most = std::min<uint64_t>(most_l / least_q, INT64_MAX);
		least = std::max<uint64_t>(least, 1);
		if (least > most)
			continue;
		bool positive = (part[k].lo > 0) == (q.lo > 0);
		hull here = positive
		                ? hull{static_cast<int64_t>(least), static_cast<int64_t>(most)}
		                : hull{-static_cast<int64_t>(most), -static_cast<int64_t>(least)};
		out = join(out, here);
	}
	return out;
}

/* What node n's operands may be, the node within `result` and each within its own. */
static void
narrow_operands(const node *n, hull result, hull *left, hull *right)
{
	hull l = *left, r = *right;
	switch (n->op) {
	case S_ADD:
		l = {saturated_sum(result.lo, r.hi, -1), saturated_sum(result.hi, r.lo, -1)};
		r = {saturated_sum(result.lo, left->hi, -1),
		     saturated_sum(result.hi, left->lo, -1)};
		break;
	case S_SUB:
		l = {saturated_sum(result.lo, r.lo, 1), saturated_sum(result.hi, r.hi, 1)};
		r = {saturated_sum(left->lo, result.hi, -1),
		     saturated_sum(left->hi, result.lo, -1)};
		break;
	case S_MUL:
		l = factor_preimage(result, r);
		r = factor_preimage(result, *left);
		break;
	default:
		l = dividend_preimage(result, r);
		r = divisor_preimage(result, *left);
		if (r.lo == 0)
			r.lo = 1;
		if (r.hi == 0)
			r.hi = -1;
		break;
	}
	*left = meet(*left, l);
	*right = meet(*right, r);
}

/* One input's hulls up to node `at`, from the leaves' and node `fixed`'s, given. */
static bool
forward_hulls(const shape_problem *p, int at, int i, int fixed, hull fixed_hull, const hull *leaf,
              hull *of, bool *made, bool *given)
{
	for (int k = 0; k < p->node_count; k++)
		if (k == fixed || is_leaf(&p->nodes[k])) {
			of[k] = k == fixed ? fixed_hull : leaf[k];
			made[k] = given[k] = true;
		}
	return hull_of(p->nodes, at, i, of, made);
}

/*
 * One input's hulls from the leaves and node `fixed` to node `at` within
 * the target, and back: each leaf's hull is then met with what this input
 * leaves it.  False where some node is left no value.
 */
static bool
narrow_at(const shape_problem *p, int at, const target *t, int i, int fixed, hull fixed_hull,
          hull *leaf)
{
	hull of[NODES_MAX];
	bool made[NODES_MAX] = {}, given[NODES_MAX] = {};
	if (!forward_hulls(p, at, i, fixed, fixed_hull, leaf, of, made, given))
		return false;
	const span_set &want = t->at[i];
	of[at] = meet(of[at], {want.s[0].lo, want.s[want.count - 1].hi});
	for (int k = at; k >= 0; k--) {
		const node *n = &p->nodes[k];
		if (!made[k])
			continue;
		if (is_empty(of[k]))
			return false;
		if (given[k]) {
			if (k != fixed)
				leaf[k] = of[k];
			continue;
		}
		if (n->kind != N_OP || n->symbols == 0)
			continue;
		if (n->left == n->right) {
			hull other = of[n->left];
			narrow_operands(n, of[k], &of[n->left], &other);
			of[n->left] = meet(of[n->left], other);
		} else {
			narrow_operands(n, of[k], &of[n->left], &of[n->right]);
		}
	}
	return true;
}

/* n / d, d > 0. */
struct fraction {
	int64_t n, d;
};

/* Room for comparing fractions exactly. */
struct fraction_room {
	mpz_t a, b, c, d;
};

/* The sign of x - y. */
static int
compare_fractions(fraction x, fraction y, fraction_room *room)
{
	set_int64(room->a, x.n);
	set_int64(room->b, y.d);
	set_int64(room->c, y.n);
	set_int64(room->d, x.d);
	mpz_mul(room->a, room->a, room->b);
	mpz_mul(room->c, room->c, room->d);
	return mpz_cmp(room->a, room->c);
}

/*
 * The reals r with u r within [low, high] for some u of `factor`, one
 * sign, neither end INT64_MIN, into *least and *most: the union of
 * intervals that move with u is one interval, its ends at u's ends.
 */
static void
ratio_interval(int64_t low, int64_t high, hull factor, fraction_room *room, fraction *least,
               fraction *most)
{
	if (factor.lo < 0) {
		std::swap(low, high);
		low = -low, high = -high;
		factor = {-factor.hi, -factor.lo};
	}
	fraction a = {low, factor.lo}, b = {low, factor.hi};
	fraction c = {high, factor.lo}, d = {high, factor.hi};
	*least = compare_fractions(a, b, room) <= 0 ? a : b;
	*most = compare_fractions(c, d, room) >= 0 ? c : d;
}

/*
 * Node `at` as (u b) / c, b and c NUM's symbols met only there: at every
 * input the output lies within 1 of u times the real b / c.  So some real
 * lies, at every input, where u times it is within 1 of the target, u
 * anywhere in its hull; false is a proof that none does.
 */
static bool
may_hold_as_ratio(const shape_problem *p, int at, const target *t, int fixed,
                  const hull *fixed_hull, const hull *leaf)
{
	const node *n = &p->nodes[at];
	if (n->kind != N_OP || n->op != S_DIV || !is_alone(p, at, n->right))
		return true;
	const node *product = &p->nodes[n->left];
	if (product->kind != N_OP || product->op != S_MUL)
		return true;
	int u = is_alone(p, at, product->right)  ? product->left
	        : is_alone(p, at, product->left) ? product->right
	                                         : -1;
	if (u < 0)
		return true;
	fraction_room room;
	mpz_inits(room.a, room.b, room.c, room.d, nullptr);
	bool any = false, may = true;
	fraction least = {}, most = {};
	for (int i = 0; i < p->points && may; i++) {
		hull of[NODES_MAX];
		bool made[NODES_MAX] = {}, given[NODES_MAX] = {};
		if (!forward_hulls(p, u, i, fixed, fixed_hull[i], leaf, of, made, given)) {
			may = false;
			break;
		}
		hull factor = of[u];
		const span_set &want = t->at[i];
		int64_t low = want.s[0].lo, high = want.s[want.count - 1].hi;
		if (holds_zero(factor) || factor.lo == INT64_MIN || low <= INT64_MIN + 2 ||
		    high >= INT64_MAX - 1)
			continue;
		fraction lo, hi;
		ratio_interval(low - 1, high + 1, factor, &room, &lo, &hi);
		if (!any || compare_fractions(lo, least, &room) > 0)
			least = lo;
		if (!any || compare_fractions(hi, most, &room) < 0)
			most = hi;
		any = true;
		may = compare_fractions(least, most, &room) <= 0;
	}
	mpz_clears(room.a, room.b, room.c, room.d, nullptr);
	return may;
}

/*
 * Whether node `at` may lie within t with node `fixed` within fixed_hull[i]
 * at each input i: false is a proof that it cannot.
 */
static bool
may_hold(const shape_problem *p, int at, const target *t, int fixed, const hull *fixed_hull)
{
	hull leaf[NODES_MAX];
	for (int k = 0; k < p->node_count; k++)
		leaf[k] = every_hull;
	for (int round = 0; round < NARROWING_ROUNDS; round++)
		for (int i = 0; i < p->points; i++)
			if (!narrow_at(p, at, t, i, fixed, fixed_hull[i], leaf))
				return false;
	return may_hold_as_ratio(p, at, t, fixed, fixed_hull, leaf);
}

/* A range of a constant's magnitudes, and the signs not yet refuted over it. */
struct magnitude_range {
	uint64_t lo, hi;
	bool may[2];
};

/*
 * The node held to hulls: K / a, whose quotients change only at the ends
 * of runs, K known, or the NUM's leaf a itself, every value its own run.
 */
struct ranged_node {
	int at, leaf;
	bool divides;
};

/* The end of the positive side of a range, whose magnitudes may reach 2^63. */
static int64_t
positive_end(uint64_t m)
{
	return static_cast<int64_t>(std::min<uint64_t>(m, INT64_MAX));
}

/*
 * The node's hulls over the range, positive constants then negative;
 * whether the range is one run.  The positive side of a leaf's range is
 * empty where its magnitudes lie past INT64_MAX.
 */
static bool
ranged_hulls(const shape_problem *p, const ranged_node *n, const magnitude_range *r,
             hull values[2][SEARCH_POINTS])
{
	bool one_run = true;
	for (int i = 0; i < p->points; i++) {
		if (n->divides) {
			const int64_t *k = p->nodes[p->nodes[n->at].left].value;
			int64_t lo = static_cast<int64_t>(r->lo), hi = static_cast<int64_t>(r->hi);
			int64_t near = k[i] / lo, far = k[i] / hi;
			values[0][i] = {std::min(near, far), std::max(near, far)};
			/* lo is at least 2 here, so the quotients negate within 64 bits. */
			values[1][i] = {-values[0][i].hi, -values[0][i].lo};
			one_run = one_run && near == far;
			continue;
		}
		one_run = r->lo == r->hi;
		values[0][i] = {positive_end(r->lo), positive_end(r->hi)};
		if (r->lo > INT64_MAX)
			values[0][i] = {1, 0};
		values[1][i] = {static_cast<int64_t>(0 - r->hi), static_cast<int64_t>(0 - r->lo)};
	}
	return one_run;
}

/* The single run of the range with the constant of its smaller magnitude, tried. */
static verdict
try_run(shape_problem *p, int at, const target *t, const ranged_node *n, const magnitude_range *r,
        int side, hull values[2][SEARCH_POINTS])
{
	int64_t constant = side ? static_cast<int64_t>(0 - r->lo) : static_cast<int64_t>(r->lo);
	if (!n->divides)
		return solve_with_leaf(p, at, t, n->leaf, constant);
	int64_t known[SEARCH_POINTS];
	for (int i = 0; i < p->points; i++)
		known[i] = values[side][i].lo;
	return solve_with_values(p, at, t, n->at, known, p->nodes[n->leaf].symbol, constant);
}

/*
 * The ranges from the magnitude `from` up, the lower half of each first,
 * each sign refuted over a range or not; the single runs tried; undecided
 * past most_looked ranges or most_steps steps.
 */
static verdict
solve_by_ranges(shape_problem *p, int at, const target *t, const ranged_node *n, uint64_t from,
                uint64_t to, int most_looked, uint64_t most_steps)
{
	uint64_t start = p->steps;
	magnitude_range stack[2 * 66];
	int depth = 0, looked = 0;
	bool undecided = false;
	stack[depth++] = {from, to, {true, true}};
	while (depth > 0) {
		magnitude_range r = stack[--depth];
		if (++looked > most_looked || p->steps - start > most_steps || !spend(p, 1))
			return UNDECIDED;
		hull values[2][SEARCH_POINTS];
		bool one_run = ranged_hulls(p, n, &r, values);
		/* 0 has no negative of its own. */
		if (!n->divides && r.hi == 0)
			r.may[1] = false;
		for (int side = 0; side < 2; side++)
			r.may[side] = r.may[side] && !is_empty(values[side][0]) &&
			              may_hold(p, at, t, n->at, values[side]);
		if (!r.may[0] && !r.may[1])
			continue;
		if (!one_run) {
			uint64_t mid = r.lo + (r.hi - r.lo) / 2;
			stack[depth++] = {mid + 1, r.hi, {r.may[0], r.may[1]}};
			stack[depth++] = {r.lo, mid, {r.may[0], r.may[1]}};
			continue;
		}
		for (int side = 0; side < 2; side++) {
			if (!r.may[side])
				continue;
			verdict v = try_run(p, at, t, n, &r, side, values);
			if (v == FOUND)
				return FOUND;
			undecided = undecided || v == UNDECIDED;
		}
	}
	return undecided ? UNDECIDED : REFUTED;
}

verdict
solve_by_divisor_ranges(shape_problem *p, int at, const target *t, int division, uint64_t from)
{
	ranged_node n = {division, p->nodes[division].right, true};
	return solve_by_ranges(p, at, t, &n, std::max<uint64_t>(from, 2), INT64_MAX,
	                       DIVISOR_RANGES_MAX, UINT64_MAX);
}

/*
 * The first node of the tree at `at` that adds or subtracts a known value
 * and a NUM's symbol met only there; -1 if none.
 */
static int
shifted_line(const shape_problem *p, int root, int at)
{
	const node *n = &p->nodes[at];
	if (n->kind != N_OP || !n->on_x || n->symbols == 0)
		return -1;
	const node *l = &p->nodes[n->left], *r = &p->nodes[n->right];
	if ((n->op == S_ADD || n->op == S_SUB) && (l->symbols == 0) != (r->symbols == 0)) {
		int leaf = l->symbols ? n->left : n->right;
		if (p->nodes[leaf].kind == N_SYMBOL && !met_besides(p->nodes, root, leaf, at))
			return at;
	}
	int found = shifted_line(p, root, n->left);
	return found >= 0 ? found : shifted_line(p, root, n->right);
}

verdict
solve_by_line_ranges(shape_problem *p, int at, const target *t)
{
	int line = shifted_line(p, at, at);
	if (line < 0)
		return UNDECIDED;
	const node *l = &p->nodes[line];
	int leaf = p->nodes[l->left].symbols != 0 ? l->left : l->right;
	ranged_node n = {leaf, leaf, false};
	return solve_by_ranges(p, at, t, &n, 0, static_cast<uint64_t>(INT64_MAX) + 1,
	                       LINE_RANGES_MAX, LINE_RANGE_STEPS);
}
