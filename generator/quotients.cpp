/*
 * Quotients with a NUM's symbol on one side and a known value on the
 * other, which take few values where the rest of a node does not let the
 * solver through: K / leaf takes a value for each run of divisors that
 * give the same quotients at every input; leaf / K, beside a leaf that is
 * added or subtracted, is bounded by the steps between the outputs, and
 * takes a value for each run of dividends.  Each value is tried as known,
 * with the rest of the node solved by the solver.
 *
 * A leaf divided by a product with another leaf, or by a quotient with
 * one, comes to a leaf over a known value; divided by a sum with another
 * leaf, it is bounded by the steps between the outputs.
 *
 * The file reads top to bottom: K / leaf, leaf / K, leaf / D, the choice.
 */
#include "linear.hpp"
#include "operate.hpp"
#include "solver.hpp"
#include "spans.hpp"

#include <algorithm>
#include <gmp.h>
#include <numeric>

enum {
	/*
	 * Runs of divisors with the same quotients walked one by one, before
	 * the rest are taken as ranges: past a few, refuting a range at a
	 * step costs fewer steps than trying its runs.
	 */
	WALKED_RUNS = 16,
	/* The largest bound on a dividend whose runs are tried. */
	DIVIDEND_SEARCH = 1 << 14,
	/* The largest bound on a divisor's value at an input whose values are tried. */
	DIVIDED_SEARCH = 1 << 14,
	/* The most values of a leaf that shifts a divisor tried, before a shape is undecided. */
	SHIFTED_SEARCH = 1 << 12,
	/* The largest |b| tried in v / (v / b), whose values below b * b are run one by one. */
	SELF_QUOTIENT_MAX = 64,
	/* The largest |b| tried there where v is a line, its symbol's values taken for each w. */
	SELF_QUOTIENT_LINE_MAX = 1 << 12,
};
/*
 * A node of the tree at `at` that divides, on the side `leaf_divides` says,
 * a NUM's symbol met only there (the node itself may be met more than
 * once), and on the other a known value; -1 if
 * none.  A node that does not depend on x holds no known value.
 */
static int
division_by_leaf(const node *nodes, int root, int at, bool leaf_divides)
{
	const node *n = &nodes[at];
	if (n->kind != N_OP || !n->on_x || n->symbols == 0)
		return -1;
	int leaf = leaf_divides ? n->right : n->left, known = leaf_divides ? n->left : n->right;
	if (n->op == S_DIV && nodes[known].symbols == 0 && nodes[leaf].kind == N_SYMBOL &&
	    !met_besides(nodes, root, leaf, at))
		return at;
	int found = division_by_leaf(nodes, root, n->left, leaf_divides);
	return found >= 0 ? found : division_by_leaf(nodes, root, n->right, leaf_divides);
}

bool
with_node_known(const node *from, int count, int points, int at, const int64_t *values, node *nodes)
{
	for (int k = 0; k < count; k++)
		nodes[k] = from[k];
	nodes[at].kind = N_KNOWN;
	nodes[at].symbols = 0;
	nodes[at].on_x = true;
	for (int i = 0; i < points; i++)
		nodes[at].value[i] = values[i];
	for (int k = at + 1; k < count; k++) {
		node &n = nodes[k];
		if (n.kind != N_OP)
			continue;
		const node &l = nodes[n.left], &r = nodes[n.right];
		n.symbols = l.symbols | r.symbols;
		n.on_x = l.on_x || r.on_x;
		if (n.symbols != 0)
			continue;
		n.kind = N_KNOWN;
		for (int i = 0; i < points; i++)
			if (!operate(n.op, l.value[i], r.value[i], &n.value[i]))
				return false;
	}
	return true;
}

/*
 * Node `at` solved over `nodes`, the shape's with some made known: where
 * it is solved, each NUM of symbol[] takes constant[], the value that
 * made them.
 */
static verdict
solve_over(shape_problem *p, int at, const target *t, const node *nodes, const int *symbol,
           const int64_t *constant, int count)
{
	const node *original = p->nodes;
	shape_problem q = *p;
	q.nodes = nodes;
	verdict v = solve_apart(p, &q, at, t);
	if (v != FOUND)
		return v;
	*p = q;
	p->nodes = original;
	for (int k = 0; k < count; k++) {
		p->assigned[symbol[k]] = true;
		p->constant[symbol[k]] = constant[k];
	}
	return FOUND;
}

verdict
solve_with_values(shape_problem *p, int at, const target *t, int known_at, const int64_t *values,
                  int symbol, int64_t constant)
{
	node nodes[NODES_MAX];
	if (!with_node_known(p->nodes, p->node_count, p->points, known_at, values, nodes))
		return REFUTED;
	return solve_over(p, at, t, nodes, &symbol, &constant, 1);
}

