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
 * The file reads top to bottom: leaves, forms, a node with itself, a
 * leaf that multiplies, one that divides, a known value divided by one,
 * the node solver.
 */
#include "solver.hpp"

#include "linear.hpp"
#include "operate.hpp"
#include "spans.hpp"

#include <algorithm>
#include <gmp.h>
#include <numeric>

/* Tries spent on leaves that multiply or divide, and free unknowns, before a shape is undecided. */
enum {
	DIVISOR_SEARCH = 1 << 12,
	FREE_RANGE = 8,
	/* Divisors tried for a find where nothing bounds them. */
	DIVISOR_TRIES = 32,
	/* Factors below this are tried: a larger value's divisors leave the shape undecided. */
	FACTOR_LIMIT = 1 << 20,
};

/* The largest r with r * r in 64 bits. */
static const int64_t ROOT_MAX = 3037000499;

/* How many times the leaf `leaf` is met on the way down from `at`. */
int
uses_of(const node *nodes, int at, int leaf)
{
	const node *n = &nodes[at];
	if (at == leaf)
		return 1;
	if (n->kind != N_OP || !(n->symbols & nodes[leaf].symbols))
		return 0;
	return uses_of(nodes, n->left, leaf) + uses_of(nodes, n->right, leaf);
}

bool
met_besides(const node *nodes, int at, int leaf, int through)
{
	const node *n = &nodes[at];
	if (at == through)
		return false;
	if (at == leaf)
		return true;
	if (n->kind != N_OP || !(n->symbols & nodes[leaf].symbols))
		return false;
	return met_besides(nodes, n->left, leaf, through) ||
	       met_besides(nodes, n->right, leaf, through);
}

bool
is_alone(const shape_problem *p, int at, int k)
{
	return p->nodes[k].kind == N_SYMBOL && uses_of(p->nodes, at, k) == 1;
}

