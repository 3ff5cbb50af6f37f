/*
 * Bands: what no reals at all can make.  A node's value at each input is
 * taken as (base + sum of c_u R_u) / D within an error, each R_u a
 * monomial of leaves over a product of the leaves it was divided by,
 * taken as an unknown real of its own: a quotient is its dividend over
 * its divisor within 1, below it where the quotient is positive and above
 * it where negative, so that each DIV widens the error by 1.  Where no
 * reals put the node within its sets at every input, no constants do,
 * and the node is emptied.  The reals are eliminated one at a time over
 * GMP's rationals (Fourier and Motzkin), each combination of two bounds a
 * step of the budget.
 *
 * The file reads: band forms, the bounds they make, the elimination, the
 * step.
 */
#include "box.hpp"
#include "linear.hpp"

#include "../../lib/big.hpp"

#include <algorithm>
#include <cstdlib>
#include <gmp.h>

enum {
	BAND_UNKNOWNS = 6,
	/* Bounds an elimination holds: room for a table, not a limit that five inputs meet. */
	BOUNDS_MAX = 1024,
};

struct band_term {
	monomial num, den;
};

/*
 * At input i the value less (base[i] + sum of c[u][i] R_u) / den[i] lies
 * above -below[i] and under above[i]; a bound of 0 is reached, any other
 * is not.
 */
struct band_form {
	int unknowns;
	band_term term[BAND_UNKNOWNS];
	int64_t c[BAND_UNKNOWNS][SEARCH_POINTS];
	int64_t base[SEARCH_POINTS], den[SEARCH_POINTS];
	int64_t below[SEARCH_POINTS], above[SEARCH_POINTS];
};

/* No unknowns and no error: a known value at each input, its base. */
static bool
is_known_form(const band_form *f, int points)
{
	if (f->unknowns > 0)
		return false;
	for (int i = 0; i < points; i++)
		if (f->below[i] != 0 || f->above[i] != 0 || f->den[i] != 1)
			return false;
	return true;
}

static bool
add_band_term(band_form *f, const band_term *t, const int64_t *c, int sign, int points)
{
	int u = 0;
	while (u < f->unknowns && !(same_monomial(&f->term[u].num, &t->num) &&
	                            same_monomial(&f->term[u].den, &t->den)))
		u++;
	if (u == f->unknowns) {
		if (u == BAND_UNKNOWNS)
			return false;
		f->term[f->unknowns++] = *t;
		for (int i = 0; i < points; i++)
			f->c[u][i] = 0;
	}
	for (int i = 0; i < points; i++) {
		int64_t add;
		if (__builtin_mul_overflow(c[i], sign, &add) ||
		    __builtin_add_overflow(f->c[u][i], add, &f->c[u][i]))
			return false;
	}
	return true;
}

/* The coefficients and the base times m[i]; the error times |m[i]| where `error`. */
static bool
scale(band_form *f, const int64_t *m, int points, bool error)
{
	for (int i = 0; i < points; i++) {
		if (m[i] == INT64_MIN || __builtin_mul_overflow(f->base[i], m[i], &f->base[i]))
			return false;
		if (error) {
			int64_t size = m[i] < 0 ? -m[i] : m[i], below, above;
			if (__builtin_mul_overflow(f->below[i], size, &below) ||
			    __builtin_mul_overflow(f->above[i], size, &above))
				return false;
			f->below[i] = m[i] < 0 ? above : below;
			f->above[i] = m[i] < 0 ? below : above;
		}
		for (int u = 0; u < f->unknowns; u++)
			if (__builtin_mul_overflow(f->c[u][i], m[i], &f->c[u][i]))
				return false;
	}
	return true;
}

static bool band_form_of(const narrowing *s, int at, band_form *f);

/* a + sign b, over the product of their denominators. */
static bool
add_forms(band_form *a, band_form *b, int sign, int points)
{
	int64_t den[SEARCH_POINTS];
	for (int i = 0; i < points; i++)
		if (__builtin_mul_overflow(a->den[i], b->den[i], &den[i]) ||
		    __builtin_add_overflow(a->below[i], sign > 0 ? b->below[i] : b->above[i],
		                           &a->below[i]) ||
		    __builtin_add_overflow(a->above[i], sign > 0 ? b->above[i] : b->below[i],
		                           &a->above[i]))
			return false;
	if (!scale(a, b->den, points, false) || !scale(b, a->den, points, false))
		return false;
	for (int u = 0; u < b->unknowns; u++)
		if (!add_band_term(a, &b->term[u], b->c[u], sign, points))
			return false;
	for (int i = 0; i < points; i++) {
		int64_t add;
		if (__builtin_mul_overflow(b->base[i], sign, &add) ||
		    __builtin_add_overflow(a->base[i], add, &a->base[i]))
			return false;
		a->den[i] = den[i];
	}
	return true;
}