/*
 * K / leaf, K known: as the leaf goes from 1 up, the quotients at every
 * input change only at a few hundred divisors or so for values of
 * thousands, and never past the largest |K|.  Each run of divisors with
 * the same quotients, and its negative, is one known value for the rest
 * of the node to be solved with; the run's first divisor is the leaf's
 * value, so the first solved is the smallest.  Past the first few runs
 * the divisors go by ranges (ranges.cpp), in the same order.
 */
static verdict
solve_by_known_quotients(shape_problem *p, int at, int division, const target *t)
{
	const node *d = &p->nodes[division];
	const int64_t *k = p->nodes[d->left].value;
	int leaf_symbol = p->nodes[d->right].symbol;
	bool undecided = false, has_min = false;
	for (int i = 0; i < p->points; i++)
		has_min = has_min || k[i] == INT64_MIN;
	int runs = 0;
	for (uint64_t c = 1; c != 0;) {
		uint64_t last = INT64_MAX;
		for (int i = 0; i < p->points; i++) {
			uint64_t m = magnitude(k[i]), q = m / c;
			if (q != 0 && m / q < last)
				last = m / q;
		}
		if (++runs > WALKED_RUNS) {
			verdict v = solve_by_divisor_ranges(p, at, t, division, c);
			return v == FOUND                               ? FOUND
			       : v == UNDECIDED || undecided || has_min ? UNDECIDED
			                                                : REFUTED;
		}
		if (!spend(p, 1))
			return UNDECIDED;
		for (int sign = 1; sign >= -1; sign -= 2) {
			int64_t divisor = sign * static_cast<int64_t>(c);
			int64_t quotient[SEARCH_POINTS];
			bool runs_here = true;
			for (int i = 0; i < p->points; i++) {
				if (k[i] == INT64_MIN && divisor == -1)
					runs_here = false;
				else
					quotient[i] = k[i] / divisor;
			}
			if (!runs_here)
				continue;
			verdict v =
			    solve_with_values(p, at, t, division, quotient, leaf_symbol, divisor);
			if (v == FOUND)
				return FOUND;
			undecided = undecided || v == UNDECIDED;
		}
		c = last >= static_cast<uint64_t>(INT64_MAX) ? 0 : last + 1;
	}
	/* INT64_MIN as the divisor gives 0 but where K is INT64_MIN, already tried but there. */
	return undecided || has_min ? UNDECIDED : REFUTED;
}

/*
 * A node of the tree at `at` that divides a known value by a known value
 * plus or minus a NUM's symbol met only there; -1 if none.
 */
static int
division_by_shifted_leaf(const node *nodes, int root, int at)
{
	const node *n = &nodes[at];
	if (n->kind != N_OP || !n->on_x || n->symbols == 0)
		return -1;
	if (n->op == S_DIV && nodes[n->left].symbols == 0) {
		const node *d = &nodes[n->right];
		if (d->kind == N_OP && (d->op == S_ADD || d->op == S_SUB)) {
			int leaf = nodes[d->right].kind == N_SYMBOL ? d->right : d->left;
			int other = leaf == d->right ? d->left : d->right;
			if (nodes[leaf].kind == N_SYMBOL && nodes[other].symbols == 0 &&
			    !met_besides(nodes, root, leaf, at))
				return at;
		}
	}
	int found = division_by_shifted_leaf(nodes, root, n->left);
	return found >= 0 ? found : division_by_shifted_leaf(nodes, root, n->right);
}

/* K / (W + s c) with c the leaf's value, solved as known; REFUTED where a divisor fails. */
static verdict
solve_shifted(shape_problem *p, int at, const target *t, int division, int leaf, int64_t c,
              int sign, const int64_t *shift)
{
	const int64_t *k = p->nodes[p->nodes[division].left].value;
	int64_t quotient[SEARCH_POINTS];
	for (int i = 0; i < p->points; i++) {
		int64_t divisor = sign < 0 ? -c : c;
		if (c == INT64_MIN || __builtin_add_overflow(divisor, shift[i], &divisor) ||
		    !operate(S_DIV, k[i], divisor, &quotient[i]))
			return REFUTED;
	}
	return solve_with_values(p, at, t, division, quotient, p->nodes[leaf].symbol, c);
}

/*
 * K / (W + s c), K and W known, s = 1 or -1, c the leaf: where |W + s c|
 * passes |K| at every input, every quotient is 0, so only the values of c
 * that bring some |W + s c| within |K| are tried one by one, and one
 * past them for the quotients all 0.  More than SHIFTED_SEARCH of them,
 * or bounds past 64 bits, leave the node undecided.
 */
