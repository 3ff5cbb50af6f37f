/*
 * Nodes that add, subtract and multiply with one leaf a used more than
 * once, (x + a) * (x + a) and the like: at each input the node is a
 * polynomial in a of degree 3 at most, so an exact output leaves at most
 * two values of a where the polynomial is of degree 2 or less.  Beside a
 * leaf b that is added or subtracted, the differences between the inputs
 * drop b and lower the degree by one: (x + a)^2 + b leaves a linear
 * equation in a.  Each value of a so found is tried as known.  Larger
 * degrees, and coefficients past 64 bits, are left undecided.
 *
 * A product whose one factor is linear in a leaf divides each output,
 * so the leaf comes from the output's divisors.
 *
 * The file reads top to bottom: forms, roots, the three solvers.
 */
#include "linear.hpp"
#include "solver.hpp"
#include "spans.hpp"

enum { DEGREE_MAX = 3 };

/* coefficient[i][d] of a^d at input i. */
struct polynomial {
	int degree;
	int64_t coefficient[SEARCH_POINTS][DEGREE_MAX + 1];
};

/* The node as a polynomial in the leaf `leaf`; false where it is none, or leaves 64 bits. */
static bool
polynomial_of(const node *nodes, int at, int leaf, int points, polynomial *out)
{
	const node *n = &nodes[at];
	*out = {};
	if (n->symbols == 0) {
		for (int i = 0; i < points; i++)
			out->coefficient[i][0] = n->value[i];
		return true;
	}
	if (at == leaf) {
		out->degree = 1;
		for (int i = 0; i < points; i++)
			out->coefficient[i][1] = 1;
		return true;
	}
	if (n->kind != N_OP || n->op == S_DIV || !n->on_x)
		return false;
	polynomial a, b;
	if (!polynomial_of(nodes, n->left, leaf, points, &a) ||
	    !polynomial_of(nodes, n->right, leaf, points, &b))
		return false;
	bool over = false;
	if (n->op == S_MUL) {
		out->degree = a.degree + b.degree;
		if (out->degree > DEGREE_MAX)
			return false;
		for (int i = 0; i < points; i++)
			for (int j = 0; j <= a.degree; j++)
				for (int k = 0; k <= b.degree; k++) {
					int64_t term;
					over |= __builtin_mul_overflow(a.coefficient[i][j],
					                               b.coefficient[i][k], &term);
					over |=
					    __builtin_add_overflow(out->coefficient[i][j + k], term,
					                           &out->coefficient[i][j + k]);
				}
		return !over;
	}
	out->degree = a.degree > b.degree ? a.degree : b.degree;
	for (int i = 0; i < points; i++)
		for (int d = 0; d <= out->degree; d++)
			over |=
			    n->op == S_ADD
			        ? __builtin_add_overflow(a.coefficient[i][d], b.coefficient[i][d],
			                                 &out->coefficient[i][d])
			        : __builtin_sub_overflow(a.coefficient[i][d], b.coefficient[i][d],
			                                 &out->coefficient[i][d]);
	return !over;
}

