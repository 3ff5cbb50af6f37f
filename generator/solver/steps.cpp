/*
 * The exact steps: what intervals cannot see, as narrowing.  Each step
 * looks at one node and the nodes beneath it, and only ever shrinks their
 * sets; the loop alone draws conclusions from them.  Which step a node
 * gets follows from one table, keyed by the node's operator and by which
 * of its operands hold symbols.
 *
 * A polynomial: a node that adds, subtracts and multiplies is a sum of
 * monomials in its leaves times known coefficients, the leaves already
 * known put in.  Where its value is known at every input, the system
 * those values make is solved over the rationals, each monomial an
 * unknown: no solution, or one fixed to a fraction, empties the node;
 * each leaf (or square of one) the system fixes is narrowed to its value.
 * Intervals take such a sum apart one unknown at a time and need many
 * splits to meet its solution; the system meets it at once.  Beside it:
 * a sum in one combination of leaves, narrowed as one value; the
 * divisors of a known value that every term holds as a factor; and, for
 * what divides, the bands of bands.cpp.
 *
 * To add a step: write it as a narrowing that keeps every value some run
 * can give, add its row to the table, and show it sound in the suite's
 * random shapes, which are never refuted, and the outside check's.
 */
#include "box.hpp"
#include "linear.hpp"
#include "narrow.hpp"

#include <numeric>

/* The leaf's set narrowed to the values whose square is v. */
static void
narrow_to_root(narrowing *s, int leaf, int64_t v)
{
	s->step = BY_POLYNOMIAL;
	uint64_t r = v < 0 ? 0 : narrow<64>::square_root(static_cast<uint64_t>(v));
	if (v < 0 || r * r != static_cast<uint64_t>(v)) {
		empty_node(s, leaf);
		return;
	}
	int64_t root = static_cast<int64_t>(r);
	gathered g;
	gather(&g, -root, -root);
	gather(&g, root, root);
	value_set roots = set_of(&g);
	for (int i = 0; i < s->p->points; i++)
		s->at[leaf][i] = intersect(&s->at[leaf][i], &roots);
	note_if_empty(s, leaf);
}

/*
 * base + c u = want at every input, for one leaf u: u is (want - base) / c
 * wherever c is not 0, and base is want wherever it is.
 */
static void
narrow_line(narrowing *s, const poly_form *form, const int64_t *want)
{
	s->step = BY_POLYNOMIAL;
	int leaf = form->term[0].leaf[0];
	bool fixed = false;
	int64_t u = 0;
	for (int i = 0; i < s->p->points; i++) {
		int64_t c = form->coefficient[0][i], rest;
		if (__builtin_sub_overflow(want[i], form->base[i], &rest)) {
			/* Past 64 bits here, where the intervals take it. */
			continue;
		}
		if (c == 0) {
			if (rest != 0) {
				empty_node(s, leaf);
				return;
			}
			continue;
		}
		if ((c == -1 && rest == INT64_MIN) || rest % c != 0 || (fixed && rest / c != u)) {
			empty_node(s, leaf);
			return;
		}
		u = rest / c;
		fixed = true;
	}
	if (fixed)
		narrow_to(s, leaf, u);
}

/* A hull that may not be known: a value past 64 bits on the way leaves it unbounded. */
struct bound {
	bool bounded;
	int64_t lo, hi;
};

/* k times [lo, hi], unbounded where it leaves 64 bits. */
static bound
scaled(int64_t k, int64_t lo, int64_t hi)
{
	int64_t a, b;
	if (__builtin_mul_overflow(k, lo, &a) || __builtin_mul_overflow(k, hi, &b))
		return {false, 0, 0};
	return a <= b ? bound{true, a, b} : bound{true, b, a};
}

static bound
sum(bound a, bound b)
{
	int64_t lo, hi;
	if (!a.bounded || !b.bounded || __builtin_add_overflow(a.lo, b.lo, &lo) ||
	    __builtin_add_overflow(a.hi, b.hi, &hi))
		return {false, 0, 0};
	return {true, lo, hi};
}

