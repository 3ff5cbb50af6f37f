/*
 * Polynomial forms: made from a node, and solved as a linear system in
 * their monomials over GMP's rationals, so that nothing overflows.
 *
 * The file reads top to bottom: forms, rationals, systems.
 */
#include "linear.hpp"

#include <gmp.h>

// Comparing slot by slot is enough because times keeps leaves in increasing order, so a b and b a
// are both stored as {a, b}.
bool
same_monomial(const monomial *a, const monomial *b)
{
	if (a->degree != b->degree)
		return false;
	for (int k = 0; k < a->degree; k++)
		if (a->leaf[k] != b->leaf[k])
			return false;
	return true;
}

/* Adds sign * coefficient at every input to the form's term t (degree 0: the base). */
static bool
add_term(poly_form *form, const monomial *t, const int64_t *coefficient, int sign, int points)
{
	int64_t *into = form->base;
	if (t->degree > 0) {
		int u = 0;
		while (u < form->unknowns && !same_monomial(&form->term[u], t))
			u++;
		if (u == form->unknowns) {
			// Zero terms are dropped only after a whole sum or product is built, so a ninth
			// monomial fails here even where a later addition would have cancelled one.
			if (u == UNKNOWNS_MAX)
				return false;
			form->term[form->unknowns++] = *t;
			// The slot may hold coefficients left from before, so it starts at 0 and the loop
			// below makes it sign * coefficient.
			for (int i = 0; i < points; i++)
				form->coefficient[u][i] = 0;
		}
		into = form->coefficient[u];
	}
	bool over = false;
	for (int i = 0; i < points; i++)
		over |= sign > 0 ? __builtin_add_overflow(into[i], coefficient[i], &into[i])
		                 : __builtin_sub_overflow(into[i], coefficient[i], &into[i]);
	return !over;
}

bool
times(const monomial *a, const monomial *b, monomial *product)
{
	if (a->degree + b->degree > DEGREE_MAX)
		return false;
	int i = 0, j = 0;
	monomial made = {};
	// A merge of two sorted lists: {1, 4} and {2} take 1, then 2, then the leftover 4, giving {1,
	// 2, 4}. The degree check above keeps every write inside leaf.
	while (i < a->degree || j < b->degree)
		made.leaf[made.degree++] =
		    j == b->degree || (i < a->degree && a->leaf[i] <= b->leaf[j]) ? a->leaf[i++]
		                                                                  : b->leaf[j++];
	*product = made;
	return true;
}

/* The form without its monomials of coefficient 0 at every input, which cancelled. */
static bool
without_zeros(poly_form *form, int points)
{
	// kept never passes u, so moving terms down in place overwrites no term still to be read.
	int kept = 0;
	for (int u = 0; u < form->unknowns; u++) {
		bool zero = true;
		for (int i = 0; i < points; i++)
			zero = zero && form->coefficient[u][i] == 0;
		if (zero)
			continue;
		form->term[kept] = form->term[u];
		for (int i = 0; i < points; i++)
			form->coefficient[kept][i] = form->coefficient[u][i];
		kept++;
	}
	form->unknowns = kept;
	return true;
}

bool
poly_form_of(const node *nodes, int at, int points, const bool *known, const int64_t *value,
             poly_form *form)
{
	const node *n = &nodes[at];
	*form = {};
	if (n->symbols == 0 || known[at]) {
		for (int i = 0; i < points; i++)
			form->base[i] = n->symbols == 0 ? n->value[i] : value[at];
		return true;
	}
	// A leaf is 1 times itself plus a base of 0. Its node index is kept in an int8_t, so it must
	// not pass 127.
	if (n->kind == N_SYMBOL || (n->op == S_DIV && !n->on_x)) {
		form->unknowns = 1;
		form->term[0].degree = 1;
		form->term[0].leaf[0] = static_cast<int8_t>(at);
		for (int i = 0; i < points; i++)
			form->coefficient[0][i] = 1;
		return true;
	}
	poly_form a, b;
	if (n->op == S_DIV) {
		/* A quotient by 1 or -1 is its dividend or its negative; any other is no
		 * polynomial. */
		const node *d = &nodes[n->right];
		int64_t sign[SEARCH_POINTS];
		for (int i = 0; i < points; i++) {
			// An unknown divisor counts as 0 and so fails the test below. The sign is kept for
			// each input, as a divisor on x may be 1 at one and -1 at another.
			sign[i] = d->symbols == 0   ? d->value[i]
			          : known[n->right] ? value[n->right]
			                            : 0;
			if (sign[i] != 1 && sign[i] != -1)
				return false;
		}
		if (!poly_form_of(nodes, n->left, points, known, value, form))
			return false;
		bool over = false;
		for (int i = 0; i < points; i++) {
			over |= __builtin_mul_overflow(form->base[i], sign[i], &form->base[i]);
			for (int u = 0; u < form->unknowns; u++)
				over |= __builtin_mul_overflow(form->coefficient[u][i], sign[i],
				                               &form->coefficient[u][i]);
		}
		return !over;
	}
	if (!poly_form_of(nodes, n->left, points, known, value, &a) ||
	    !poly_form_of(nodes, n->right, points, known, value, &b))
		return false;
	// Degree 0 makes add_term write to the base, and times leaves the other factor unchanged.
	monomial one = {};
	if (n->op != S_MUL) {
		*form = a;
		for (int v = 0; v < b.unknowns; v++)
			if (!add_term(form, &b.term[v], b.coefficient[v], n->op == S_ADD ? 1 : -1,
			              points))
				return false;
		return add_term(form, &one, b.base, n->op == S_ADD ? 1 : -1, points) &&
		       without_zeros(form, points);
	}
	// Index -1 stands for the base, so constants multiply out like any term: (2 + 3u)(5 + u) adds
	// 10 to the base, 2 and then 15 to u, and 3 to u u.
	for (int u = -1; u < a.unknowns; u++)
		for (int v = -1; v < b.unknowns; v++) {
			monomial product;
			if (!times(u < 0 ? &one : &a.term[u], v < 0 ? &one : &b.term[v], &product))
				return false;
			const int64_t *ca = u < 0 ? a.base : a.coefficient[u];
			const int64_t *cb = v < 0 ? b.base : b.coefficient[v];
			int64_t c[SEARCH_POINTS];
			for (int i = 0; i < points; i++)
				if (__builtin_mul_overflow(ca[i], cb[i], &c[i]))
					return false;
			if (!add_term(form, &product, c, 1, points))
				return false;
		}
	return without_zeros(form, points);
}

