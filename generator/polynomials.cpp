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
 * A node that adds, subtracts and multiplies with one value v that
 * depends on x and holds every symbol, (x / a) (x / a) - (x / a) and the
 * like, is at each input a polynomial in v of degree 3 at most: its roots
 * there, at most three, are the target v is then solved for.
 *
 * A product whose one factor is linear in a leaf divides each output,
 * so the leaf comes from the output's divisors; where one factor is held
 * by the other through it alone, every choice of the outputs' divisors is
 * tried as its values.  s s beside a line in one leaf, a + base, leaves
 * the step between two outputs as (s1 - s0)(s1 + s0), so the leaf comes
 * from that step's divisors.
 *
 * The file reads top to bottom: forms, roots, the polynomials, the
 * products, the squares.
 */
#include "linear.hpp"
#include "solver.hpp"
#include "spans.hpp"

#include <initializer_list>

enum {
	DEGREE_MAX = 3,
	/* Values a factor may take at one input, and at every input at once, for them to be tried.
	 */
	FACTOR_VALUES = 64,
	FACTOR_VECTORS = 1 << 12,
	/* The largest output factored there, at a step for each divisor tried: 4096 at most. */
	FACTORED_MAX = 1 << 24,
};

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

/* c[0] + c[1] v + c[2] v^2 + c[3] v^3, exactly, into value. */
static void
cubic_at(const int64_t *c, int64_t v, mpz_t value, mpz_t term)
{
	set_int64(value, c[3]);
	set_int64(term, v);
	for (int d = 2; d >= 0; d--) {
		mpz_mul(value, value, term);
		if (c[d] >= 0)
			mpz_add_ui(value, value, static_cast<uint64_t>(c[d]));
		else
			mpz_sub_ui(value, value, 0 - static_cast<uint64_t>(c[d]));
	}
}

/* The root, if any, of the cubic on [low, high], where it is monotone. */
static void
monotone_root(const int64_t *c, int64_t low, int64_t high, int64_t *roots, int *count)
{
	if (low > high)
		return;
	mpz_t value, term;
	mpz_inits(value, term, nullptr);
	cubic_at(c, low, value, term);
	int at_low = mpz_sgn(value);
	cubic_at(c, high, value, term);
	int at_high = mpz_sgn(value);
	int64_t root;
	if (at_low == 0)
		roots[(*count)++] = low;
	else if (at_high != 0 && at_high != at_low &&
	         first_where(
	             low, high,
	             [&](int64_t v) {
		             cubic_at(c, v, value, term);
		             return mpz_sgn(value) * at_high >= 0;
	             },
	             &root)) {
		cubic_at(c, root, value, term);
		if (mpz_sgn(value) == 0)
			roots[(*count)++] = root;
	}
	if (at_high == 0 && high != low)
		roots[(*count)++] = high;
	mpz_clears(value, term, nullptr);
}

/* x cut to 64 bits. */
static int64_t
clamped(const mpz_t x)
{
	int64_t v;
	if (big_to_int64(x, &v))
		return v;
	return mpz_sgn(x) < 0 ? INT64_MIN : INT64_MAX;
}

/*
 * The integers v in 64 bits with c[0] + c[1] v + c[2] v^2 + c[3] v^3 = 0,
 * c[3] not 0: at most three, into roots.  The turning points, the roots
 * of 3 c3 v^2 + 2 c2 v + c1, are worked out to within 4/3; the integers
 * within 2 of them are tried one by one, and the stretches between, where
 * the cubic is monotone, by halving.
 */