static bound
hull(const value_set *v)
{
	return {true, v->part[0].lo, v->part[v->count - 1].hi};
}

/*
 * A sum of leaves whose coefficients are k_u times the same v at every
 * input: the node is base + v L for the one value L = sum of k_u leaf u.
 * Intervals see each input apart, and each leaf beside the others; L ties
 * them: every input bounds L, and L bounds every input and every leaf.
 * Where a hull would leave 64 bits, it bounds nothing.
 */
static void
narrow_group(narrowing *s, int at, const poly_form *form)
{
	s->step = BY_GROUP;
	using N = narrow<64>;
	int points = s->p->points, terms = form->unknowns;
	for (int u = 0; u < terms; u++)
		if (form->term[u].degree != 1)
			return;
	const int64_t *v = form->coefficient[0];
	int64_t k[UNKNOWNS_MAX];
	int first = 0;
	while (first < points && v[first] == 0)
		first++;
	if (first == points)
		return;
	for (int u = 0; u < terms; u++) {
		const int64_t *c = form->coefficient[u];
		if ((c[first] == INT64_MIN && v[first] == -1) || c[first] % v[first] != 0)
			return;
		k[u] = c[first] / v[first];
		for (int i = 0; i < points; i++) {
			int64_t product;
			if (__builtin_mul_overflow(k[u], v[i], &product) || product != c[i])
				return;
		}
	}
	/* k_w times the hull of leaf w's set. */
	auto term_hull = [&](int w) {
		const value_set *leaf = &s->at[form->term[w].leaf[0]][0];
		return scaled(k[w], leaf->part[0].lo, leaf->part[leaf->count - 1].hi);
	};
	bound l = {false, 0, 0}, leaves = {true, 0, 0};
	for (int u = 0; u < terms; u++)
		leaves = sum(leaves, term_hull(u));
	if (leaves.bounded)
		l = leaves;
	for (int i = 0; i < points; i++) {
		bound node = hull(&s->at[at][i]);
		int64_t lo, hi;
		if (v[i] == 0 || __builtin_sub_overflow(node.lo, form->base[i], &lo) ||
		    __builtin_sub_overflow(node.hi, form->base[i], &hi))
			continue;
		/* v L within [lo, hi]: L within lo / v and hi / v, rounded inward. */
		int64_t a, b;
		if (v[i] > 0) {
			N::div_ceil(lo, v[i], &a);
			N::div_floor(hi, v[i], &b);
		} else {
			N::div_ceil(hi, v[i], &a);
			N::div_floor(lo, v[i], &b);
		}
		if (!l.bounded)
			l = {true, a, b};
		l.lo = a > l.lo ? a : l.lo;
		l.hi = b < l.hi ? b : l.hi;
	}
	if (!l.bounded)
		return;
	if (l.lo > l.hi) {
		empty_node(s, at);
		return;
	}
	value_set ls = set_between(l.lo, l.hi);
	for (int i = 0; i < points; i++) {
		value_set vi = set_between(v[i], v[i]),
		          bi = set_between(form->base[i], form->base[i]);
		value_set made = N::forward_sets(S_MUL, &ls, &vi);
		made = N::forward_sets(S_ADD, &made, &bi);
		s->at[at][i] = intersect(&s->at[at][i], &made);
	}
	note_if_empty(s, at);
	for (int u = 0; u < terms; u++) {
		bound rest = {true, 0, 0};
		for (int w = 0; w < terms; w++)
			if (w != u)
				rest = sum(rest, term_hull(w));
		int64_t lo, hi;
		if (!rest.bounded || __builtin_sub_overflow(l.lo, rest.hi, &lo) ||
		    __builtin_sub_overflow(l.hi, rest.lo, &hi))
			continue;
		int leaf = form->term[u].leaf[0];
		value_set want = set_between(lo, hi), ku = set_between(k[u], k[u]);
		value_set kept = N::backward_sets(S_MUL, 0, &s->at[leaf][0], &ku, &want);
		for (int i = 0; i < points; i++)
			s->at[leaf][i] = kept;
		note_if_empty(s, leaf);
	}
}