/* The integers a with c[0] + c[1] a + c[2] a^2 = 0, c not all 0: at most two, into roots. */
static bool
integer_roots(const int64_t *c, int64_t *roots, int *count)
{
	*count = 0;
	if (c[2] == 0) {
		if (c[1] == 0)
			return c[0] == 0 ? false : true;
		if (c[0] % c[1] == 0 && !(c[0] == INT64_MIN && c[1] == -1))
			roots[(*count)++] = -(c[0] / c[1]);
		return true;
	}
	/* a = (-c1 +- sqrt(c1^2 - 4 c2 c0)) / (2 c2), in GMP's integers. */
	mpz_t c0, c1, c2, disc, term, root;
	mpz_inits(c0, c1, c2, disc, term, root, nullptr);
	set_int64(c0, c[0]);
	set_int64(c1, c[1]);
	set_int64(c2, c[2]);
	mpz_mul(disc, c1, c1);
	mpz_mul(term, c2, c0);
	mpz_mul_ui(term, term, 4);
	mpz_sub(disc, disc, term);
	if (mpz_sgn(disc) >= 0 && mpz_perfect_square_p(disc)) {
		mpz_sqrt(root, disc);
		for (int sign = 1; sign >= -1; sign -= 2) {
			mpz_neg(term, c1);
			if (sign > 0)
				mpz_add(term, term, root);
			else
				mpz_sub(term, term, root);
			mpz_mul_ui(disc, c2, 2);
			int64_t value;
			if (mpz_divisible_p(term, disc)) {
				mpz_divexact(term, term, disc);
				if (big_to_int64(term, &value) &&
				    (*count == 0 || roots[0] != value))
					roots[(*count)++] = value;
			}
		}
	}
	mpz_clears(c0, c1, c2, disc, term, root, nullptr);
	return true;
}

/*
 * The first input's equation that is not 0 = 0 gives the values a can
 * have; each is tried as known.  False where every equation is 0 = 0 or
 * one is of degree 3.
 */
static bool
try_roots(shape_problem *p, int at, const target *t, int leaf, const int64_t (*equation)[3],
          int equations, verdict *v)
{
	for (int i = 0; i < equations; i++) {
		int64_t roots[2];
		int count;
		if (!integer_roots(equation[i], roots, &count))
			continue;
		bool undecided = false;
		for (int r = 0; r < count; r++) {
			if (!spend(p, 1)) {
				*v = UNDECIDED;
				return true;
			}
			verdict here = solve_with_leaf(p, at, t, leaf, roots[r]);
			if (here == FOUND) {
				*v = FOUND;
				return true;
			}
			undecided = undecided || here == UNDECIDED;
		}
		*v = undecided ? UNDECIDED : REFUTED;
		return true;
	}
	return false;
}

/* The one leaf that node `at` depends on, if it has one, else -1. */
static int
only_leaf(const node *nodes, int count, int at)
{
	int found = -1;
	for (int k = 0; k <= at && k < count; k++)
		if (nodes[k].kind == N_SYMBOL && (nodes[at].symbols & nodes[k].symbols)) {
			if (found >= 0)
				return -1;
			found = k;
		}
	return found;
}

verdict
solve_polynomial(shape_problem *p, int at, const target *t)
{
	int64_t want[SEARCH_POINTS];
	int leaf = only_leaf(p->nodes, p->node_count, at);
	polynomial form;
	if (leaf < 0 || !is_exact_target(t, p->points, want) ||
	    !polynomial_of(p->nodes, at, leaf, p->points, &form))
		return UNDECIDED;
	int64_t equation[SEARCH_POINTS][3] = {};
	for (int i = 0; i < p->points; i++) {
		if (form.coefficient[i][3] != 0)
			return UNDECIDED;
		for (int d = 0; d < 3; d++)
			equation[i][d] = form.coefficient[i][d];
		if (__builtin_sub_overflow(equation[i][0], want[i], &equation[i][0]))
			return UNDECIDED;
	}
	verdict v;
	return try_roots(p, at, t, leaf, equation, p->points, &v) ? v : UNDECIDED;
}