static verdict
solve_by_shifted_quotients(shape_problem *p, int at, int division, const target *t)
{
	const node *d = &p->nodes[division], *sum = &p->nodes[d->right];
	const int64_t *k = p->nodes[d->left].value;
	bool leaf_right = p->nodes[sum->right].kind == N_SYMBOL;
	int leaf = leaf_right ? sum->right : sum->left;
	const int64_t *w = p->nodes[leaf_right ? sum->left : sum->right].value;
	/* The divisor is sign * c + shift[i]. */
	int sign = sum->op == S_SUB && leaf_right ? -1 : 1;
	int64_t shift[SEARCH_POINTS], lo = INT64_MAX, hi = INT64_MIN;
	for (int i = 0; i < p->points; i++) {
		bool negated = sum->op == S_SUB && !leaf_right;
		if (negated && w[i] == INT64_MIN)
			return UNDECIDED;
		shift[i] = negated ? -w[i] : w[i];
		if (k[i] == INT64_MIN)
			return UNDECIDED;
		int64_t m = k[i] < 0 ? -k[i] : k[i], low, high;
		if (__builtin_sub_overflow(-m, shift[i], &low) ||
		    __builtin_sub_overflow(m, shift[i], &high))
			return UNDECIDED;
		if (sign < 0) {
			int64_t first = -high;
			high = -low;
			low = first;
		}
		lo = std::min(lo, low);
		hi = std::max(hi, high);
	}
	uint64_t width = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
	if (width >= SHIFTED_SEARCH)
		return UNDECIDED;
	/*
	 * Every c within the bounds, then one past either end, where every
	 * quotient is 0; a divisor that leaves 64 bits there does so for every
	 * c past it.
	 */
	bool undecided = false;
	for (int64_t c = lo;; c++) {
		if (!spend(p, 1))
			return UNDECIDED;
		verdict v = solve_shifted(p, at, t, division, leaf, c, sign, shift);
		if (v == FOUND)
			return v;
		undecided = undecided || v == UNDECIDED;
		if (c == hi)
			break;
	}
	for (int side = 0; side < 2; side++) {
		if (side ? lo == INT64_MIN : hi == INT64_MAX)
			continue;
		if (!spend(p, 1))
			return UNDECIDED;
		verdict v =
		    solve_shifted(p, at, t, division, leaf, side ? lo - 1 : hi + 1, sign, shift);
		if (v == FOUND)
			return v;
		undecided = undecided || v == UNDECIDED;
	}
	return undecided ? UNDECIDED : REFUTED;
}

/* Node `at` with the nodes of `values` known, solved; FOUND gives them their values. */
static verdict
solve_with_known(shape_problem *p, int at, const target *t, const int *known, const int64_t *values,
                 int count)
{
	node nodes[2][NODES_MAX];
	const node *from = p->nodes;
	for (int k = 0; k < count; k++) {
		int64_t at_every[SEARCH_POINTS];
		for (int i = 0; i < p->points; i++)
			at_every[i] = values[k];
		if (!with_node_known(from, p->node_count, p->points, known[k], at_every,
		                     nodes[k % 2]))
			return REFUTED;
		from = nodes[k % 2];
	}
	int symbol[2];
	for (int k = 0; k < count; k++)
		symbol[k] = p->nodes[known[k]].symbol;
	return solve_over(p, at, t, from, symbol, values, count);
}

verdict
solve_with_leaf(shape_problem *p, int at, const target *t, int leaf, int64_t value)
{
	return solve_with_known(p, at, t, &leaf, &value, 1);
}

/*
 * One try of many, a step, with the nodes of `values` known: true where it
 * ends them, with a find or the budget spent; an undecided one is noted.
 */
static bool
ends_the_tries(shape_problem *p, int at, const target *t, const int *known, const int64_t *values,
               int count, bool *undecided)
{
	if (!spend(p, 1))
		return true;
	verdict v = solve_with_known(p, at, t, known, values, count);
	*undecided = *undecided || v == UNDECIDED;
	return v == FOUND;
}

verdict
solve_with_leaf_within(shape_problem *p, int at, const target *t, int leaf, int64_t first,
                       int64_t last)
{
	bool undecided = false;
	int64_t nearest = first > 0 ? first : last < 0 ? last : 0;
	int64_t above = last - nearest, below = nearest - first;
	for (int64_t m = 0; m <= std::max(above, below); m++)
		for (int side = 0; side < (m ? 2 : 1); side++) {
			if (m > (side ? below : above))
				continue;
			int64_t value = side ? nearest - m : nearest + m;
			if (ends_the_tries(p, at, t, &leaf, &value, 1, &undecided))
				return p->out_of_steps ? UNDECIDED : FOUND;
		}
	return undecided ? UNDECIDED : REFUTED;
}

/*
 * The most |a| can be where a / k plus or minus a leaf gives want: the
 * leaf is one value at every input, so a / k[i] - a / k[j] is
 * want[i] - want[j] (or its negative), and a / k is within 1 of a's real
 * quotient, so |a| |1/k[i] - 1/k[j]| < |want[i] - want[j]| + 2.  False
 * where no two inputs have different k.
 */