/* Whether node `at` is, at every input, a multiple of the leaf `leaf` as an integer. */
static bool
has_factor(const node *nodes, int at, int leaf, int points)
{
	const node *n = &nodes[at];
	if (at == leaf)
		return true;
	if (n->kind == N_KNOWN) {
		for (int i = 0; i < points; i++)
			if (n->value[i] != 0)
				return false;
		return true;
	}
	if (n->kind != N_OP)
		return false;
	switch (n->op) {
	case S_MUL:
		return has_factor(nodes, n->left, leaf, points) ||
		       has_factor(nodes, n->right, leaf, points);
	case S_ADD:
	case S_SUB:
		return has_factor(nodes, n->left, leaf, points) &&
		       has_factor(nodes, n->right, leaf, points);
	default:
		return false;
	}
}

/*
 * The first divisor of m at or past `from` toward `to` (by `step`, 1 or
 * -1), walked SHAVE_TRIES at most, or `to` past them: from above, the
 * walk goes by cofactors, which are small where the divisor is large.
 */
static uint64_t
divisor_from(uint64_t m, uint64_t from, uint64_t to, int step)
{
	if (step > 0) {
		for (int tries = 0; tries < SHAVE_TRIES && from <= to; tries++, from++)
			if (m % from == 0)
				return from;
		return from > to ? to + 1 : from;
	}
	/* The largest divisor <= from is m over the least cofactor >= m / from. */
	uint64_t cofactor = m / from + (m % from != 0);
	for (int tries = 0; tries < SHAVE_TRIES; tries++, cofactor++) {
		if (m / cofactor < to)
			return to - 1;
		if (m % cofactor == 0)
			return m / cofactor;
	}
	return from;
}

/*
 * Node `at`, known at every input, a multiple of a leaf at each: the leaf
 * divides the greatest common divisor of the values, and each interval of
 * its set is shaved to divisors at both ends.
 */
static void
narrow_divisors(narrowing *s, int at, const int64_t *want)
{
	s->step = BY_DIVISORS;
	shape_problem *p = s->p;
	uint64_t common = 0;
	for (int i = 0; i < p->points; i++)
		common = std::gcd(common, magnitude(want[i]));
	if (common == 0)
		return;
	for (int leaf = 0; leaf < at; leaf++) {
		if (!s->needed[leaf] || p->nodes[leaf].on_x || p->nodes[leaf].symbols == 0 ||
		    is_single(&s->at[leaf][0]) || !has_factor(p->nodes, at, leaf, p->points))
			continue;
		gathered g;
		const value_set *v = &s->at[leaf][0];
		for (int k = 0; k < v->count; k++) {
			interval part = v->part[k];
			/* Each sign apart, by magnitude: [m1, m2]. */
			for (int side = 0; side < 2; side++) {
				int64_t lo = side ? (part.lo > 1 ? part.lo : 1) : part.lo;
				int64_t hi = side ? part.hi : (part.hi < -1 ? part.hi : -1);
				if (lo > hi)
					continue;
				uint64_t m1 = side ? magnitude(lo) : magnitude(hi);
				uint64_t m2 = side ? magnitude(hi) : magnitude(lo);
				m2 = m2 < common ? m2 : common;
				if (m1 > m2)
					continue;
				uint64_t low = divisor_from(common, m1, m2, 1);
				uint64_t high = low > m2 ? low : divisor_from(common, m2, low, -1);
				if (low > high)
					continue;
				if (side)
					gather(&g, static_cast<int64_t>(low),
					       static_cast<int64_t>(high));
				else
					gather(&g, static_cast<int64_t>(0 - high),
					       static_cast<int64_t>(0 - low));
			}
		}
		value_set kept = set_of(&g);
		for (int i = 0; i < p->points; i++)
			s->at[leaf][i] = kept;
		note_if_empty(s, leaf);
	}
}

bool
none_empty(const narrowing *s, int at)
{
	for (int n = 0; n <= at; n++)
		if (s->needed[n])
			for (int i = 0; i < s->p->points; i++)
				if (s->at[n][i].count == 0)
					return false;
	return true;
}