verdict
solve_apart(shape_problem *p, shape_problem *copy, int node, const target *t)
{
	verdict v = solve_node(copy, node, t);
	p->steps = copy->steps;
	p->out_of_steps = copy->out_of_steps;
	return v;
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

bool
spend(shape_problem *p, uint64_t steps)
{
	p->steps += steps;
	if (p->steps > p->max_steps)
		p->out_of_steps = true;
	return !p->out_of_steps;
}

solver_work *
new_solver_work(void)
{
	solver_work *work = new solver_work();
	work->bands = new_band_tables();
	return work;
}

int64_t *
take_divisor_room(shape_problem *p)
{
	solver_work *work = p->work;
	if (work->divisor_level == DIVISOR_LEVELS)
		return nullptr;
	int64_t *&room = work->divisors[work->divisor_level++];
	if (!room)
		room = new int64_t[2 * DIVISORS_MAX];
	return room;
}

void
give_back_divisor_room(shape_problem *p, int64_t *room)
{
	if (room)
		p->work->divisor_level--;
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
		span_set shifted = {};
		int64_t b = form->base[i];
		for (int k = 0; k < t->at[i].count; k++) {
			int64_t lo, hi;
			if (__builtin_sub_overflow(t->at[i].s[k].lo, b, &lo) ||
			    __builtin_sub_overflow(t->at[i].s[k].hi, b, &hi))
				return UNDECIDED;
			add_values(&shifted, lo, hi);
		}
		span_set here = operand_preimage(S_MUL, true, form->coefficient[0][i], &shifted);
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
	if (!is_exact_target(t, p->points, want))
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
		int64_t v = nth_value(step);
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

bool
list_divisors(shape_problem *p, uint64_t m, int64_t *divisor, int *count)
{
	*count = 0;
	if (m >= uint64_t{FACTOR_LIMIT} * FACTOR_LIMIT)
		return false;
	for (uint64_t d = 1; d * d <= m; d++) {
		if (!spend(p, 1))
			return false;
		if (m % d != 0)
			continue;
		if (*count + 2 > 2 * DIVISORS_MAX)
			return false;
		divisor[(*count)++] = static_cast<int64_t>(d);
		if (d * d != m)
			divisor[(*count)++] = static_cast<int64_t>(m / d);
	}
	for (int i = 1; i < *count; i++)
		for (int j = i; j > 0 && divisor[j] < divisor[j - 1]; j--) {
			int64_t swap = divisor[j];
			divisor[j] = divisor[j - 1];
			divisor[j - 1] = swap;
		}
	return true;
}

/*
 * The leaf as `value`: rest solved for `below`, the target it then has,
 * then the leaf given its value.  Where that fails, the constants are as
 * they were.
 */
static verdict
try_leaf_value(shape_problem *p, int leaf, int rest, const target *below, int64_t value)
{
	bool saved_assigned[MAX_SEARCH_LENGTH];
	int64_t saved_constant[MAX_SEARCH_LENGTH];
	for (int k = 0; k < MAX_SEARCH_LENGTH; k++)
		saved_assigned[k] = p->assigned[k], saved_constant[k] = p->constant[k];
	verdict v = solve_node(p, rest, below);
	if (v == FOUND) {
		span_set only = {1, {{value, value}}};
		v = solve_leaf(p, leaf, &only);
		if (v == FOUND)
			return FOUND;
	}
	for (int k = 0; k < MAX_SEARCH_LENGTH; k++)
		p->assigned[k] = saved_assigned[k], p->constant[k] = saved_constant[k];
	return v;
}

/* leaf * rest = want with the leaf each divisor of `common`, into the room `divisor`. */
static verdict
try_multipliers(shape_problem *p, int leaf, int rest, const int64_t *want, uint64_t common,
                int64_t *divisor)
{
	int count;
	if (!list_divisors(p, common, divisor, &count))
		return UNDECIDED;
	bool undecided = false;
	for (int i = 0; i < 2 * count; i++) {
		int64_t d = signed_divisor(divisor, i);
		if (!spend(p, 1))
			return UNDECIDED;
		target quotient = {};
		for (int k = 0; k < p->points; k++)
			if (!(want[k] == INT64_MIN && d == -1))
				add_values(&quotient.at[k], want[k] / d, want[k] / d);
		verdict v = try_leaf_value(p, leaf, rest, &quotient, d);
		if (v == FOUND)
			return FOUND;
		undecided = undecided || v == UNDECIDED;
	}
	return undecided ? UNDECIDED : REFUTED;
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
	for (int i = 0; i < p->points; i++)
		common = std::gcd(common, magnitude(want[i]));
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
	int64_t *divisor = take_divisor_room(p);
	verdict v = divisor ? try_multipliers(p, leaf, rest, want, common, divisor) : UNDECIDED;
	give_back_divisor_room(p, divisor);
	return v;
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
			verdict v = try_leaf_value(p, leaf, rest, &dividend, d);
			if (v == FOUND)
				return FOUND;
			undecided = undecided || v == UNDECIDED;
		}
	return proving && !undecided ? REFUTED : UNDECIDED;
}

/*
 * (v / b) / c and (v b) c, with b and c NUM's symbols met only there: v
 * over or times b c.  Where an output is past 1 (past 0 for a product),
 * b c fits in 64 bits, and b c with 1 in c's place makes the same values
 * and fails nowhere the two did not: c is then 1, and only b is sought.
 */
static bool
folds_into_one(const shape_problem *p, int at, int rest, const int64_t *want)
{
	const node *n = &p->nodes[at], *r = &p->nodes[rest];
	if (r->kind != N_OP || r->op != n->op || (n->op != S_DIV && n->op != S_MUL))
		return false;
	if (!is_alone(p, at, r->right) && !(n->op == S_MUL && is_alone(p, at, r->left)))
		return false;
	for (int i = 0; i < p->points; i++)
		if (magnitude(want[i]) > (n->op == S_DIV ? 1u : 0u))
			return true;
	return false;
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
	if (!is_exact_target(t, p->points, want))
		return UNDECIDED;
	bool right_alone = is_alone(p, at, n->right), left_alone = is_alone(p, at, n->left);
	for (int side = 0; side < 2; side++) {
		int leaf = side ? n->left : n->right, rest = side ? n->right : n->left;
		if ((side ? left_alone : right_alone) && (side == 0 || n->op == S_MUL) &&
		    folds_into_one(p, at, rest, want))
			return solve_with_leaf(p, at, t, leaf, 1);
	}
	if (n->op == S_MUL && right_alone)
		return solve_by_multiplier(p, n->right, n->left, want);
	if (n->op == S_MUL && left_alone)
		return solve_by_multiplier(p, n->left, n->right, want);
	if (n->op == S_DIV && right_alone)
		return solve_by_divisor(p, n->right, n->left, want);
	return UNDECIDED;
}

/* Both operands depend on symbols. */
static verdict
solve_both(shape_problem *p, int at, const target *t)
{
	verdict v = solve_both_directly(p, at, t);
	if (v == UNDECIDED)
		v = solve_by_hull(p, at, t);
	if (v == UNDECIDED)
		v = solve_square_and_line(p, at, t);
	if (v == UNDECIDED)
		v = solve_polynomial(p, at, t);
	if (v == UNDECIDED)
		v = solve_through_node(p, at, t);
	if (v == UNDECIDED)
		v = solve_by_differences(p, at, t);
	if (v == UNDECIDED)
		v = solve_by_factor(p, at, t);
	if (v == UNDECIDED)
		v = solve_by_factor_values(p, at, t);
	if (v == UNDECIDED)
		v = solve_by_quotients(p, at, t);
	if (v == UNDECIDED && !p->out_of_steps)
		v = refute_by_bands(p, at, t);
	if (v == UNDECIDED && !p->out_of_steps)
		v = solve_by_line_ranges(p, at, t);
	return v;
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