/* A 64-bit value into a rational, on any size of long. */
void
set_big(mpq_t to, int64_t v)
{
	uint64_t m = magnitude(v);
	mpz_import(mpq_numref(to), 1, -1, sizeof m, 0, 0, &m);
	if (v < 0)
		mpz_neg(mpq_numref(to), mpq_numref(to));
	// GMP's rational arithmetic needs a canonical fraction, and a whole number over 1 is one.
	mpz_set_ui(mpq_denref(to), 1);
}

/* The value of v where it fits 64 bits, on any size of long. */
static bool
big_to_int64(const mpz_t v, int64_t *to)
{
	// More than 64 bits would make the export write past m.
	if (mpz_sizeinbase(v, 2) > 64)
		return false;
	// Exporting zero writes no word, so m must already be 0.
	uint64_t m = 0;
	size_t words = 0;
	mpz_export(&m, &words, -1, sizeof m, 0, 0, v);
	bool negative = mpz_sgn(v) < 0;
	// The negative side reaches one further: a magnitude of 2^63 is INT64_MIN.
	if (m > (negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1))
		return false;
	*to = negative ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
	return true;
}

bool
solve_linear(const poly_form *form, const int64_t *want, int points, linear_solution *out)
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
		// One row for each input, with want - base in the last column; the difference may pass 64
		// bits, so it is taken between rationals.
		mpq_sub(m[i][unknowns], m[i][unknowns], term);
		for (int u = 0; u < unknowns; u++)
			set_big(m[i][u], form->coefficient[u][i]);
	}
	int rank = 0, pivot_of[UNKNOWNS_MAX];
	for (int u = 0; u < unknowns && rank < points; u++) {
		int row = rank;
		while (row < points && mpq_sgn(m[row][u]) == 0)
			row++;
		// No row left has this unknown, so it gets no pivot and stays free.
		if (row == points)
			continue;
		for (int c = 0; c <= unknowns; c++)
			mpq_swap(m[row][c], m[rank][c]);
		// Rows above the pivot are cleared too, which leaves each pivot column nonzero in its own
		// row alone.
		for (int r = 0; r < points; r++) {
			if (r == rank || mpq_sgn(m[r][u]) == 0)
				continue;
			// The factor is worked out before the loop, which overwrites m[r][u] on the way.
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
	// Rows past the rank have only zero coefficients, so a nonzero right side is a contradiction:
	// u = 3 and u = 4 leave 0 = 1.
	for (int r = rank; r < points; r++)
		if (mpq_sgn(m[r][unknowns]) != 0)
			consistent = false;
	*out = {};
	bool whole = true;
	for (int r = 0; consistent && r < rank; r++) {
		int u = pivot_of[r];
		// A free unknown in the row leaves the pivot's value open: u + 2w = 5 alone fixes neither.
		bool alone = true;
		for (int c = 0; c < unknowns; c++)
			if (c != u && mpq_sgn(m[r][c]) != 0)
				alone = false;
		if (!alone)
			continue;
		// Pivots are not scaled to 1, hence the division: 2u = 6 fixes u at 3, while 2u = 7 gives
		// 7/2 and fails the solve.
		mpq_div(term, m[r][unknowns], m[r][u]);
		if (mpz_cmp_ui(mpq_denref(term), 1) != 0 ||
		    !big_to_int64(mpq_numref(term), &out->value[u])) {
			whole = false;
			continue;
		}
		out->fixed[u] = true;
	}
	// Failures above only set flags, so that every path reaches these clears.
	mpq_clear(term);
	for (int i = 0; i < points; i++)
		for (int u = 0; u <= unknowns; u++)
			mpq_clear(m[i][u]);
	return consistent && whole;
}