static bool
dividend_bound(const int64_t *k, const int64_t *want, int points, uint64_t *most)
{
	mpz_t bound, term, gap, other;
	mpz_inits(bound, term, gap, other, nullptr);
	bool found = false;
	for (int i = 0; i < points; i++)
		for (int j = i + 1; j < points; j++) {
			if (k[i] == k[j])
				continue;
			/* (|want[i] - want[j]| + 2) |k[i] k[j]| / |k[i] - k[j]| */
			set_int64(term, want[i]);
			set_int64(other, want[j]);
			mpz_sub(term, term, other);
			mpz_abs(term, term);
			mpz_add_ui(term, term, 2);
			set_int64(gap, k[i]);
			set_int64(other, k[j]);
			mpz_mul(term, term, gap);
			mpz_mul(term, term, other);
			mpz_abs(term, term);
			mpz_sub(gap, gap, other);
			mpz_abs(gap, gap);
			mpz_cdiv_q(term, term, gap);
			if (!found || mpz_cmp(term, bound) < 0)
				mpz_set(bound, term);
			found = true;
		}
	bool fits = found && mpz_sizeinbase(bound, 2) <= 62;
	int64_t value = 0;
	if (fits)
		big_to_int64(bound, &value);
	*most = static_cast<uint64_t>(value);
	mpz_clears(bound, term, gap, other, nullptr);
	return fits;
}

/*
 * (a / k) plus or minus a leaf: a is bounded by dividend_bound, and within
 * the bound a / k changes only where |a| passes a multiple of some |k[i]|,
 * so a run of a's gives one known value, tried at its value nearest 0.
 */
static verdict
solve_by_dividends(shape_problem *p, int at, int division, const target *t)
{
	const node *n = &p->nodes[at], *d = &p->nodes[division];
	int64_t want[SEARCH_POINTS];
	const node *right = &p->nodes[n->right];
	if (n->op == S_DIV && n->left == division && right->kind == N_SYMBOL &&
	    uses_of(p->nodes, at, n->right) == 1) {
		/*
		 * (a / k) / b is (a / b) / k, so b = 1 decides it, but for a =
		 * INT64_MIN and b = -1, whose a / b leaves 64 bits.
		 */
		int known[] = {n->right};
		int64_t one[] = {1};
		verdict v = solve_with_known(p, at, t, known, one, 1);
		if (v != REFUTED)
			return v;
		int both[] = {d->left, n->right};
		int64_t edge[] = {INT64_MIN, -1};
		return solve_with_known(p, at, t, both, edge, 2);
	}
	/* The bound holds only where what is added is one value at every input: a leaf. */
	int added = n->left == division ? n->right : n->left;
	if ((n->op != S_ADD && n->op != S_SUB) || (n->left != division && n->right != division) ||
	    !is_leaf(&p->nodes[added]) || !is_exact_target(t, p->points, want))
		return UNDECIDED;
	const int64_t *k = p->nodes[d->right].value;
	for (int i = 0; i < p->points; i++)
		if (k[i] == 0)
			return REFUTED;
	uint64_t most;
	if (!dividend_bound(k, want, p->points, &most) || most > DIVIDEND_SEARCH)
		return UNDECIDED;
	int leaf_at = d->left, leaf_symbol = p->nodes[leaf_at].symbol;
	bool undecided = false;
	for (uint64_t start = 0; start <= most;) {
		uint64_t next = most + 1;
		for (int i = 0; i < p->points; i++) {
			uint64_t m = magnitude(k[i]);
			uint64_t past = (start / m + 1) * m;
			if (past < next)
				next = past;
		}
		if (!spend(p, 1))
			return UNDECIDED;
		for (int sign = 1; sign >= -1; sign -= 2) {
			if (sign < 0 && start == 0)
				continue;
			int64_t a = sign * static_cast<int64_t>(start), values[SEARCH_POINTS];
			for (int i = 0; i < p->points; i++)
				values[i] = a;
			verdict v = solve_with_values(p, at, t, leaf_at, values, leaf_symbol, a);
			if (v == FOUND)
				return FOUND;
			undecided = undecided || v == UNDECIDED;
		}
		start = next;
	}
	return undecided ? UNDECIDED : REFUTED;
}

/*
 * leaf / D, D linear in one other leaf b.  Where D = K * b, a / (K b) is
 * (a / b) / K, so the leaf over K alone decides it: b = 1, or a = INT64_MIN
 * with b = -1, whose a / b leaves 64 bits.  Where D = K + c b with the same
 * c at every input, the divisor's steps are known: with |u / D - y| < 1 at
 * each input, |D[j]| < (|y[i]| + 1) |D[i] - D[j]| / (|y[i] - y[j]| - 2)
 * bounds it wherever two outputs are 3 or more apart, and every b within
 * is tried as known.
 */