/* The product of two exact forms over 1. */
static bool
multiply_forms(const band_form *a, const band_form *b, band_form *f, int points)
{
	for (int i = 0; i < points; i++)
		if (a->below[i] || a->above[i] || b->below[i] || b->above[i] || a->den[i] != 1 ||
		    b->den[i] != 1)
			return false;
	*f = {};
	for (int i = 0; i < points; i++)
		f->den[i] = 1;
	for (int u = -1; u < a->unknowns; u++)
		for (int w = -1; w < b->unknowns; w++) {
			const int64_t *ca = u < 0 ? a->base : a->c[u],
			              *cb = w < 0 ? b->base : b->c[w];
			int64_t c[SEARCH_POINTS];
			for (int i = 0; i < points; i++)
				if (__builtin_mul_overflow(ca[i], cb[i], &c[i]))
					return false;
			if (u < 0 && w < 0) {
				for (int i = 0; i < points; i++)
					f->base[i] = c[i];
				continue;
			}
			band_term t = {};
			monomial one = {};
			const band_term *ta = u < 0 ? nullptr : &a->term[u],
			                *tb = w < 0 ? nullptr : &b->term[w];
			if (!times(ta ? &ta->num : &one, tb ? &tb->num : &one, &t.num) ||
			    !times(ta ? &ta->den : &one, tb ? &tb->den : &one, &t.den) ||
			    !add_band_term(f, &t, c, 1, points))
				return false;
		}
	return true;
}

/*
 * a / b, b a known value or one leaf alone, the quotient's sets q: the
 * error a had is at most as large over any divisor, either way; the
 * quotient rounds toward 0, down where q is positive, up where negative.
 */
static bool
divide_forms(band_form *a, const band_form *b, const value_set *q, int points)
{
	for (int i = 0; i < points; i++) {
		int64_t was = a->below[i] > a->above[i] ? a->below[i] : a->above[i];
		bool positive = q[i].part[0].lo >= 1, negative = q[i].part[q[i].count - 1].hi <= -1;
		if (__builtin_add_overflow(was, positive || !negative ? 1 : 0, &a->below[i]) ||
		    __builtin_add_overflow(was, negative || !positive ? 1 : 0, &a->above[i]))
			return false;
	}
	if (is_known_form(b, points)) {
		for (int i = 0; i < points; i++) {
			int64_t k = b->base[i];
			if (k == 0 || k == INT64_MIN)
				return false;
			if (__builtin_mul_overflow(a->den[i], k < 0 ? -k : k, &a->den[i]))
				return false;
			/* |e / k| <= |e|: the error is kept as it was. */
			if (k < 0) {
				if (__builtin_mul_overflow(a->base[i], -1, &a->base[i]))
					return false;
				for (int u = 0; u < a->unknowns; u++)
					if (__builtin_mul_overflow(a->c[u][i], -1, &a->c[u][i]))
						return false;
			}
		}
		return true;
	}
	if (b->unknowns != 1 || b->term[0].num.degree != 1 || b->term[0].den.degree != 0)
		return false;
	for (int i = 0; i < points; i++)
		if (b->c[0][i] != 1 || b->base[i] != 0 || b->below[i] != 0 || b->above[i] != 0 ||
		    b->den[i] != 1)
			return false;
	const monomial *d = &b->term[0].num;
	for (int u = 0; u < a->unknowns; u++)
		if (!times(&a->term[u].den, d, &a->term[u].den))
			return false;
	band_term reciprocal = {};
	reciprocal.den = *d;
	if (!add_band_term(a, &reciprocal, a->base, 1, points))
		return false;
	for (int i = 0; i < points; i++)
		a->base[i] = 0;
	return true;
}