static_assert(PROBLEM_NODES <= 64, "a node's bit in a mask of the known leaves");

uint64_t
known_leaves(const narrowing *s, int at, bool *known, int64_t *value)
{
	uint64_t mask = 0;
	for (int n = 0; n < at; n++)
		if (s->needed[n] && s->p->nodes[n].symbols != 0 && !s->p->nodes[n].on_x &&
		    is_single(&s->at[n][0])) {
			known[n] = true;
			value[n] = s->at[n][0].part[0].lo;
			mask |= uint64_t{1} << n;
		}
	return mask;
}

/*
 * Node `at` as a polynomial in its leaves: a sum in one combination of
 * them narrowed as one value; where the node's value is known at every
 * input, its system in its monomials solved.
 */
static void
narrow_polynomial(narrowing *s, int at)
{
	shape_problem *p = s->p;
	bool known[PROBLEM_NODES] = {};
	int64_t value[PROBLEM_NODES];
	uint64_t known_mask = known_leaves(s, at, known, value);
	bool exact = true;
	int64_t want[SEARCH_POINTS];
	for (int i = 0; i < p->points; i++) {
		exact = exact && is_single(&s->at[at][i]);
		want[i] = s->at[at][i].part[0].lo;
	}
	if (exact && (!s->step_ran[at] || s->step_known[at] != known_mask))
		narrow_divisors(s, at, want);
	if (!none_empty(s, at))
		return;
	poly_form form;
	if (!poly_form_of(p->nodes, at, p->points, known, value, &form)) {
		narrow_band(s, at);
		s->step_ran[at] = exact;
		s->step_known[at] = known_mask;
		return;
	}
	if (form.unknowns == 0) {
		s->step = BY_POLYNOMIAL;
		for (int i = 0; i < p->points; i++)
			if (!holds(&s->at[at][i], form.base[i]))
				empty_node(s, at);
		return;
	}
	narrow_group(s, at, &form);
	if (!exact || !none_empty(s, at))
		return;
	/* Solved again only where a leaf has become known since; the outputs stay as they were. */
	if (s->step_ran[at] && s->step_known[at] == known_mask)
		return;
	s->step_ran[at] = true;
	s->step_known[at] = known_mask;
	if (form.unknowns == 1 && form.term[0].degree == 1) {
		narrow_line(s, &form, want);
		return;
	}
	if (!spend(p, 1))
		return;
	s->step = BY_POLYNOMIAL;
	linear_solution solution;
	if (!solve_linear(&form, want, p->points, &solution)) {
		empty_node(s, at);
		return;
	}
	for (int u = 0; u < form.unknowns; u++) {
		const monomial &t = form.term[u];
		if (!solution.fixed[u])
			continue;
		if (t.degree == 1)
			narrow_to(s, t.leaf[0], solution.value[u]);
		else if (t.degree == 2 && t.leaf[0] == t.leaf[1])
			narrow_to_root(s, t.leaf[0], solution.value[u]);
	}
}

/* Which operands a row is for: any, only one that holds symbols, only one that does not. */
enum operand_rule : uint8_t { ANY, SYMBOLS, KNOWN };

struct step_row {
	uint8_t op;
	operand_rule left, right;
	exact_step step;
};

static const step_row steps[] = {
    {S_ADD, ANY, ANY, narrow_polynomial},
    {S_SUB, ANY, ANY, narrow_polynomial},
    {S_MUL, ANY, ANY, narrow_polynomial},
    {S_DIV, ANY, ANY, narrow_band},
};

static bool
meets(operand_rule rule, const node *operand)
{
	return rule == ANY || (rule == SYMBOLS) == (operand->symbols != 0);
}

exact_step
step_for(const narrowing *s, int at)
{
	const node *d = &s->p->nodes[at];
	for (const step_row &row : steps)
		if (row.op == d->op && meets(row.left, &s->p->nodes[d->left]) &&
		    meets(row.right, &s->p->nodes[d->right]))
			return row.step;
	return nullptr;
}