static verdict
solve_by_divided_leaf(shape_problem *p, int at, const target *t)
{
	const node *n = &p->nodes[at];
	int64_t want[SEARCH_POINTS];
	if (n->op != S_DIV || !is_alone(p, at, n->left) || !is_exact_target(t, p->points, want))
		return UNDECIDED;
	linear_form form;
	if (!linear_form_of(p->nodes, n->right, p->points, &form) || form.unknowns != 1 ||
	    !is_alone(p, at, form.leaf[0]))
		return UNDECIDED;
	int leaf = n->left, other = form.leaf[0];
	bool product = true, steady = true;
	for (int i = 0; i < p->points; i++) {
		product = product && form.base[i] == 0;
		steady = steady && form.coefficient[0][i] == form.coefficient[0][0];
	}
	if (product) {
		int known[] = {other};
		int64_t one[] = {1};
		verdict v = solve_with_known(p, at, t, known, one, 1);
		if (v != REFUTED)
			return v;
		int both[] = {leaf, other};
		int64_t edge[] = {INT64_MIN, -1};
		return solve_with_known(p, at, t, both, edge, 2);
	}
	if (!steady || form.coefficient[0][0] == 0)
		return UNDECIDED;
	/* The least bound on |D[j]| over the pairs, as a bound on b. */
	bool bounded = false;
	int64_t first = 0, last = -1;
	for (int j = 0; j < p->points; j++)
		for (int i = 0; i < p->points; i++) {
			int64_t dy;
			if (i == j || __builtin_sub_overflow(want[i], want[j], &dy) ||
			    magnitude(dy) < 3)
				continue;
			int64_t step;
			if (__builtin_sub_overflow(form.base[i], form.base[j], &step))
				continue;
			/* (|y[i]| + 1) |step| / (|dy| - 2), in 64 bits or not at all. */
			uint64_t most;
			if (__builtin_mul_overflow(magnitude(want[i]) + 1, magnitude(step), &most))
				continue;
			most /= magnitude(dy) - 2;
			if (most > DIVIDED_SEARCH)
				continue;
			/* |base[j] + c b| <= most: b within an interval. */
			int64_t c = form.coefficient[0][0], base = form.base[j];
			int64_t lo, hi;
			if (__builtin_sub_overflow(-static_cast<int64_t>(most), base, &lo) ||
			    __builtin_sub_overflow(static_cast<int64_t>(most), base, &hi))
				continue;
			int64_t b_lo = c > 0 ? ceil_div(lo, c) : ceil_div(hi, c);
			int64_t b_hi = c > 0 ? floor_div(hi, c) : floor_div(lo, c);
			if (!bounded || b_hi - b_lo < last - first)
				first = b_lo, last = b_hi;
			bounded = true;
		}
	if (!bounded)
		return UNDECIDED;
	bool undecided = false;
	/* Smallest magnitude first: the b of the interval taken outward from 0. */
	int64_t from = first > 0 ? first : last < 0 ? last : 0;
	for (int64_t step = 0;; step++) {
		int64_t up = from + step, down = from - step;
		bool in_up = up <= last, in_down = step > 0 && down >= first;
		if (!in_up && !in_down)
			break;
		for (int side = 0; side < 2; side++) {
			int64_t b = side ? down : up;
			if (!(side ? in_down : in_up))
				continue;
			int known[] = {other};
			int64_t value[] = {b};
			if (ends_the_tries(p, at, t, known, value, 1, &undecided))
				return p->out_of_steps ? UNDECIDED : FOUND;
		}
	}
	return undecided ? UNDECIDED : REFUTED;
}

/*
 * Where node `at` is v / (v / b) or v / (b / v), b a NUM's symbol met only
 * there and v free of it: b's node, and whether v divides it; else -1.
 */
static int
quotient_by_own_quotient(const node *nodes, int at, bool *inverse)
{
	const node *n = &nodes[at], *d = &nodes[n->right];
	if (n->kind != N_OP || n->op != S_DIV || d->kind != N_OP || d->op != S_DIV)
		return -1;
	*inverse = d->right == n->left;
	int leaf = *inverse ? d->left : d->right;
	if ((*inverse ? d->right : d->left) != n->left || nodes[leaf].kind != N_SYMBOL ||
	    (nodes[n->left].symbols & nodes[leaf].symbols) != 0 ||
	    met_besides(nodes, at, leaf, n->right))
		return -1;
	return leaf;
}

/*
 * v / (v / b) = q with b given and v = k + c t, t a NUM's symbol, at an
 * input whose target does not hold b: there |v| < b b, so v / b is some w
 * with 0 < |w| < |b|, and v lies where v / b is w and v / w is in the
 * target, a few values for each w.  Each puts t at one value, tried with
 * b.  Taken so rather than as a target for v, whose many runs would be
 * joined and let through a t that fails.
 */