static bool
band_form_of(const narrowing *s, int at, band_form *f)
{
	const node *n = &s->p->nodes[at];
	int points = s->p->points;
	*f = {};
	for (int i = 0; i < points; i++)
		f->den[i] = 1;
	if (n->symbols == 0 || (!n->on_x && is_single(&s->at[at][0]))) {
		for (int i = 0; i < points; i++)
			f->base[i] = n->symbols == 0 ? n->value[i] : s->at[at][0].part[0].lo;
		return true;
	}
	if (!n->on_x) {
		f->unknowns = 1;
		f->term[0].num.degree = 1;
		f->term[0].num.leaf[0] = static_cast<int8_t>(at);
		for (int i = 0; i < points; i++)
			f->c[0][i] = 1;
		return true;
	}
	band_form a, b;
	if (!band_form_of(s, n->left, &a) || !band_form_of(s, n->right, &b))
		return false;
	switch (n->op) {
	case S_ADD:
	case S_SUB:
		*f = a;
		return add_forms(f, &b, n->op == S_ADD ? 1 : -1, points);
	case S_MUL:
		if (is_known_form(&a, points) || is_known_form(&b, points)) {
			*f = is_known_form(&a, points) ? b : a;
			return scale(f, is_known_form(&a, points) ? a.base : b.base, points, true);
		}
		return multiply_forms(&a, &b, f, points);
	default:
		*f = a;
		return divide_forms(f, &b, s->at[at], points);
	}
}

/* sum of a[u] R_u <= rhs, or < rhs where strict. */
struct bound_row {
	mpq_t a[BAND_UNKNOWNS], rhs;
	bool strict;
};

/* Table `side` with rows 0 to `need` - 1 ready; its rows may have moved. */
static bound_row *
rows_for(bound_table *t, int side, int need)
{
	if (need <= t->ready[side])
		return t->row[side];
	/* Twice the rows each time, up to BOUNDS_MAX; rationals move whole. */
	need = std::min(2 * need, int{BOUNDS_MAX});
	void *grown = realloc(t->row[side], static_cast<size_t>(need) * sizeof(bound_row));
	if (!grown)
		out_of_memory();
	t->row[side] = static_cast<bound_row *>(grown);
	for (; t->ready[side] < need; t->ready[side]++) {
		bound_row *row = &t->row[side][t->ready[side]];
		for (int u = 0; u < BAND_UNKNOWNS; u++)
			mpq_init(row->a[u]);
		mpq_init(row->rhs);
	}
	return t->row[side];
}

/* sign (sum of c R) <= sign value, at input i. */
static void
put_row(bound_row *row, const band_form *f, int i, int sign, const mpq_t value, bool strict)
{
	for (int u = 0; u < BAND_UNKNOWNS; u++) {
		if (u < f->unknowns)
			set_big(row->a[u], f->c[u][i]);
		else
			mpq_set_ui(row->a[u], 0, 1);
		if (sign < 0)
			mpq_neg(row->a[u], row->a[u]);
	}
	mpq_set(row->rhs, value);
	if (sign < 0)
		mpq_neg(row->rhs, row->rhs);
	row->strict = strict;
}

/*
 * Every unknown eliminated in turn from the rows of table `*from`, every
 * row that bounds it from above combined with every one from below; the
 * rows left, each of no unknown, in table `*from`.  *decided false where
 * the budget or the table ends first.
 */
