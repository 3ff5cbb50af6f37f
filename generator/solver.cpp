/*
 * Solving one shape for its constants.  A target, the values a node may
 * take at each input, is carried from the top of the run down its
 * expression: through an instruction whose other operand is known, as
 * the exact preimage (intervals: a value divided by a known one, or a
 * known one divided by it, has an interval of each sign); at a leaf, the
 * intersection over the inputs is the leaf's every possible value.  Where
 * both operands depend on symbols, the node is solved whole: as a linear
 * system in its leaves where it adds, subtracts and multiplies by known
 * values only; as a square, a double or a quotient of one value with
 * itself; by a leaf that multiplies it, from the divisors of what it must
 * make; by a leaf that divides it, over the divisors that the outputs'
 * steps leave possible.  Anything else is left undecided.
 *
 * The file reads top to bottom: intervals, preimages, linear systems, the
 * node solver.
 */
#include "solver.hpp"

#include "operate.hpp"

#include <algorithm>
#include <gmp.h>

/* Tries spent on leaves that multiply or divide, and free unknowns, before a shape is undecided. */
enum {
	DIVISORS_MAX = 1 << 12,
	DIVISOR_SEARCH = 1 << 12,
	FREE_RANGE = 8,
	/* Divisors tried for a find where nothing bounds them. */
	DIVISOR_TRIES = 32,
	/* Runs of divisors with the same quotients tried, before a shape is undecided. */
	QUOTIENT_RUNS_MAX = 1 << 12,
	/* Factors below this are tried: a larger value's divisors leave the shape undecided. */
	FACTOR_LIMIT = 1 << 20,
};

/* The largest r with r * r in 64 bits. */
static const int64_t ROOT_MAX = 3037000499;