static verdict
solve_self_quotient_of_line(shape_problem *p, int at, const target *t, const linear_form *form,
                            int input, int64_t b)
{
	int64_t c = form->coefficient[0][input], k = form->base[input];
	if (c == 0)
		return UNDECIDED;
	const node *n = &p->nodes[at];
	int known[] = {form->leaf[0], p->nodes[n->right].right};
	int64_t most = b > 0 ? b : -b;
	bool undecided = false;
	for (int64_t w = 1 - most; w < most; w++) {
		if (w == 0)
			continue;
		span_set run = {}, gives = {};
		add_dividend_preimage(&run, w, w, b);
		for (int s = 0; s < t->at[input].count; s++)
			add_dividend_preimage(&gives, t->at[input].s[s].lo, t->at[input].s[s].hi,
			                      w);
		span_set both = intersect(&run, &gives);
		for (int s = 0; s < both.count; s++)
			for (int64_t v = both.s[s].lo; v <= both.s[s].hi; v++) {
				int64_t shifted;
				if (__builtin_sub_overflow(v, k, &shifted) || shifted % c != 0 ||
				    (shifted == INT64_MIN && c == -1))
					continue;
				int64_t value[] = {shifted / c, b};
				if (ends_the_tries(p, at, t, known, value, 2, &undecided))
					return p->out_of_steps ? UNDECIDED : FOUND;
			}
	}
	return undecided ? UNDECIDED : REFUTED;
}

/* v / (v / b) = q with b given: the v below b b that give the target, run one by one. */
static verdict
solve_self_quotient_of(shape_problem *p, int at, const target *t, int64_t b)
{
	const node *n = &p->nodes[at];
	int leaf = p->nodes[n->right].right;
	int64_t square = b * b;
	target values = {};
	for (int i = 0; i < p->points; i++) {
		const span_set *want = &t->at[i];
		int64_t run = 0;
		bool in_run = false;
		for (int64_t v = 1 - square; v <= square; v++) {
			int64_t w = v / b;
			bool gives = v < square && w != 0 && holds(want, v / w);
			if (gives && !in_run)
				run = v;
			if (!gives && in_run)
				add_values(&values.at[i], run, v - 1);
			in_run = gives;
		}
		if (holds(want, b)) {
			add_values(&values.at[i], INT64_MIN, -square);
			add_values(&values.at[i], square, INT64_MAX);
		}
	}
	shape_problem q = *p;
	verdict v = solve_apart(p, &q, n->left, &values);
	if (v == FOUND) {
		*p = q;
		p->assigned[p->nodes[leaf].symbol] = true;
		p->constant[p->nodes[leaf].symbol] = b;
	}
	return v;
}

/*
 * v / (v / b) = q.  With w = v / b, v is b w + r, r of v's sign and |r| <
 * |b|, so v / w is b + r / w: q is at least b where b > 0 and at most b
 * where b < 0, which bounds b by the target, and q is b itself wherever
 * |w| >= |b|, so a q other than b needs |v| < b b.  Each b is tried,
 * smallest first: where v is a line in one symbol and some output is not
 * b, value by value of its symbol, which reaches larger b; otherwise with
 * the v below b b run one by one, and past it every v gives b.
 */
static verdict
solve_by_self_quotient(shape_problem *p, int at, const target *t)
{
	const node *n = &p->nodes[at];
	int64_t most = INT64_MAX, least = INT64_MIN;
	for (int i = 0; i < p->points; i++) {
		most = std::min(most, t->at[i].s[t->at[i].count - 1].hi);
		least = std::max(least, t->at[i].s[0].lo);
	}
	linear_form form;
	bool line = linear_form_of(p->nodes, n->left, p->points, &form) && form.unknowns == 1 &&
	            p->nodes[form.leaf[0]].kind == N_SYMBOL;
	int64_t limit = line ? SELF_QUOTIENT_LINE_MAX : SELF_QUOTIENT_MAX;
	/* A positive b is at most every output, a negative one at least every output. */
	if ((most >= 1 && most > limit) || (least <= -1 && least < -limit))
		return UNDECIDED;
	bool undecided = false;
	for (int64_t m = 1; m <= limit; m++)
		for (int64_t b : {m, -m}) {
			if (b > 0 ? b > most : b < least)
				continue;
			int input = 0;
			while (line && input < p->points && holds(&t->at[input], b))
				input++;
			verdict v;
			if (line && input < p->points) {
				if (!spend(p, 1 + m / 32))
					return UNDECIDED;
				v = solve_self_quotient_of_line(p, at, t, &form, input, b);
			} else if (m <= SELF_QUOTIENT_MAX) {
				if (!spend(p, 1 + 2 * b * b * p->points / 1024))
					return UNDECIDED;
				v = solve_self_quotient_of(p, at, t, b);
			} else
				v = UNDECIDED;
			if (v == FOUND)
				return FOUND;
			if (p->out_of_steps)
				return UNDECIDED;
			undecided = undecided || v == UNDECIDED;
		}
	return undecided ? UNDECIDED : REFUTED;
}