static int
eliminate(shape_problem *p, bound_table *t, int count, int unknowns, int *from, bool *decided)
{
	mpq_t x, y, product;
	mpq_init(x);
	mpq_init(y);
	mpq_init(product);
	*decided = true;
	for (int u = 0; u < unknowns && *decided; u++) {
		bound_row *in = t->row[*from], *out = t->row[1 - *from];
		int made = 0;
		for (int r = 0; r < count && *decided; r++) {
			int sign = mpq_sgn(in[r].a[u]);
			if (sign == 0) {
				if (made == BOUNDS_MAX) {
					*decided = false;
					break;
				}
				out = rows_for(t, 1 - *from, made + 1);
				for (int w = 0; w < unknowns; w++)
					mpq_set(out[made].a[w], in[r].a[w]);
				mpq_set(out[made].rhs, in[r].rhs);
				out[made++].strict = in[r].strict;
				continue;
			}
			if (sign < 0)
				continue;
			for (int q = 0; q < count; q++) {
				if (mpq_sgn(in[q].a[u]) >= 0)
					continue;
				if (made == BOUNDS_MAX || !spend(p, 1)) {
					*decided = false;
					break;
				}
				out = rows_for(t, 1 - *from, made + 1);
				/* in[r] times -a_q + in[q] times a_r: unknown u leaves. */
				mpq_neg(x, in[q].a[u]);
				mpq_set(y, in[r].a[u]);
				for (int w = 0; w < unknowns; w++) {
					mpq_mul(product, in[r].a[w], x);
					mpq_mul(out[made].a[w], in[q].a[w], y);
					mpq_add(out[made].a[w], out[made].a[w], product);
				}
				mpq_mul(product, in[r].rhs, x);
				mpq_mul(out[made].rhs, in[q].rhs, y);
				mpq_add(out[made].rhs, out[made].rhs, product);
				out[made++].strict = in[r].strict || in[q].strict;
			}
		}
		count = made;
		*from = 1 - *from;
	}
	mpq_clear(x);
	mpq_clear(y);
	mpq_clear(product);
	return count;
}

/*
 * Whether the rows of table 0 have no real solution: a row left says
 * 0 <= a negative value, or 0 < 0.  False too where that is not decided.
 */
static bool
no_reals_meet(shape_problem *p, bound_table *t, int count, int unknowns, bool *decided)
{
	int from = 0;
	count = eliminate(p, t, count, unknowns, &from, decided);
	for (int r = 0; *decided && r < count; r++) {
		int sign = mpq_sgn(t->row[from][r].rhs);
		if (sign < 0 || (sign == 0 && t->row[from][r].strict))
			return true;
	}
	return false;
}

void
narrow_band(narrowing *s, int at)
{
	shape_problem *p = s->p;
	if (!none_empty(s, at))
		return;
	band_form f;
	if (!band_form_of(s, at, &f) || f.unknowns == 0)
		return;
	bool exact = true;
	for (int i = 0; i < p->points; i++)
		exact = exact && f.below[i] == 0 && f.above[i] == 0;
	/* An exact sum is the polynomial step's. */
	if (exact)
		return;
	/* The same question as last time, in this box or another of the shape, has the same answer.
	 */
	uint64_t met = 0x9e3779b97f4a7c15u;
	auto mix = [&met](int64_t v) {
		met = (met ^ static_cast<uint64_t>(v)) * 0x100000001b3u;
		met ^= met >> 29;
	};
	for (int i = 0; i < p->points; i++) {
		mix(s->at[at][i].part[0].lo);
		mix(s->at[at][i].part[s->at[at][i].count - 1].hi);
		mix(f.base[i]);
		mix(f.den[i]);
		mix(f.below[i]);
		mix(f.above[i]);
		for (int u = 0; u < f.unknowns; u++)
			mix(f.c[u][i]);
	}
	for (int u = 0; u < f.unknowns; u++)
		mix(f.term[u].num.degree * 16 + f.term[u].den.degree);
	if (met == 0)
		met = 1;
	if (s->band_met[at] == met)
		return;
	bound_table *t = bound_table_of(p->work);
	rows_for(t, 0, 2 * SEARCH_POINTS);
	int count = 0;
	mpq_t value, e;
	mpq_init(value);
	mpq_init(e);
	for (int i = 0; i < p->points; i++) {
		const value_set *v = &s->at[at][i];
		/* D (lo - above) - base < sum of c R < D (hi + below) - base. */
		for (int side = 0; side < 2; side++) {
			int64_t error = side ? f.below[i] : f.above[i];
			set_big(value, side ? v->part[v->count - 1].hi : v->part[0].lo);
			set_big(e, error);
			if (side)
				mpq_add(value, value, e);
			else
				mpq_sub(value, value, e);
			set_big(e, f.den[i]);
			mpq_mul(value, value, e);
			set_big(e, f.base[i]);
			mpq_sub(value, value, e);
			put_row(&t->row[0][count++], &f, i, side ? 1 : -1, value, error > 0);
		}
	}
	mpq_clear(value);
	mpq_clear(e);
	bool decided;
	s->step = BY_BANDS;
	if (no_reals_meet(p, t, count, f.unknowns, &decided))
		empty_node(s, at);
	else if (decided)
		s->band_met[at] = met;
}