/* a / b rounded down and up; b is not 0, and a / b fits. */
static int64_t
floor_div(int64_t a, int64_t b)
{
	int64_t q = a / b;
	return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

static int64_t
ceil_div(int64_t a, int64_t b)
{
	int64_t q = a / b;
	return (a % b != 0 && ((a < 0) == (b < 0))) ? q + 1 : q;
}

static uint64_t
magnitude(int64_t v)
{
	return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

/*
 * A bound worked out in more than 64 bits, as the side it fell to: a
 * lower bound past INT64_MAX leaves nothing, one below INT64_MIN is
 * INT64_MIN; an upper bound the other way round.
 */
enum { BOUND_IN = 0, BOUND_BELOW = -1, BOUND_ABOVE = 1 };
struct bound {
	int64_t value;
	int side;
};

static bound
bound_of(int64_t v)
{
	return {v, BOUND_IN};
}

static bound
bound_sum(bound a, int64_t b, int sign)
{
	if (a.side != BOUND_IN)
		return a;
	bound r = {0, BOUND_IN};
	bool over = sign > 0 ? __builtin_add_overflow(a.value, b, &r.value)
	                     : __builtin_sub_overflow(a.value, b, &r.value);
	if (over)
		r.side = (sign > 0) == (b > 0) ? BOUND_ABOVE : BOUND_BELOW;
	return r;
}

static bound
bound_product(int64_t a, int64_t b)
{
	bound r = {0, BOUND_IN};
	if (__builtin_mul_overflow(a, b, &r.value))
		r.side = (a < 0) == (b < 0) ? BOUND_ABOVE : BOUND_BELOW;
	return r;
}

static bound
bound_negated(int64_t v)
{
	return v == INT64_MIN ? bound{0, BOUND_ABOVE} : bound_of(-v);
}

/* Adds [lo, hi], cut to 64 bits; past SPANS intervals the closest two are joined. */
static void
add_span(span_set *set, bound lo_bound, bound hi_bound)
{
	if (lo_bound.side == BOUND_ABOVE || hi_bound.side == BOUND_BELOW)
		return;
	int64_t lo = lo_bound.side == BOUND_BELOW ? INT64_MIN : lo_bound.value;
	int64_t hi = hi_bound.side == BOUND_ABOVE ? INT64_MAX : hi_bound.value;
	if (lo > hi)
		return;
	span all[SPANS + 1];
	int count = 0, i = 0;
	while (i < set->count && set->s[i].hi < lo && set->s[i].hi + 1 < lo)
		all[count++] = set->s[i++];
	span joined = {lo, hi};
	while (i < set->count && (set->s[i].lo <= joined.hi || set->s[i].lo - 1 == joined.hi)) {
		if (set->s[i].lo < joined.lo)
			joined.lo = set->s[i].lo;
		if (set->s[i].hi > joined.hi)
			joined.hi = set->s[i].hi;
		i++;
	}
	all[count++] = joined;
	while (i < set->count)
		all[count++] = set->s[i++];
	if (count > SPANS) {
		/* Gaps measured unsigned: they may pass 63 bits. */
		auto gap = [&](int k) {
			return static_cast<uint64_t>(all[k + 1].lo) -
			       static_cast<uint64_t>(all[k].hi);
		};
		int closest = 0;
		for (int k = 1; k + 1 < count; k++)
			if (gap(k) < gap(closest))
				closest = k;
		all[closest].hi = all[closest + 1].hi;
		for (int k = closest + 1; k + 1 < count; k++)
			all[k] = all[k + 1];
		count--;
	}
	set->count = count;
	for (int k = 0; k < count; k++)
		set->s[k] = all[k];
}

static void
add_values(span_set *set, int64_t lo, int64_t hi)
{
	add_span(set, bound_of(lo), bound_of(hi));
}

static span_set
every_value(void)
{
	return span_set{1, {{INT64_MIN, INT64_MAX}}};
}

static span_set
intersect(const span_set *a, const span_set *b)
{
	span_set out = {};
	for (int i = 0; i < a->count; i++)
		for (int j = 0; j < b->count; j++)
			add_values(&out, a->s[i].lo > b->s[j].lo ? a->s[i].lo : b->s[j].lo,
			           a->s[i].hi < b->s[j].hi ? a->s[i].hi : b->s[j].hi);
	return out;
}

static bool
holds(const span_set *set, int64_t v)
{
	for (int i = 0; i < set->count; i++)
		if (set->s[i].lo <= v && v <= set->s[i].hi)
			return true;
	return false;
}

/* The value of the set that comes first: the smallest magnitude, a positive one before its
 * negative. */
static int64_t
first_value(const span_set *set)
{
	int64_t best = 0;
	bool have = false;
	for (int i = 0; i < set->count; i++) {
		const span &s = set->s[i];
		int64_t v = s.lo > 0 ? s.lo : s.hi < 0 ? s.hi : 0;
		if (!have || magnitude(v) < magnitude(best) ||
		    (magnitude(v) == magnitude(best) && v > best))
			best = v, have = true;
	}
	return best;
}

target
exact_target(const int64_t *values, int points)
{
	target t = {};
	for (int i = 0; i < points; i++)
		add_values(&t.at[i], values[i], values[i]);
	return t;
}

/* The a with a / k within [lo, hi], k > 0: one interval. */
static void
add_positive_dividend_preimage(span_set *out, bound lo, bound hi, int64_t k)
{
	if (lo.side == BOUND_ABOVE || hi.side == BOUND_BELOW)
		return;
	bound first = lo.side == BOUND_BELOW ? bound{0, BOUND_BELOW}
	              : lo.value >= 1        ? bound_product(lo.value, k)
	                                     : bound_sum(bound_product(lo.value, k), k - 1, -1);
	bound last = hi.side == BOUND_ABOVE ? bound{0, BOUND_ABOVE}
	             : hi.value >= 0        ? bound_sum(bound_product(hi.value, k), k - 1, 1)
	                                    : bound_product(hi.value, k);
	add_span(out, first, last);
}

/*
 * The a with a / k within [lo, hi], k known and not 0.  For k < 0, a / k
 * is -(a / -k), so a / -k lies within [-hi, -lo]; the a found so are
 * those of a / -k, the k of INT64_MIN taken apart: a / INT64_MIN is 1 at
 * INT64_MIN, else 0.
 */
static void
add_dividend_preimage(span_set *out, int64_t lo, int64_t hi, int64_t k)
{
	if (k > 0) {
		add_positive_dividend_preimage(out, bound_of(lo), bound_of(hi), k);
	} else if (k == INT64_MIN) {
		if (lo <= 1 && 1 <= hi)
			add_values(out, INT64_MIN, INT64_MIN);
		if (lo <= 0 && 0 <= hi)
			add_values(out, INT64_MIN + 1, INT64_MAX);
	} else {
		add_positive_dividend_preimage(out, bound_negated(hi), bound_negated(lo), -k);
	}
}

/*
 * The least b in [low, high] where a monotone test turns true; false
 * where it never does.
 */
template <class Test>
static bool
first_where(int64_t low, int64_t high, Test test, int64_t *at)
{
	if (!test(high))
		return false;
	while (low < high) {
		int64_t mid =
		    low + static_cast<int64_t>(
		              (static_cast<uint64_t>(high) - static_cast<uint64_t>(low)) / 2);
		if (test(mid))
			high = mid;
		else
			low = mid + 1;
	}
	*at = low;
	return true;
}

/* The b of [low, high] with q(b) within [lo, hi], q monotone there: one interval. */
template <class Quotient>
static void
add_monotone_preimage(span_set *out, int64_t low, int64_t high, Quotient q, int64_t lo, int64_t hi)
{
	if (low > high)
		return;
	bool rising = q(low) <= q(high);
	int64_t first, past;
	bool has_first = rising ? first_where(
	                              low, high, [&](int64_t b) { return q(b) >= lo; }, &first)
	                        : first_where(
	                              low, high, [&](int64_t b) { return q(b) <= hi; }, &first);
	if (!has_first)
		return;
	bool has_past = rising ? first_where(
	                             low, high, [&](int64_t b) { return q(b) > hi; }, &past)
	                       : first_where(
	                             low, high, [&](int64_t b) { return q(b) < lo; }, &past);
	int64_t last = has_past ? past - 1 : high;
	if (first <= last)
		add_values(out, first, last);
}

/*
 * The b with k / b within [lo, hi]: k / b is monotone in b on either
 * side of 0, so an interval of each sign; never 0, nor -1 where k is
 * INT64_MIN, whose quotient leaves 64 bits.
 */
static void
add_divisor_preimage(span_set *out, int64_t lo, int64_t hi, int64_t k)
{
	auto q = [k](int64_t b) { return k / b; };
	add_monotone_preimage(out, 1, INT64_MAX, q, lo, hi);
	add_monotone_preimage(out, INT64_MIN + 1, k == INT64_MIN ? -2 : -1, q, lo, hi);
	int64_t at_min = k == INT64_MIN ? 1 : 0;
	if (lo <= at_min && at_min <= hi)
		add_values(out, INT64_MIN, INT64_MIN);
}

/*
 * The target of one operand, the other known as k at this input, from the
 * target `want` of their result.  `left` says which operand is sought.
 */
static span_set
operand_preimage(int op, bool left, int64_t k, const span_set *want)
{
	span_set out = {};
	for (int i = 0; i < want->count; i++) {
		int64_t lo = want->s[i].lo, hi = want->s[i].hi;
		switch (op) {
		case S_ADD:
			add_span(&out, bound_sum(bound_of(lo), k, -1),
			         bound_sum(bound_of(hi), k, -1));
			break;
		case S_SUB:
			if (left)
				add_span(&out, bound_sum(bound_of(lo), k, 1),
				         bound_sum(bound_of(hi), k, 1));
			else
				add_span(&out, bound_sum(bound_of(k), hi, -1),
				         bound_sum(bound_of(k), lo, -1));
			break;
		case S_MUL:
			if (k == 0) {
				if (lo <= 0 && 0 <= hi)
					return every_value();
			} else if (k > 0) {
				add_values(&out, ceil_div(lo, k), floor_div(hi, k));
			} else if (k == -1) {
				add_span(&out, bound_negated(hi), bound_negated(lo));
			} else {
				add_values(&out, ceil_div(hi, k), floor_div(lo, k));
			}
			break;
		default:
			if (left) {
				if (k != 0)
					add_dividend_preimage(&out, lo, hi, k);
			} else {
				add_divisor_preimage(&out, lo, hi, k);
			}
		}
	}
	return out;
}

/* Whether the node depends on symbols but not on x: a leaf, one unknown value. */
static bool
is_leaf(const node *n)
{
	return n->symbols != 0 && !n->on_x;
}

/* How many times the leaf `leaf` is met on the way down from `at`. */
static int
uses_of(const node *nodes, int at, int leaf)
{
	const node *n = &nodes[at];
	if (at == leaf)
		return 1;
	if (n->kind != N_OP || !(n->symbols & nodes[leaf].symbols))
		return 0;
	return uses_of(nodes, n->left, leaf) + uses_of(nodes, n->right, leaf);
}

/* A leaf takes the first of the values it may have; a loose leaf is not given one. */
static verdict
solve_leaf(shape_problem *p, int at, const span_set *values)
{
	if (values->count == 0)
		return REFUTED;
	const node *n = &p->nodes[at];
	if (n->kind != N_SYMBOL)
		return UNDECIDED;
	if (p->assigned[n->symbol])
		return holds(values, p->constant[n->symbol]) ? FOUND : UNDECIDED;
	p->assigned[n->symbol] = true;
	p->constant[n->symbol] = first_value(values);
	return FOUND;
}

/*
 * A node that adds, subtracts and multiplies by known values only, as
 * base[i] + sum of coefficient[u][i] * leaf u at each input, in 64 bits
 * (a form that leaves them is not made).
 */
struct linear_form {
	int unknowns;
	int leaf[UNKNOWNS_MAX];
	int64_t base[SEARCH_POINTS];
	int64_t coefficient[UNKNOWNS_MAX][SEARCH_POINTS];
};

static bool
linear_form_of(const node *nodes, int at, int points, linear_form *form)
{
	const node *n = &nodes[at];
	*form = {};
	if (n->symbols == 0) {
		for (int i = 0; i < points; i++)
			form->base[i] = n->value[i];
		return true;
	}
	if (is_leaf(n)) {
		form->unknowns = 1;
		form->leaf[0] = at;
		for (int i = 0; i < points; i++)
			form->coefficient[0][i] = 1;
		return true;
	}
	if (n->op == S_DIV)
		return false;
	linear_form a, b;
	if (!linear_form_of(nodes, n->left, points, &a) ||
	    !linear_form_of(nodes, n->right, points, &b))
		return false;
	bool over = false;
	if (n->op == S_MUL) {
		if (a.unknowns > 0 && b.unknowns > 0)
			return false;
		const linear_form &scaled = a.unknowns > 0 ? a : b;
		const linear_form &by = a.unknowns > 0 ? b : a;
		*form = scaled;
		for (int i = 0; i < points; i++) {
			over |= __builtin_mul_overflow(scaled.base[i], by.base[i], &form->base[i]);
			for (int u = 0; u < form->unknowns; u++)
				over |= __builtin_mul_overflow(scaled.coefficient[u][i], by.base[i],
				                               &form->coefficient[u][i]);
		}
		return !over;
	}
	*form = a;
	bool add = n->op == S_ADD;
	for (int i = 0; i < points; i++)
		over |= add ? __builtin_add_overflow(form->base[i], b.base[i], &form->base[i])
		            : __builtin_sub_overflow(form->base[i], b.base[i], &form->base[i]);
	for (int v = 0; v < b.unknowns; v++) {
		int u = 0;
		while (u < form->unknowns && form->leaf[u] != b.leaf[v])
			u++;
		if (u == form->unknowns) {
			if (u == UNKNOWNS_MAX)
				return false;
			form->leaf[form->unknowns++] = b.leaf[v];
		}
		for (int i = 0; i < points; i++)
			over |= add ? __builtin_add_overflow(form->coefficient[u][i],
			                                     b.coefficient[v][i],
			                                     &form->coefficient[u][i])
			            : __builtin_sub_overflow(form->coefficient[u][i],
			                                     b.coefficient[v][i],
			                                     &form->coefficient[u][i]);
	}
	return !over;
}

/* A 64-bit value into a rational, on any size of long. */
static void
set_big(mpq_t to, int64_t v)
{
	uint64_t m = magnitude(v);
	mpz_import(mpq_numref(to), 1, -1, sizeof m, 0, 0, &m);
	if (v < 0)
		mpz_neg(mpq_numref(to), mpq_numref(to));
	mpz_set_ui(mpq_denref(to), 1);
}

/* The value of v where it fits 64 bits, on any size of long. */
static bool
big_to_int64(const mpz_t v, int64_t *to)
{
	if (mpz_sizeinbase(v, 2) > 64)
		return false;
	uint64_t m = 0;
	size_t words = 0;
	mpz_export(&m, &words, -1, sizeof m, 0, 0, v);
	bool negative = mpz_sgn(v) < 0;
	if (m > (negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1))
		return false;
	*to = negative ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
	return true;
}

/*
 * Solves base + coefficients * unknowns = want at every input, the
 * unknowns of `fixed` given: false where no rational solution exists; else
 * the rank, and each pivot unknown as an integer where the system fixes it
 * to one (*whole false where it fixes one to a fraction).
 */
struct linear_solution {
	int rank;
	bool whole;
	bool fixed[UNKNOWNS_MAX];
	int64_t value[UNKNOWNS_MAX];
};

static bool
solve_linear(const linear_form *form, const int64_t *want, int points, const bool *given,
             const int64_t *given_value, linear_solution *out)
{
	int unknowns = form->unknowns;
	mpq_t m[SEARCH_POINTS][UNKNOWNS_MAX + 1];
	for (int i = 0; i < points; i++)
		for (int u = 0; u <= unknowns; u++)
			mpq_init(m[i][u]);
	mpq_t term;
	mpq_init(term);
	for (int i = 0; i < points; i++) {
		set_big(m[i][unknowns], want[i]);
		set_big(term, form->base[i]);
		mpq_sub(m[i][unknowns], m[i][unknowns], term);
		for (int u = 0; u < unknowns; u++) {
			set_big(m[i][u], form->coefficient[u][i]);
			if (given[u]) {
				set_big(term, given_value[u]);
				mpq_mul(term, term, m[i][u]);
				mpq_sub(m[i][unknowns], m[i][unknowns], term);
				mpq_set_ui(m[i][u], 0, 1);
			}
		}
	}
	int rank = 0, pivot_of[UNKNOWNS_MAX];
	for (int u = 0; u < unknowns && rank < points; u++) {
		int row = rank;
		while (row < points && mpq_sgn(m[row][u]) == 0)
			row++;
		if (row == points)
			continue;
		for (int c = 0; c <= unknowns; c++)
			mpq_swap(m[row][c], m[rank][c]);
		for (int r = 0; r < points; r++) {
			if (r == rank || mpq_sgn(m[r][u]) == 0)
				continue;
			mpq_div(term, m[r][u], m[rank][u]);
			for (int c = 0; c <= unknowns; c++) {
				mpq_t product;
				mpq_init(product);
				mpq_mul(product, term, m[rank][c]);
				mpq_sub(m[r][c], m[r][c], product);
				mpq_clear(product);
			}
		}
		pivot_of[rank++] = u;
	}
	bool consistent = true;
	for (int r = rank; r < points; r++)
		if (mpq_sgn(m[r][unknowns]) != 0)
			consistent = false;
	*out = {};
	out->rank = rank;
	out->whole = true;
	for (int r = 0; consistent && r < rank; r++) {
		int u = pivot_of[r];
		bool alone = true;
		for (int c = 0; c < unknowns; c++)
			if (c != u && mpq_sgn(m[r][c]) != 0)
				alone = false;
		if (!alone)
			continue;
		mpq_div(term, m[r][unknowns], m[r][u]);
		if (mpz_cmp_ui(mpq_denref(term), 1) != 0 ||
		    !big_to_int64(mpq_numref(term), &out->value[u])) {
			out->whole = false;
			continue;
		}
		out->fixed[u] = true;
	}
	mpq_clear(term);
	for (int i = 0; i < points; i++)
		for (int u = 0; u <= unknowns; u++)
			mpq_clear(m[i][u]);
	return consistent;
}

static bool
is_exact(const target *t, int points, int64_t *values)
{
	for (int i = 0; i < points; i++) {
		if (t->at[i].count != 1 || t->at[i].s[0].lo != t->at[i].s[0].hi)
			return false;
		values[i] = static_cast<int64_t>(t->at[i].s[0].lo);
	}
	return true;
}

static bool
spend(shape_problem *p, uint64_t steps)
{
	p->steps += steps;
	if (p->steps > p->max_steps)
		p->out_of_steps = true;
	return !p->out_of_steps;
}

/* Gives the form's leaves the values found; a loose leaf cannot take one. */
static verdict
assign_leaves(shape_problem *p, const linear_form *form, const int64_t *value)
{
	for (int u = 0; u < form->unknowns; u++) {
		const node *leaf = &p->nodes[form->leaf[u]];
		if (leaf->kind != N_SYMBOL)
			return UNDECIDED;
		if (p->assigned[leaf->symbol] && p->constant[leaf->symbol] != value[u])
			return UNDECIDED;
	}
	for (int u = 0; u < form->unknowns; u++) {
		const node *leaf = &p->nodes[form->leaf[u]];
		p->assigned[leaf->symbol] = true;
		p->constant[leaf->symbol] = value[u];
	}
	return FOUND;
}

/*
 * One unknown within intervals: each input bounds it by an interval of its
 * own.  A bound past 64 bits before the division leaves it undecided.
 */
static verdict
solve_form_of_one(shape_problem *p, const linear_form *form, const target *t)
{
	span_set values = every_value();
	for (int i = 0; i < p->points; i++) {
		span_set here = {};
		int64_t c = form->coefficient[0][i], b = form->base[i];
		for (int k = 0; k < t->at[i].count; k++) {
			int64_t lo, hi;
			if (__builtin_sub_overflow(t->at[i].s[k].lo, b, &lo) ||
			    __builtin_sub_overflow(t->at[i].s[k].hi, b, &hi))
				return UNDECIDED;
			if (c == 0) {
				if (lo <= 0 && 0 <= hi)
					here = every_value();
			} else if (c == -1) {
				add_span(&here, bound_negated(hi), bound_negated(lo));
			} else if (c > 0) {
				add_values(&here, ceil_div(lo, c), floor_div(hi, c));
			} else {
				add_values(&here, ceil_div(hi, c), floor_div(lo, c));
			}
		}
		values = intersect(&values, &here);
	}
	if (values.count == 0)
		return REFUTED;
	int64_t v = first_value(&values);
	return assign_leaves(p, form, &v);
}

static verdict
solve_form(shape_problem *p, const linear_form *form, const target *t)
{
	if (form->unknowns == 1)
		return solve_form_of_one(p, form, t);
	int64_t want[SEARCH_POINTS];
	if (!is_exact(t, p->points, want))
		return UNDECIDED;
	bool given[UNKNOWNS_MAX] = {};
	int64_t given_value[UNKNOWNS_MAX] = {};
	linear_solution solution;
	if (!spend(p, 1))
		return UNDECIDED;
	if (!solve_linear(form, want, p->points, given, given_value, &solution))
		return REFUTED;
	if (!solution.whole && solution.rank == form->unknowns)
		return REFUTED;
	if (solution.rank == form->unknowns)
		return assign_leaves(p, form, solution.value);
	/*
	 * Fewer equations than unknowns: the first unknowns the system leaves
	 * free are tried at small values, smallest first, until the rest come
	 * out whole.  Only a find is believed.
	 */
	int free_unknown = 0;
	while (free_unknown < form->unknowns && solution.fixed[free_unknown])
		free_unknown++;
	for (int step = 0; step <= 2 * FREE_RANGE; step++) {
		int64_t v = step % 2 ? (step + 1) / 2 : -(step / 2);
		if (step == 0)
			v = 0;
		given[free_unknown] = true;
		given_value[free_unknown] = v;
		if (!spend(p, 1))
			return UNDECIDED;
		linear_solution rest;
		if (solve_linear(form, want, p->points, given, given_value, &rest) && rest.whole &&
		    rest.rank + 1 == form->unknowns) {
			rest.value[free_unknown] = v;
			return assign_leaves(p, form, rest.value);
		}
	}
	return UNDECIDED;
}

/* The node with itself: a square, a double, 0 or 1, each a target for the one operand. */
static verdict
solve_with_itself(shape_problem *p, const node *n, const target *t)
{
	target below = {};
	for (int i = 0; i < p->points; i++) {
		const span_set &want = t->at[i];
		span_set &got = below.at[i];
		for (int k = 0; k < want.count; k++) {
			int64_t lo = want.s[k].lo, hi = want.s[k].hi;
			switch (n->op) {
			case S_ADD:
				add_values(&got, ceil_div(lo, 2), floor_div(hi, 2));
				break;
			case S_SUB:
				if (lo <= 0 && 0 <= hi)
					got = every_value();
				break;
			case S_MUL: {
				if (hi < 0)
					break;
				int64_t low = lo < 0 ? 0 : lo, least, past;
				if (!first_where(
				        0, ROOT_MAX, [low](int64_t r) { return r * r >= low; },
				        &least))
					break;
				int64_t most =
				    first_where(
				        0, ROOT_MAX, [hi](int64_t r) { return r * r > hi; }, &past)
				        ? past - 1
				        : ROOT_MAX;
				if (least <= most) {
					add_values(&got, least, most);
					add_values(&got, -most, -least);
				}
				break;
			}
			default:
				if (lo <= 1 && 1 <= hi) {
					add_values(&got, INT64_MIN, -1);
					add_values(&got, 1, INT64_MAX);
				}
			}
		}
	}
	return solve_node(p, n->left, &below);
}

/*
 * leaf * rest = want: the leaf divides every output of the product, so it
 * is one of the divisors of their greatest common divisor (0 where they
 * all are 0), each tried, smallest first.
 */
static verdict
solve_by_multiplier(shape_problem *p, int leaf, int rest, const int64_t *want)
{
	uint64_t common = 0;
	for (int i = 0; i < p->points; i++) {
		uint64_t m = magnitude(want[i]);
		while (m != 0) {
			uint64_t r = common % m;
			common = m;
			m = r;
		}
	}
	if (common == 0) {
		target any = {};
		for (int i = 0; i < p->points; i++)
			any.at[i] = every_value();
		verdict v = solve_node(p, rest, &any);
		if (v != FOUND)
			return v;
		span_set zero = {1, {{0, 0}}};
		return solve_leaf(p, leaf, &zero);
	}
	if (common >= uint64_t{FACTOR_LIMIT} * FACTOR_LIMIT)
		return UNDECIDED;
	int64_t divisor[2 * DIVISORS_MAX];
	int count = 0;
	for (uint64_t d = 1; d * d <= common; d++) {
		if (!spend(p, 1))
			return UNDECIDED;
		if (common % d != 0)
			continue;
		if (count + 2 > 2 * DIVISORS_MAX)
			return UNDECIDED;
		divisor[count++] = static_cast<int64_t>(d);
		if (d * d != common)
			divisor[count++] = static_cast<int64_t>(common / d);
	}
	/* Smallest first; each positive before its negative. */
	for (int i = 1; i < count; i++)
		for (int j = i; j > 0 && divisor[j] < divisor[j - 1]; j--) {
			int64_t swap = divisor[j];
			divisor[j] = divisor[j - 1];
			divisor[j - 1] = swap;
		}
	bool undecided = false;
	bool saved_assigned[MAX_SEARCH_LENGTH];
	int64_t saved_constant[MAX_SEARCH_LENGTH];
	for (int i = 0; i < 2 * count; i++) {
		int64_t d = i % 2 ? -divisor[i / 2] : divisor[i / 2];
		if (!spend(p, 1))
			return UNDECIDED;
		target quotient = {};
		for (int k = 0; k < p->points; k++)
			if (!(want[k] == INT64_MIN && d == -1))
				add_values(&quotient.at[k], want[k] / d, want[k] / d);
		for (int k = 0; k < MAX_SEARCH_LENGTH; k++)
			saved_assigned[k] = p->assigned[k], saved_constant[k] = p->constant[k];
		verdict v = solve_node(p, rest, &quotient);
		if (v == FOUND) {
			span_set only = {1, {{d, d}}};
			v = solve_leaf(p, leaf, &only);
			if (v == FOUND)
				return FOUND;
		}
		for (int k = 0; k < MAX_SEARCH_LENGTH; k++)
			p->assigned[k] = saved_assigned[k], p->constant[k] = saved_constant[k];
		undecided = undecided || v == UNDECIDED;
	}
	return undecided ? UNDECIDED : REFUTED;
}

static void
set_int64(mpz_t to, int64_t v)
{
	uint64_t m = magnitude(v);
	mpz_import(to, 1, -1, sizeof m, 0, 0, &m);
	if (v < 0)
		mpz_neg(to, to);
}

/*
 * The divisors b > 0 (sign 1) or b < 0 (sign -1, as |b| with the dividend
 * negated) for which some a puts base + c * a, at every input, among the
 * values that divided by b give want: [first, last], with last INT64_MAX
 * where nothing bounds it from above.  For b > 0 those values are
 * [L b + l, U b + u], with L, l, U, u following from want's sign, so each
 * input bounds a between two lines in b, and every lower line lying
 * beneath every upper one is a bound on b.  RANGE_NONE where no b is
 * left, RANGE_UNKNOWN where an output at the end of 64 bits leaves the
 * lines unmade.
 */
enum { RANGE_NONE, RANGE_FOUND, RANGE_UNKNOWN };

static int
divisor_range(const linear_form *form, const int64_t *want, int points, int sign, int64_t *first,
              int64_t *last)
{
	/* Lower lines (p b + q) / r and upper lines (s b + t) / w of a, r and w > 0. */
	mpz_t line[2 * SEARCH_POINTS][3], alpha, beta, product, low, high;
	int lows = 0, highs = 0;
	int lower_at[SEARCH_POINTS], upper_at[SEARCH_POINTS];
	for (int k = 0; k < 2 * SEARCH_POINTS; k++)
		for (int j = 0; j < 3; j++)
			mpz_init(line[k][j]);
	mpz_inits(alpha, beta, product, low, high, nullptr);
	mpz_set_ui(low, 1);
	set_int64(high, INT64_MAX);
	bool empty = false, unknown = false;
	for (int i = 0; i < points; i++) {
		int64_t y = want[i];
		int64_t L = y >= 1 ? y : y == 0 ? -1 : y - 1, l = y >= 1 ? 0 : 1;
		int64_t U = y >= 1 ? y + 1 : y == 0 ? 1 : y, u = y >= 0 ? -1 : 0;
		if (y == INT64_MAX || y == INT64_MIN) {
			unknown = true;
			break;
		}
		mpz_t base, c;
		mpz_inits(base, c, nullptr);
		set_int64(base, form->base[i]);
		set_int64(c, form->unknowns ? form->coefficient[0][i] : 0);
		if (sign < 0) {
			mpz_neg(base, base);
			mpz_neg(c, c);
		}
		/* L b + l <= base + c a <= U b + u. */
		mpz_t lo_p, lo_q, hi_p, hi_q;
		mpz_inits(lo_p, lo_q, hi_p, hi_q, nullptr);
		set_int64(lo_p, L);
		mpz_set_si(lo_q, static_cast<long>(l));
		mpz_sub(lo_q, lo_q, base);
		set_int64(hi_p, U);
		mpz_set_si(hi_q, static_cast<long>(u));
		mpz_sub(hi_q, hi_q, base);
		int c_sign = mpz_sgn(c);
		if (c_sign == 0) {
			/* lo_p b <= -lo_q and -hi_p b <= hi_q: bounds on b alone. */
			mpz_neg(lo_q, lo_q);
			mpz_neg(hi_p, hi_p);
			for (int side = 0; side < 2 && !empty; side++) {
				mpz_srcptr a = side ? hi_p : lo_p, b = side ? hi_q : lo_q;
				if (mpz_sgn(a) > 0) {
					mpz_fdiv_q(product, b, a);
					if (mpz_cmp(product, high) < 0)
						mpz_set(high, product);
				} else if (mpz_sgn(a) < 0) {
					mpz_cdiv_q(product, b, a);
					if (mpz_cmp(product, low) > 0)
						mpz_set(low, product);
				} else if (mpz_sgn(b) < 0) {
					empty = true;
				}
			}
		} else {
			mpz_abs(c, c);
			int lower = lows++, upper = highs++;
			lower_at[lower] = 2 * i, upper_at[upper] = 2 * i + 1;
			mpz_t *down = line[2 * i], *up = line[2 * i + 1];
			if (c_sign > 0) {
				mpz_set(down[0], lo_p), mpz_set(down[1], lo_q);
				mpz_set(up[0], hi_p), mpz_set(up[1], hi_q);
			} else {
				mpz_neg(down[0], hi_p), mpz_neg(down[1], hi_q);
				mpz_neg(up[0], lo_p), mpz_neg(up[1], lo_q);
			}
			mpz_set(down[2], c), mpz_set(up[2], c);
		}
		mpz_clears(base, c, lo_p, lo_q, hi_p, hi_q, nullptr);
	}
	/* (p b + q) / r <= (s b + t) / w: (p w - s r) b <= t r - q w. */
	for (int j = 0; j < lows && !empty && !unknown; j++)
		for (int k = 0; k < highs && !empty; k++) {
			mpz_t *down = line[lower_at[j]], *up = line[upper_at[k]];
			mpz_mul(alpha, down[0], up[2]);
			mpz_mul(product, up[0], down[2]);
			mpz_sub(alpha, alpha, product);
			mpz_mul(beta, up[1], down[2]);
			mpz_mul(product, down[1], up[2]);
			mpz_sub(beta, beta, product);
			if (mpz_sgn(alpha) > 0) {
				mpz_fdiv_q(product, beta, alpha);
				if (mpz_cmp(product, high) < 0)
					mpz_set(high, product);
			} else if (mpz_sgn(alpha) < 0) {
				mpz_cdiv_q(product, beta, alpha);
				if (mpz_cmp(product, low) > 0)
					mpz_set(low, product);
			} else if (mpz_sgn(beta) < 0) {
				empty = true;
			}
		}
	empty = empty || mpz_cmp(low, high) > 0;
	if (!empty && !unknown) {
		big_to_int64(low, first);
		big_to_int64(high, last);
	}
	for (int k = 0; k < 2 * SEARCH_POINTS; k++)
		for (int j = 0; j < 3; j++)
			mpz_clear(line[k][j]);
	mpz_clears(alpha, beta, product, low, high, nullptr);
	return unknown ? RANGE_UNKNOWN : empty ? RANGE_NONE : RANGE_FOUND;
}

/*
 * rest / leaf = want.  Where rest is linear in one unknown, divisor_range
 * bounds the leaf, and every divisor within the bounds is tried, smallest
 * first; where the bounds are wide or missing, or rest is anything else,
 * the first DIVISOR_SEARCH are tried (DIVISOR_TRIES without a line to
 * bound them) for a find only.  A divisor of INT64_MIN gives 0, or 1 to
 * INT64_MIN, so outputs all 0 or 1 leave it possible.
 */
static verdict
solve_by_divisor(shape_problem *p, int leaf, int rest, const int64_t *want)
{
	linear_form form;
	int64_t first[2] = {1, 1}, last[2] = {DIVISOR_TRIES, DIVISOR_TRIES};
	bool has[2] = {true, true}, proving = false;
	if (linear_form_of(p->nodes, rest, p->points, &form) && form.unknowns <= 1) {
		proving = true;
		for (int side = 0; side < 2; side++) {
			if (!spend(p, 1))
				return UNDECIDED;
			int range = divisor_range(&form, want, p->points, side ? -1 : 1,
			                          &first[side], &last[side]);
			has[side] = range != RANGE_NONE;
			if (range == RANGE_UNKNOWN) {
				proving = false;
				first[side] = 1;
			}
			if (has[side] && last[side] - first[side] >= DIVISOR_SEARCH) {
				proving = false;
				last[side] = first[side] + DIVISOR_SEARCH - 1;
			}
		}
	}
	bool maybe_min = true;
	for (int i = 0; i < p->points; i++)
		maybe_min = maybe_min && (want[i] == 0 || want[i] == 1);
	bool undecided = maybe_min;
	bool saved_assigned[MAX_SEARCH_LENGTH];
	int64_t saved_constant[MAX_SEARCH_LENGTH];
	int64_t from = has[0] && has[1] ? std::min(first[0], first[1])
	               : has[0]         ? first[0]
	                                : first[1];
	int64_t to = has[0] && has[1] ? std::max(last[0], last[1]) : has[0] ? last[0] : last[1];
	for (int64_t m = from; (has[0] || has[1]) && m <= to; m++)
		for (int side = 0; side < 2; side++) {
			if (!has[side] || m < first[side] || m > last[side])
				continue;
			int64_t d = side ? -m : m;
			if (!spend(p, 1))
				return UNDECIDED;
			target dividend = {};
			for (int k = 0; k < p->points; k++)
				add_dividend_preimage(&dividend.at[k], want[k], want[k], d);
			for (int k = 0; k < MAX_SEARCH_LENGTH; k++)
				saved_assigned[k] = p->assigned[k],
				saved_constant[k] = p->constant[k];
			verdict v = solve_node(p, rest, &dividend);
			if (v == FOUND) {
				span_set only = {1, {{d, d}}};
				v = solve_leaf(p, leaf, &only);
				if (v == FOUND)
					return FOUND;
			}
			for (int k = 0; k < MAX_SEARCH_LENGTH; k++)
				p->assigned[k] = saved_assigned[k],
				p->constant[k] = saved_constant[k];
			undecided = undecided || v == UNDECIDED;
		}
	return proving && !undecided ? REFUTED : UNDECIDED;
}

static verdict solve_both_directly(shape_problem *p, int at, const target *t);

/* A node of the tree at `at` that divides a known value by a NUM's symbol met only there; -1 if
 * none. */
static int
known_divided_by_leaf(const node *nodes, int root, int at)
{
	const node *n = &nodes[at];
	if (n->kind != N_OP || !n->on_x || n->symbols == 0)
		return -1;
	if (n->op == S_DIV && nodes[n->left].symbols == 0 && nodes[n->right].kind == N_SYMBOL &&
	    uses_of(nodes, root, n->right) == 1)
		return at;
	int found = known_divided_by_leaf(nodes, root, n->left);
	return found >= 0 ? found : known_divided_by_leaf(nodes, root, n->right);
}

/*
 * The nodes with the quotient node `at` known as `quotient`, and what
 * depended on it alone worked out; false where that fails a run.
 */
static bool
with_quotient_known(const shape_problem *p, int at, const int64_t *quotient, node *nodes)
{
	for (int k = 0; k < p->node_count; k++)
		nodes[k] = p->nodes[k];
	nodes[at].kind = N_KNOWN;
	nodes[at].symbols = 0;
	for (int i = 0; i < p->points; i++)
		nodes[at].value[i] = quotient[i];
	for (int k = at + 1; k < p->node_count; k++) {
		node &n = nodes[k];
		if (n.kind != N_OP)
			continue;
		const node &l = nodes[n.left], &r = nodes[n.right];
		n.symbols = l.symbols | r.symbols;
		if (n.symbols != 0)
			continue;
		n.kind = N_KNOWN;
		for (int i = 0; i < p->points; i++)
			if (!operate(n.op, l.value[i], r.value[i], &n.value[i]))
				return false;
	}
	return true;
}

/*
 * K / leaf, K known: as the leaf goes from 1 up, the quotients at every
 * input change only at a few hundred divisors or so for values of
 * thousands, and never past the largest |K|.  Each run of divisors with
 * the same quotients, and its negative, is one known value for the rest
 * of the node to be solved with; the run's first divisor is the leaf's
 * value, so the first solved is the smallest.
 */
static verdict
solve_by_quotients(shape_problem *p, int at, int division, const target *t)
{
	const node *original = p->nodes, *d = &p->nodes[division];
	const int64_t *k = p->nodes[d->left].value;
	int leaf_symbol = p->nodes[d->right].symbol;
	bool undecided = false, has_min = false;
	for (int i = 0; i < p->points; i++)
		has_min = has_min || k[i] == INT64_MIN;
	node nodes[NODES_MAX];
	int runs = 0;
	for (uint64_t c = 1; c != 0;) {
		uint64_t last = INT64_MAX;
		for (int i = 0; i < p->points; i++) {
			uint64_t m = magnitude(k[i]), q = m / c;
			if (q != 0 && m / q < last)
				last = m / q;
		}
		if (++runs > QUOTIENT_RUNS_MAX || !spend(p, 1))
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
			if (!runs_here || !with_quotient_known(p, division, quotient, nodes))
				continue;
			shape_problem q = *p;
			q.nodes = nodes;
			verdict v = solve_node(&q, at, t);
			p->steps = q.steps;
			p->out_of_steps = q.out_of_steps;
			if (v == FOUND) {
				*p = q;
				p->nodes = original;
				p->assigned[leaf_symbol] = true;
				p->constant[leaf_symbol] = divisor;
				return FOUND;
			}
			undecided = undecided || v == UNDECIDED;
		}
		c = last >= static_cast<uint64_t>(INT64_MAX) ? 0 : last + 1;
	}
	/* INT64_MIN as the divisor gives 0 but where K is INT64_MIN, already tried but there. */
	return undecided || has_min ? UNDECIDED : REFUTED;
}

/* Both operands depend on symbols. */
static verdict
solve_both(shape_problem *p, int at, const target *t)
{
	verdict v = solve_both_directly(p, at, t);
	if (v != UNDECIDED)
		return v;
	int division = known_divided_by_leaf(p->nodes, at, at);
	return division < 0 ? UNDECIDED : solve_by_quotients(p, at, division, t);
}

/* Both operands depend on symbols: as a whole, or by a leaf beside them. */
static verdict
solve_both_directly(shape_problem *p, int at, const target *t)
{
	const node *n = &p->nodes[at];
	linear_form form;
	if (linear_form_of(p->nodes, at, p->points, &form))
		return solve_form(p, &form, t);
	if (n->left == n->right)
		return solve_with_itself(p, n, t);
	int64_t want[SEARCH_POINTS];
	if (!is_exact(t, p->points, want))
		return UNDECIDED;
	const node *left = &p->nodes[n->left], *right = &p->nodes[n->right];
	bool right_alone = right->kind == N_SYMBOL && uses_of(p->nodes, at, n->right) == 1;
	bool left_alone = left->kind == N_SYMBOL && uses_of(p->nodes, at, n->left) == 1;
	if (n->op == S_MUL && right_alone)
		return solve_by_multiplier(p, n->right, n->left, want);
	if (n->op == S_MUL && left_alone)
		return solve_by_multiplier(p, n->left, n->right, want);
	if (n->op == S_DIV && right_alone)
		return solve_by_divisor(p, n->right, n->left, want);
	return UNDECIDED;
}

verdict
solve_node(shape_problem *p, int at, const target *t)
{
	const node *n = &p->nodes[at];
	for (int i = 0; i < p->points; i++)
		if (t->at[i].count == 0)
			return REFUTED;
	if (n->symbols == 0) {
		for (int i = 0; i < p->points; i++)
			if (!holds(&t->at[i], n->value[i]))
				return REFUTED;
		return FOUND;
	}
	if (is_leaf(n)) {
		span_set values = every_value();
		for (int i = 0; i < p->points; i++)
			values = intersect(&values, &t->at[i]);
		return solve_leaf(p, at, &values);
	}
	const node *left = &p->nodes[n->left], *right = &p->nodes[n->right];
	if (left->symbols != 0 && right->symbols != 0)
		return solve_both(p, at, t);
	bool seek_left = left->symbols != 0;
	const node *known = seek_left ? right : left;
	target below = {};
	for (int i = 0; i < p->points; i++) {
		/* A known divisor of 0 fails the run at this input, whatever the constants. */
		below.at[i] = operand_preimage(n->op, seek_left, known->value[i], &t->at[i]);
		if (below.at[i].count == 0)
			return REFUTED;
	}
	return solve_node(p, seek_left ? n->left : n->right, &below);
}
