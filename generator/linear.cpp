/*
 * The solver's linear forms: made from a node, solved as a system over
 * the rationals (GMP's, so that nothing overflows), and the lines in a
 * divisor that bound a leaf dividing one.
 *
 * The file reads top to bottom: forms, systems, divisors.
 */
#include "linear.hpp"

#include "spans.hpp"

#include <gmp.h>

// Turns an expression node into a linear form, for each input a known base plus a coefficient
// times each unknown leaf, and reasons about the leaves' values from it. linear_form_of builds the
// form bottom-up and gives up on anything not linear or past 64 bits. solve_linear sets a form
// equal to the wanted outputs and eliminates over exact rationals, reporting which leaves are
// forced. divisor_range takes a form as the numerator of a truncating division and narrows the
// divisor's size instead. Both work in GMP numbers and come back to 64 bits just for their
// results.
bool
linear_form_of(const node *nodes, int at, int points, linear_form *form)
{
	const node *n = &nodes[at];
	*form = {};
	// A node without unknowns is taken by its values, so a division inside it does no harm here.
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
		// The side with unknowns is scaled input by input by the known side. For (c + x) * x at x
		// = 3 the base becomes 9 and the coefficient of c becomes 3.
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
		// A leaf found on both sides must share one column, or the system would treat it as two
		// independent unknowns.
		while (u < form->unknowns && form->leaf[u] != b.leaf[v])
			u++;
		if (u == form->unknowns) {
			if (u == UNKNOWNS_MAX)
				return false;
			// The new column is still all zeros from the clearing of the form, so the loop below
			// can add to it or subtract from it directly.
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
	// mpz_import reads an unsigned word, so the sign is put on afterwards.
	mpz_import(mpq_numref(to), 1, -1, sizeof m, 0, 0, &m);
	if (v < 0)
		mpz_neg(mpq_numref(to), mpq_numref(to));
	mpz_set_ui(mpq_denref(to), 1);
}

/* The value of v where it fits 64 bits, on any size of long. */
bool
big_to_int64(const mpz_t v, int64_t *to)
{
	if (mpz_sizeinbase(v, 2) > 64)
		return false;
	// mpz_export writes no word for zero, so m must start at 0.
	uint64_t m = 0;
	size_t words = 0;
	mpz_export(&m, &words, -1, sizeof m, 0, 0, v);
	bool negative = mpz_sgn(v) < 0;
	// The negative side reaches one further: 2^63 is accepted with a minus sign and refused
	// without one.
	if (m > (negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1))
		return false;
	*to = negative ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
	return true;
}

// Gauss-Jordan elimination with one row per input and the right-hand side in the last column. The
// result is false just when no rational values fit. A true result can still have whole false, so a
// caller wanting integers must look at both. Leaves marked given are not reported as fixed.
bool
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
				// With its share moved to the right-hand side, a given leaf's column is zero and
				// can never supply a pivot.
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
		// Rows above the pivot are cleared too, so each pivot column ends with a single nonzero
		// entry.
		for (int r = 0; r < points; r++) {
			if (r == rank || mpq_sgn(m[r][u]) == 0)
				continue;
			// The factor is taken before the loop, which overwrites m[r][u].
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
	// Rows past the rank have only zero coefficients left, so a nonzero right-hand side there
	// reads 0 = k.
	for (int r = rank; r < points; r++)
		if (mpq_sgn(m[r][unknowns]) != 0)
			consistent = false;
	*out = {};
	out->rank = rank;
	out->whole = true;
	for (int r = 0; consistent && r < rank; r++) {
		int u = pivot_of[r];
		bool alone = true;
		// A nonzero entry in another column belongs to a free unknown, and this one's value then
		// depends on it.
		for (int c = 0; c < unknowns; c++)
			if (c != u && mpq_sgn(m[r][c]) != 0)
				alone = false;
		if (!alone)
			continue;
		mpq_div(term, m[r][unknowns], m[r][u]);
		// GMP keeps quotients in lowest terms, so a denominator of 1 means an integer. 2c = 5
		// gives 5/2 and clears whole.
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

void
set_int64(mpz_t to, int64_t v)
{
	uint64_t m = magnitude(v);
	mpz_import(to, 1, -1, sizeof m, 0, 0, &m);
	if (v < 0)
		mpz_neg(to, to);
}

/* Narrows [low, high] to the b with alpha b <= beta; false where no b has it. */
static bool
narrow_by(mpz_srcptr alpha, mpz_srcptr beta, mpz_t low, mpz_t high, mpz_t scratch)
{
	// Rounding goes inward to whole b: 3b <= 7 gives b <= 2, and -3b <= -7 gives b >= 3. Crossed
	// ends are left for the caller to notice.
	if (mpz_sgn(alpha) > 0) {
		mpz_fdiv_q(scratch, beta, alpha);
		if (mpz_cmp(scratch, high) < 0)
			mpz_set(high, scratch);
	} else if (mpz_sgn(alpha) < 0) {
		mpz_cdiv_q(scratch, beta, alpha);
		if (mpz_cmp(scratch, low) > 0)
			mpz_set(low, scratch);
	} else if (mpz_sgn(beta) < 0) {
		return false;
	}
	return true;
}

// Bounds b, the divisor's magnitude, with its sign given apart. The form may have at most one
// unknown, a, as only the first coefficient is read. The range is necessary but not sufficient: it
// ensures a real a between the lines, not an integer one. first and last are written only with
// RANGE_FOUND.
int
divisor_range(const linear_form *form, const int64_t *want, int points, int sign, int64_t *first,
              int64_t *last)
{
	/* Lower lines (p b + q) / r and upper lines (s b + t) / w of a, r and w > 0. */
	mpz_t line[2 * SEARCH_POINTS][3], alpha, beta, product, low, high;
	/* The inputs whose lines are made, line[2 i] the lower and line[2 i + 1] the upper. */
	int lined[SEARCH_POINTS], lines = 0;
	for (int k = 0; k < 2 * SEARCH_POINTS; k++)
		for (int j = 0; j < 3; j++)
			mpz_init(line[k][j]);
	mpz_inits(alpha, beta, product, low, high, nullptr);
	mpz_set_ui(low, 1);
	set_int64(high, INT64_MAX);
	bool empty = false, unknown = false;
	for (int i = 0; i < points; i++) {
		int64_t y = want[i];
		// Truncation to y means L b + l <= numerator <= U b + u. With b = 3, y = 2 allows 6 to 8,
		// y = 0 allows -2 to 2, and y = -2 allows -8 to -6.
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
		// Dividing by -b equals dividing the negated numerator by b, so the rest needs only
		// positive b.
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
		// For a constant numerator 7 and y = 2, 2b <= 7 gives b <= 3 and -3b <= -8 gives b >= 3,
		// leaving b = 3.
		if (c_sign == 0) {
			/* lo_p b <= -lo_q and -hi_p b <= hi_q: bounds on b alone. */
			mpz_neg(lo_q, lo_q);
			mpz_neg(hi_p, hi_p);
			empty = empty || !narrow_by(lo_p, lo_q, low, high, product) ||
			        !narrow_by(hi_p, hi_q, low, high, product);
		} else {
			mpz_abs(c, c);
			lined[lines++] = i;
			mpz_t *down = line[2 * i], *up = line[2 * i + 1];
			if (c_sign > 0) {
				mpz_set(down[0], lo_p), mpz_set(down[1], lo_q);
				mpz_set(up[0], hi_p), mpz_set(up[1], hi_q);
			} else {
				// Dividing by a negative c swaps the two bounds and flips their signs, which keeps
				// the stored denominator positive.
				mpz_neg(down[0], hi_p), mpz_neg(down[1], hi_q);
				mpz_neg(up[0], lo_p), mpz_neg(up[1], lo_q);
			}
			mpz_set(down[2], c), mpz_set(up[2], c);
		}
		mpz_clears(base, c, lo_p, lo_q, hi_p, hi_q, nullptr);
	}
	/* (p b + q) / r <= (s b + t) / w: (p w - s r) b <= t r - q w. */
	for (int j = 0; j < lines && !empty && !unknown; j++)
		for (int k = 0; k < lines && !empty; k++) {
			// Every lower line is held against every upper one, across inputs, because the same a
			// must satisfy them all.
			mpz_t *down = line[2 * lined[j]], *up = line[2 * lined[k] + 1];
			mpz_mul(alpha, down[0], up[2]);
			mpz_mul(product, up[0], down[2]);
			mpz_sub(alpha, alpha, product);
			mpz_mul(beta, up[1], down[2]);
			mpz_mul(product, down[1], up[2]);
			mpz_sub(beta, beta, product);
			empty = !narrow_by(alpha, beta, low, high, product);
		}
	empty = empty || mpz_cmp(low, high) > 0;
	if (!empty && !unknown) {
		// low only rises from 1 and high only falls from INT64_MAX, so with low <= high both
		// conversions succeed.
		big_to_int64(low, first);
		big_to_int64(high, last);
	}
	for (int k = 0; k < 2 * SEARCH_POINTS; k++)
		for (int j = 0; j < 3; j++)
			mpz_clear(line[k][j]);
	mpz_clears(alpha, beta, product, low, high, nullptr);
	return unknown ? RANGE_UNKNOWN : empty ? RANGE_NONE : RANGE_FOUND;
}