/*
 * v / (b / v) = q, exactly.  With w = b / v, which is not 0, |q| is
 * |v| / (|b| / |v|) rounded down twice, which never falls as |v| grows,
 * and q has b's sign where it is not 0.  So the outputs other than 0
 * share a sign, and a larger |output| needs a larger |v|: with v = k + c t
 * at every input, t one leaf and c one value, each such pair of inputs
 * puts t on one side of the midpoint of their k's, and with v = c t,
 * needs a larger |c|.  Refuted where no integer t is left; otherwise
 * undecided, for this is not all it needs.
 */
static verdict
solve_by_inverse_quotient(shape_problem *p, int at, const target *t)
{
	int64_t want[SEARCH_POINTS];
	linear_form form;
	const node *n = &p->nodes[at];
	if (!is_exact_target(t, p->points, want) ||
	    !linear_form_of(p->nodes, n->left, p->points, &form) || form.unknowns != 1)
		return UNDECIDED;
	const int64_t *k = form.base, *c = form.coefficient[0];
	bool positive = false, negative = false, one_c = true, no_k = true;
	for (int i = 0; i < p->points; i++) {
		positive = positive || want[i] > 0;
		negative = negative || want[i] < 0;
		one_c = one_c && c[i] == c[0];
		no_k = no_k && k[i] == 0;
	}
	if (positive && negative)
		return REFUTED;
	if (no_k) {
		/* v = c t: |v| grows with |c|. */
		for (int i = 0; i < p->points; i++)
			for (int j = 0; j < p->points; j++)
				if (magnitude(want[i]) > magnitude(want[j]) &&
				    magnitude(c[i]) <= magnitude(c[j]))
					return REFUTED;
		return UNDECIDED;
	}
	if (!one_c || c[0] == 0 || !spend(p, 1))
		return UNDECIDED;
	/* t within (lo, hi): (k[i] - k[j]) (2 c t + k[i] + k[j]) > 0 where |want[i]| > |want[j]|.
	 */
	mpq_t lo, hi, end;
	mpz_t sum, twice;
	mpq_inits(lo, hi, end, nullptr);
	mpz_inits(sum, twice, nullptr);
	bool has_lo = false, has_hi = false, empty = false;
	for (int i = 0; i < p->points && !empty; i++)
		for (int j = 0; j < p->points && !empty; j++) {
			if (magnitude(want[i]) <= magnitude(want[j]))
				continue;
			if (k[i] == k[j]) {
				empty = true;
				break;
			}
			/* 2 c t > -(k[i] + k[j]) where k[i] > k[j], < where k[i] < k[j]. */
			set_int64(sum, k[i]);
			set_int64(twice, k[j]);
			mpz_add(sum, sum, twice);
			mpz_neg(sum, sum);
			set_int64(twice, c[0]);
			mpz_mul_ui(twice, twice, 2);
			mpq_set_num(end, sum);
			mpq_set_den(end, twice);
			mpq_canonicalize(end);
			bool above = (k[i] > k[j]) == (c[0] > 0);
			bool &has = above ? has_lo : has_hi;
			mpq_t &bound = above ? lo : hi;
			if (!has || (above ? mpq_cmp(end, bound) > 0 : mpq_cmp(end, bound) < 0))
				mpq_set(bound, end);
			has = true;
		}
	if (!empty && has_lo && has_hi) {
		/* An integer strictly between lo and hi: floor(lo) + 1 < hi. */
		mpz_fdiv_q(sum, mpq_numref(lo), mpq_denref(lo));
		mpz_add_ui(sum, sum, 1);
		mpq_set_z(end, sum);
		empty = mpq_cmp(end, hi) >= 0;
	}
	mpq_clears(lo, hi, end, nullptr);
	mpz_clears(sum, twice, nullptr);
	return empty ? REFUTED : UNDECIDED;
}

/*
 * The most and least a > 0 can be where K / a at each input steps from
 * its value at the first by d[i]: |(K[i] - K[0]) / a - d[i]| < 2, as each
 * truncates by less than 1, and a <= max |K| where some d[i] is not 0.
 * False where an input leaves none.
 */
static bool
scaled_range(const int64_t *k, const int64_t *d, int points, uint64_t *least, uint64_t *most)
{
	*least = 1;
	*most = 0;
	for (int i = 0; i < points; i++)
		*most = std::max(*most, magnitude(k[i]));
	for (int i = 1; i < points; i++) {
		if (d[i] == 0)
			continue;
		if (k[i] == k[0])
			return false;
		/* |K[i] - K[0]| in 64 bits, unsigned: the two differ by less than 2^64. */
		uint64_t gap = k[i] > k[0]
		                   ? static_cast<uint64_t>(k[i]) - static_cast<uint64_t>(k[0])
		                   : static_cast<uint64_t>(k[0]) - static_cast<uint64_t>(k[i]);
		uint64_t step = magnitude(d[i]);
		if (step <= UINT64_MAX - 2)
			*least = std::max(*least, gap / (step + 2) + 1);
		if (step >= 3)
			*most = std::min(*most, (gap - 1) / (step - 2));
	}
	*most = std::min<uint64_t>(*most, INT64_MAX);
	return *least <= *most;
}