verdict
solve_by_differences(shape_problem *p, int at, const target *t)
{
	const node *n = &p->nodes[at];
	int64_t want[SEARCH_POINTS];
	if ((n->op != S_ADD && n->op != S_SUB) || !is_exact_target(t, p->points, want))
		return UNDECIDED;
	const node *left = &p->nodes[n->left], *right = &p->nodes[n->right];
	int alone = right->kind == N_SYMBOL && uses_of(p->nodes, at, n->right) == 1 ? n->right
	            : left->kind == N_SYMBOL && uses_of(p->nodes, at, n->left) == 1 ? n->left
	                                                                            : -1;
	if (alone < 0)
		return UNDECIDED;
	int rest = alone == n->right ? n->left : n->right;
	int leaf = only_leaf(p->nodes, p->node_count, rest);
	polynomial form;
	if (leaf < 0 || !polynomial_of(p->nodes, rest, leaf, p->points, &form))
		return UNDECIDED;
	/* rest[i] - rest[0] = +-(want[i] - want[0]), b gone; rest's sign flips where it is
	 * subtracted. */
	int64_t sign = n->op == S_SUB && alone == n->left ? -1 : 1;
	int64_t equation[SEARCH_POINTS][3] = {};
	for (int i = 1; i < p->points; i++) {
		int64_t step, wanted;
		for (int d = 0; d <= DEGREE_MAX; d++) {
			if (__builtin_sub_overflow(form.coefficient[i][d], form.coefficient[0][d],
			                           &step))
				return UNDECIDED;
			if (d == DEGREE_MAX ? step != 0 : false)
				return UNDECIDED;
			if (d < 3)
				equation[i - 1][d] = step;
		}
		if (__builtin_sub_overflow(want[i], want[0], &wanted) ||
		    __builtin_mul_overflow(wanted, sign, &wanted) ||
		    __builtin_sub_overflow(equation[i - 1][0], wanted, &equation[i - 1][0]))
			return UNDECIDED;
	}
	verdict v;
	return try_roots(p, at, t, leaf, equation, p->points - 1, &v) ? v : UNDECIDED;
}

/*
 * The leaf of `form`, linear in it, as (d - base) / c for each divisor d of
 * m, the output at input i, into the room `divisor`.
 */
static verdict
try_factors(shape_problem *p, int at, const target *t, const linear_form *form, int i, uint64_t m,
            int64_t *divisor)
{
	int count;
	if (!list_divisors(p, m, divisor, &count))
		return UNDECIDED;
	bool undecided = false;
	int64_t c = form->coefficient[0][i], base = form->base[i];
	for (int k = 0; k < 2 * count; k++) {
		int64_t d = k % 2 ? -divisor[k / 2] : divisor[k / 2], shifted;
		if (__builtin_sub_overflow(d, base, &shifted)) {
			undecided = true;
			continue;
		}
		if (shifted % c != 0 || (shifted == INT64_MIN && c == -1))
			continue;
		if (!spend(p, 1))
			return UNDECIDED;
		verdict v = solve_with_leaf(p, at, t, form->leaf[0], shifted / c);
		if (v == FOUND)
			return FOUND;
		undecided = undecided || v == UNDECIDED;
	}
	return undecided ? UNDECIDED : REFUTED;
}

/*
 * left * right = want, one of them linear in one leaf with a coefficient
 * c not 0 at an input whose output is not 0: there it divides the
 * output, so the leaf is (d - base) / c for a divisor d, each tried.
 */
verdict
solve_by_factor(shape_problem *p, int at, const target *t)
{
	const node *n = &p->nodes[at];
	int64_t want[SEARCH_POINTS];
	if (n->op != S_MUL || !is_exact_target(t, p->points, want))
		return UNDECIDED;
	for (int side = 0; side < 2; side++) {
		linear_form form;
		int factor = side ? n->right : n->left;
		if (!linear_form_of(p->nodes, factor, p->points, &form) || form.unknowns != 1 ||
		    p->nodes[form.leaf[0]].kind != N_SYMBOL)
			continue;
		int i = 0;
		while (i < p->points && (want[i] == 0 || form.coefficient[0][i] == 0))
			i++;
		if (i == p->points)
			continue;
		int64_t *divisor = take_divisor_room(p);
		verdict v = divisor ? try_factors(p, at, t, &form, i, magnitude(want[i]), divisor)
		                    : UNDECIDED;
		give_back_divisor_room(p, divisor);
		return v;
	}
	return UNDECIDED;
}