static void
cubic_roots(const int64_t *c, int64_t *roots, int *count)
{
	*count = 0;
	mpz_t disc, term, root, turn[2];
	mpz_inits(disc, term, root, turn[0], turn[1], nullptr);
	/* A quarter of the derivative's discriminant: c2^2 - 3 c3 c1. */
	set_int64(disc, c[2]);
	mpz_mul(disc, disc, disc);
	set_int64(term, c[3]);
	set_int64(root, c[1]);
	mpz_mul(term, term, root);
	mpz_mul_ui(term, term, 3);
	mpz_sub(disc, disc, term);
	/* Two a stretch, and the ten tried one by one. */
	int64_t found[16];
	int many = 0;
	if (mpz_sgn(disc) <= 0)
		monotone_root(c, INT64_MIN, INT64_MAX, found, &many);
	else {
		mpz_sqrt(root, disc);
		set_int64(term, c[3]);
		mpz_mul_ui(term, term, 3);
		for (int k = 0; k < 2; k++) {
			set_int64(turn[k], c[2]);
			mpz_neg(turn[k], turn[k]);
			(k ? mpz_add : mpz_sub)(turn[k], turn[k], root);
			mpz_fdiv_q(turn[k], turn[k], term);
		}
		if (mpz_cmp(turn[0], turn[1]) > 0)
			mpz_swap(turn[0], turn[1]);
		int64_t first = clamped(turn[0]), last = clamped(turn[1]);
		auto step = [](int64_t v, int by) {
			int64_t r;
			return __builtin_add_overflow(v, by, &r) ? (by > 0 ? INT64_MAX : INT64_MIN)
			                                         : r;
		};
		monotone_root(c, INT64_MIN, step(first, -3), found, &many);
		monotone_root(c, step(first, 3), step(last, -3), found, &many);
		monotone_root(c, step(last, 3), INT64_MAX, found, &many);
		for (int64_t centre : {first, last})
			for (int by = -2; by <= 2; by++) {
				int64_t v = step(centre, by);
				cubic_at(c, v, disc, term);
				if (mpz_sgn(disc) == 0)
					found[many++] = v;
			}
	}
	for (int k = 0; k < many; k++) {
		bool again = false;
		for (int j = 0; j < *count; j++)
			again = again || roots[j] == found[k];
		if (!again && *count < 3)
			roots[(*count)++] = found[k];
	}
	mpz_clears(disc, term, root, turn[0], turn[1], nullptr);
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
	int alone = is_alone(p, at, n->right) ? n->right : is_alone(p, at, n->left) ? n->left : -1;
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

verdict
solve_through_node(shape_problem *p, int at, const target *t)
{
	const node *n = &p->nodes[at];
	int64_t want[SEARCH_POINTS];
	if (!is_exact_target(t, p->points, want))
		return UNDECIDED;
	/* The largest such node first: (v v) (v v) is a square of v v, of degree 2. */
	for (int through = at - 1; through >= 0; through--) {
		const node *v = &p->nodes[through];
		polynomial form;
		if (v->kind != N_OP || !v->on_x || v->symbols != n->symbols ||
		    !polynomial_of(p->nodes, at, through, p->points, &form))
			continue;
		if (!spend(p, p->points))
			return UNDECIDED;
		target below = {};
		for (int i = 0; i < p->points; i++) {
			int64_t c[DEGREE_MAX + 1];
			for (int d = 0; d <= DEGREE_MAX; d++)
				c[d] = form.coefficient[i][d];
			if (__builtin_sub_overflow(c[0], want[i], &c[0]))
				return UNDECIDED;
			if (c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0) {
				below.at[i] = every_value();
				continue;
			}
			int64_t roots[3];
			int count = 0;
			if (c[3] != 0)
				cubic_roots(c, roots, &count);
			else
				integer_roots(c, roots, &count);
			for (int r = 0; r < count; r++)
				add_values(&below.at[i], roots[r], roots[r]);
			if (count == 0)
				return REFUTED;
		}
		return solve_node(p, through, &below);
	}
	return UNDECIDED;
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
		int64_t d = signed_divisor(divisor, k), shifted;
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

/*
 * Node `at` with its factor `factor` known as `values`: the factor made
 * those values and the other factor the rest, or REFUTED where either
 * cannot, each taken alone.
 */
static verdict
solve_with_factor(shape_problem *p, int at, const target *t, int factor, const int64_t *values)
{
	node nodes[NODES_MAX];
	target made = exact_target(values, p->points);
	shape_problem alone = *p;
	verdict v = solve_apart(p, &alone, factor, &made);
	if (v == REFUTED || p->out_of_steps)
		return v;
	if (!with_node_known(p->nodes, p->node_count, p->points, factor, values, nodes))
		return REFUTED;
	shape_problem rest = *p;
	rest.nodes = nodes;
	v = solve_apart(p, &rest, at, t);
	if (v != FOUND)
		return v;
	/* Both at once: the factor again, with what the rest gave its constants. */
	shape_problem both = rest;
	both.nodes = p->nodes;
	if (solve_apart(p, &both, factor, &made) != FOUND)
		return UNDECIDED;
	*p = both;
	return FOUND;
}

verdict
solve_by_factor_values(shape_problem *p, int at, const target *t)
{
	const node *n = &p->nodes[at];
	int64_t want[SEARCH_POINTS];
	if (n->op != S_MUL || !is_exact_target(t, p->points, want))
		return UNDECIDED;
	/* Each factor's divisors, with their negatives, smallest first. */
	int64_t divisors[SEARCH_POINTS][FACTOR_VALUES];
	int count[SEARCH_POINTS];
	uint64_t vectors = 1;
	int64_t *room = take_divisor_room(p);
	bool listed = room != nullptr;
	for (int i = 0; i < p->points && listed; i++) {
		int found;
		listed = want[i] != 0 && magnitude(want[i]) <= FACTORED_MAX &&
		         list_divisors(p, magnitude(want[i]), room, &found) &&
		         2 * found <= FACTOR_VALUES;
		for (int k = 0; listed && k < 2 * found; k++)
			divisors[i][k] = signed_divisor(room, k);
		count[i] = listed ? 2 * found : 0;
		vectors *= listed ? static_cast<uint64_t>(count[i]) : 1;
		listed = listed && vectors <= FACTOR_VECTORS;
	}
	give_back_divisor_room(p, room);
	if (!listed)
		return UNDECIDED;
	/* The factor that the other holds through it alone, if either is. */
	int factor = -1;
	for (int side = 0; side < 2 && factor < 0; side++) {
		int f = side ? n->right : n->left, other = side ? n->left : n->right;
		bool apart = p->nodes[f].kind == N_OP;
		for (int k = 0; k < p->node_count && apart; k++)
			apart = !(p->nodes[k].kind == N_SYMBOL &&
			          (p->nodes[f].symbols >> p->nodes[k].symbol & 1) &&
			          met_besides(p->nodes, other, k, f));
		factor = apart ? f : -1;
	}
	if (factor < 0)
		return UNDECIDED;
	bool undecided = false;
	int digit[SEARCH_POINTS] = {};
	for (uint64_t v = 0; v < vectors; v++) {
		int64_t values[SEARCH_POINTS];
		for (int i = 0; i < p->points; i++)
			values[i] = divisors[i][digit[i]];
		for (int i = 0; i < p->points && ++digit[i] == count[i]; i++)
			digit[i] = 0;
		verdict here =
		    spend(p, 1) ? solve_with_factor(p, at, t, factor, values) : UNDECIDED;
		if (here == FOUND || p->out_of_steps)
			return here == FOUND ? FOUND : UNDECIDED;
		undecided = undecided || here == UNDECIDED;
	}
	return undecided ? UNDECIDED : REFUTED;
}

/*
 * The other side of s s + r, s s - r or r - s s, as z - k a at each input
 * with a = r's one NUM's symbol and k the same at every input: s s = sign
 * (z - k a).  False where r is no such line.
 */
static bool
line_beside_square(const shape_problem *p, int at, int r, const int64_t *want, int64_t *z,
                   int64_t *k, int64_t *sign, int *leaf)
{
	const node *n = &p->nodes[at];
	linear_form form;
	if (!linear_form_of(p->nodes, r, p->points, &form) || form.unknowns != 1 ||
	    p->nodes[form.leaf[0]].kind != N_SYMBOL || form.coefficient[0][0] == 0)
		return false;
	/* s s = want - r, want + r or r - want. */
	bool square_left = r == n->right;
	*sign = n->op == S_SUB && !square_left ? -1 : 1;
	bool plus = n->op == S_SUB && square_left;
	*k = form.coefficient[0][0];
	*leaf = form.leaf[0];
	for (int i = 0; i < p->points; i++) {
		if (form.coefficient[0][i] != *k)
			return false;
		bool over = plus ? __builtin_add_overflow(want[i], form.base[i], &z[i])
		                 : __builtin_sub_overflow(want[i], form.base[i], &z[i]);
		if (over)
			return false;
	}
	if (plus && *k == INT64_MIN)
		return false;
	*k = plus ? -*k : *k;
	return true;
}

verdict
solve_square_and_line(shape_problem *p, int at, const target *t)
{
	const node *n = &p->nodes[at];
	int64_t want[SEARCH_POINTS];
	if ((n->op != S_ADD && n->op != S_SUB) || !is_exact_target(t, p->points, want))
		return UNDECIDED;
	for (int side = 0; side < 2; side++) {
		const node *square = &p->nodes[side ? n->right : n->left];
		int64_t z[SEARCH_POINTS], k, sign, step;
		int leaf;
		if (square->kind != N_OP || square->op != S_MUL || square->left != square->right ||
		    !line_beside_square(p, at, side ? n->left : n->right, want, z, &k, &sign,
		                        &leaf))
			continue;
		int other = 1;
		while (other < p->points && z[other] == z[0])
			other++;
		if (other == p->points || __builtin_sub_overflow(z[other], z[0], &step) ||
		    magnitude(step) > FACTORED_MAX)
			return UNDECIDED;
		step *= sign;
		int64_t *room = take_divisor_room(p);
		int found = 0;
		bool undecided = !room || !list_divisors(p, magnitude(step), room, &found);
		verdict v = REFUTED;
		/*
		 * (s1 - s0)(s1 + s0) is sign (z1 - z0): each divisor u of it as s1 -
		 * s0 puts s0 at (step / u - u) / 2, and k a at z0 - sign s0 s0,
		 * each a tried as the constant.
		 */
		for (int d = 0; !undecided && d < 2 * found && v != FOUND; d++) {
			int64_t u = signed_divisor(room, d), w = step / u, ka;
			if ((w - u) % 2 != 0)
				continue;
			int64_t s0 = (w - u) / 2;
			if (__builtin_sub_overflow(z[0], sign * s0 * s0, &ka) || ka % k != 0 ||
			    (ka == INT64_MIN && k == -1))
				continue;
			if (!spend(p, 1))
				undecided = true;
			else
				v = solve_with_leaf(p, at, t, leaf, ka / k);
			undecided = undecided || v == UNDECIDED;
		}
		give_back_divisor_room(p, room);
		return v == FOUND ? FOUND : undecided ? UNDECIDED : REFUTED;
	}
	return UNDECIDED;
}