/*
 * (K / a) b plus or minus c, a, b and c NUM's symbols met only there: the
 * steps between the outputs are b times those of K / a, so b divides
 * their greatest common divisor, and for each such b, K / a steps by
 * known amounts, which hold a within a narrow range where the steps are
 * large; each a there whose quotients take those steps is tried with b.
 * Only a > 0 is needed: -a and -b make the same values.
 */
static verdict
solve_by_scaled_quotients(shape_problem *p, int at, const target *t)
{
	const node *n = &p->nodes[at];
	int64_t want[SEARCH_POINTS];
	if ((n->op != S_ADD && n->op != S_SUB) || !is_exact_target(t, p->points, want))
		return UNDECIDED;
	int c_side = is_alone(p, at, n->right) ? 1 : is_alone(p, at, n->left) ? 0 : -1;
	const node *m = &p->nodes[c_side ? n->left : n->right];
	if (c_side < 0 || m->kind != N_OP || m->op != S_MUL)
		return UNDECIDED;
	int b = is_alone(p, at, m->right) ? m->right : is_alone(p, at, m->left) ? m->left : -1;
	const node *q = &p->nodes[b == m->right ? m->left : m->right];
	if (b < 0 || q->kind != N_OP || q->op != S_DIV || p->nodes[q->left].symbols != 0 ||
	    !is_alone(p, at, q->right))
		return UNDECIDED;
	/* The steps of (K / a) b: the outputs' own, negated where it is subtracted from c. */
	int64_t steps[SEARCH_POINTS] = {};
	uint64_t common = 0;
	for (int i = 1; i < p->points; i++) {
		if (__builtin_sub_overflow(want[i], want[0], &steps[i]) || steps[i] == INT64_MIN)
			return UNDECIDED;
		steps[i] = n->op == S_SUB && c_side == 0 ? -steps[i] : steps[i];
		common = std::gcd(common, magnitude(steps[i]));
	}
	if (common == 0 || common > DIVIDEND_SEARCH * DIVIDEND_SEARCH)
		return UNDECIDED;
	int64_t *room = take_divisor_room(p);
	int found = 0;
	bool undecided = !room || !list_divisors(p, common, room, &found);
	const int64_t *k = p->nodes[q->left].value;
	int known[] = {q->right, b};
	for (int g = 0; !undecided && g < 2 * found; g++) {
		int64_t scale = signed_divisor(room, g), d[SEARCH_POINTS] = {};
		for (int i = 1; i < p->points; i++)
			d[i] = steps[i] / scale;
		uint64_t least, most;
		if (!scaled_range(k, d, p->points, &least, &most))
			continue;
		if (most - least >= DIVIDEND_SEARCH) {
			undecided = true;
			break;
		}
		for (uint64_t a = least; a <= most; a++) {
			bool steps_so = true;
			int64_t first = k[0] / static_cast<int64_t>(a);
			for (int i = 1; i < p->points && steps_so; i++) {
				int64_t step;
				steps_so = !__builtin_sub_overflow(k[i] / static_cast<int64_t>(a),
				                                   first, &step) &&
				           step == d[i];
			}
			int64_t value[] = {static_cast<int64_t>(a), scale};
			if (steps_so && ends_the_tries(p, at, t, known, value, 2, &undecided)) {
				give_back_divisor_room(p, room);
				return p->out_of_steps ? UNDECIDED : FOUND;
			}
		}
	}
	give_back_divisor_room(p, room);
	return undecided ? UNDECIDED : REFUTED;
}

verdict
solve_by_quotients(shape_problem *p, int at, const target *t)
{
	verdict v = UNDECIDED;
	bool inverse;
	if (quotient_by_own_quotient(p->nodes, at, &inverse) >= 0)
		v = inverse ? solve_by_inverse_quotient(p, at, t)
		            : solve_by_self_quotient(p, at, t);
	if (v != UNDECIDED || p->out_of_steps)
		return v;
	int division = division_by_leaf(p->nodes, at, at, true);
	if (division >= 0) {
		v = solve_by_scaled_quotients(p, at, t);
		return v != UNDECIDED || p->out_of_steps
		           ? v
		           : solve_by_known_quotients(p, at, division, t);
	}
	division = division_by_shifted_leaf(p->nodes, at, at);
	if (division >= 0)
		return solve_by_shifted_quotients(p, at, division, t);
	division = division_by_leaf(p->nodes, at, at, false);
	if (division >= 0)
		return solve_by_dividends(p, at, division, t);
	return solve_by_divided_leaf(p, at, t);
}
