/*
 * Shapes refuted by the band their values lie in, where the solver cannot
 * take them apart.  A node built of sums, products, and quotients by a
 * leaf or by known values is, at every input, within a known error of
 * base + sum of coefficient * unknown: each unknown is a real standing for
 * a leaf, a product of them or one over a divisor, and each quotient adds
 * less than 1 to the error, as it truncates.  Where no reals at all put
 * the band across the target at every input, no constants do; reals that
 * do prove nothing, so the answer is only ever REFUTED or UNDECIDED.  The
 * system of inequalities is decided exactly, its unknowns eliminated one
 * by one (Fourier and Motzkin's method) over GMP's rationals.
 *
 * The file reads top to bottom: bands, their arithmetic, the system, the
 * test.
 */
#include "linear.hpp"
#include "solver.hpp"

#include <algorithm>
#include <gmp.h>
#include <initializer_list>

enum {
	/* Unknowns of one band; a node that needs more is given none. */
	BAND_UNKNOWNS = 8,
	/* Bands whose unknowns one system holds, and their coefficients at every input. */
	COLUMN_BANDS = 3,
	COLUMN_LENGTH = COLUMN_BANDS * static_cast<int>(SEARCH_POINTS),
	/* Inequalities the elimination may hold; more leave the shape undecided. */
	BAND_ROWS_MAX = 2048,
	/* Divisors a bound on 1 / c leaves that are tried, before a shape is undecided. */
	RECIPROCAL_SEARCH = 1 << 12,
	/* Unknowns of a system: two bands', and a truncated divisor's value at each input. */
	ROW_UNKNOWNS = 2 * BAND_UNKNOWNS + SEARCH_POINTS,
};

/*
 * value = base + sum of coefficient[u] * the unknown id[u] + e at each
 * input, with |e| < error, or e = 0 where error is 0.
 */
struct band {
	int unknowns;
	int id[BAND_UNKNOWNS];
	mpq_t coefficient[BAND_UNKNOWNS][SEARCH_POINTS];
	mpq_t base[SEARCH_POINTS];
	mpq_t error[SEARCH_POINTS];
};

struct band_work {
	const node *nodes;
	int points;
	int fresh;      /* the next id of an unknown no leaf stands for */
	bool fails;     /* a node met fails at every input, whatever the constants */
	int reciprocal; /* the unknown 1 / c of the last quotient by a leaf c, or -1 */
	/* Every such unknown made: c is a whole number other than 0, so |1 / c| <= 1. */
	int reciprocals[BAND_UNKNOWNS], reciprocal_count;
	bool made[NODES_MAX], has[NODES_MAX];
	band of[NODES_MAX];
};

static void
init_band(band *b)
{
	b->unknowns = 0;
	for (int i = 0; i < SEARCH_POINTS; i++) {
		mpq_init(b->base[i]);
		mpq_init(b->error[i]);
		for (int u = 0; u < BAND_UNKNOWNS; u++)
			mpq_init(b->coefficient[u][i]);
	}
}

static void
clear_band(band *b)
{
	for (int i = 0; i < SEARCH_POINTS; i++) {
		mpq_clear(b->base[i]);
		mpq_clear(b->error[i]);
		for (int u = 0; u < BAND_UNKNOWNS; u++)
			mpq_clear(b->coefficient[u][i]);
	}
}

static void
copy_band(band *to, const band *from, int points)
{
	to->unknowns = from->unknowns;
	for (int u = 0; u < from->unknowns; u++) {
		to->id[u] = from->id[u];
		for (int i = 0; i < points; i++)
			mpq_set(to->coefficient[u][i], from->coefficient[u][i]);
	}
	for (int i = 0; i < points; i++) {
		mpq_set(to->base[i], from->base[i]);
		mpq_set(to->error[i], from->error[i]);
	}
}

/* The index of unknown `id` in b, added with coefficients 0; -1 where b has no room. */
static int
unknown_of(band *b, int id, int points)
{
	for (int u = 0; u < b->unknowns; u++)
		if (b->id[u] == id)
			return u;
	if (b->unknowns == BAND_UNKNOWNS)
		return -1;
	int u = b->unknowns++;
	b->id[u] = id;
	for (int i = 0; i < points; i++)
		mpq_set_ui(b->coefficient[u][i], 0, 1);
	return u;
}

static bool
is_exact(const band *b, int points)
{
	for (int i = 0; i < points; i++)
		if (mpq_sgn(b->error[i]) != 0)
			return false;
	return true;
}

static bool
is_zero(mpq_t const *values, int points)
{
	for (int i = 0; i < points; i++)
		if (mpq_sgn(values[i]) != 0)
			return false;
	return true;
}

static void
set_value(mpq_t to, int64_t v)
{
	mpz_t big;
	mpz_init(big);
	set_int64(big, v);
	mpq_set_z(to, big);
	mpz_clear(big);
}

/* x + 1 or x - 1, in place: the numerator moves by the denominator. */
static void
step_by_one(mpq_t x, int sign)
{
	(sign > 0 ? mpz_add : mpz_sub)(mpq_numref(x), mpq_numref(x), mpq_denref(x));
}

/* out = a + sign * b. */
static bool
band_sum(band *out, const band *a, const band *b, int sign, int points)
{
	copy_band(out, a, points);
	for (int i = 0; i < points; i++) {
		(sign > 0 ? mpq_add : mpq_sub)(out->base[i], out->base[i], b->base[i]);
		mpq_add(out->error[i], out->error[i], b->error[i]);
	}
	for (int v = 0; v < b->unknowns; v++) {
		int u = unknown_of(out, b->id[v], points);
		if (u < 0)
			return false;
		for (int i = 0; i < points; i++)
			(sign > 0 ? mpq_add : mpq_sub)(
			    out->coefficient[u][i], out->coefficient[u][i], b->coefficient[v][i]);
	}
	return true;
}

/* out = a scaled by the exact values by[] at each input. */
static void
band_scaled(band *out, const band *a, mpq_t const *by, int points)
{
	copy_band(out, a, points);
	mpq_t size;
	mpq_init(size);
	for (int i = 0; i < points; i++) {
		mpq_mul(out->base[i], out->base[i], by[i]);
		mpq_abs(size, by[i]);
		mpq_mul(out->error[i], out->error[i], size);
		for (int u = 0; u < out->unknowns; u++)
			mpq_mul(out->coefficient[u][i], out->coefficient[u][i], by[i]);
	}
	mpq_clear(size);
}

/*
 * out = a * b.  Where both hold unknowns, each product of two is a new
 * unknown, which needs both exact: an error times an unknown is not
 * bounded.
 */
static bool
band_product(band_work *w, band *out, const band *a, const band *b)
{
	int points = w->points;
	if (b->unknowns == 0 && is_exact(b, points)) {
		band_scaled(out, a, b->base, points);
		return true;
	}
	if (a->unknowns == 0 && is_exact(a, points)) {
		band_scaled(out, b, a->base, points);
		return true;
	}
	if (!is_exact(a, points) || !is_exact(b, points))
		return false;
	band_scaled(out, a, b->base, points);
	mpq_t term;
	mpq_init(term);
	bool room = true;
	for (int v = 0; v < b->unknowns && room; v++) {
		int u = unknown_of(out, b->id[v], points);
		room = u >= 0;
		for (int i = 0; i < points && room; i++) {
			mpq_mul(term, a->base[i], b->coefficient[v][i]);
			mpq_add(out->coefficient[u][i], out->coefficient[u][i], term);
		}
	}
	for (int u = 0; u < a->unknowns && room; u++)
		for (int v = 0; v < b->unknowns && room; v++) {
			int k = unknown_of(out, w->fresh++, points);
			room = k >= 0;
			for (int i = 0; i < points && room; i++)
				mpq_mul(out->coefficient[k][i], a->coefficient[u][i],
				        b->coefficient[v][i]);
		}
	mpq_clear(term);
	return room;
}

/* Whether b is one unknown at every input, exactly: a leaf, or a value as one. */
static bool
is_one_unknown(const band *b, int points)
{
	if (b->unknowns != 1 || !is_exact(b, points) || !is_zero(b->base, points))
		return false;
	for (int i = 0; i < points; i++)
		if (mpq_cmp_ui(b->coefficient[0][i], 1, 1) != 0)
			return false;
	return true;
}

static const band *band_of(band_work *w, int at);

/*
 * out = a / the divisor node, before its truncation: over one unknown c
 * (a leaf), each unknown becomes itself over c and the base a new unknown
 * 1 / c, the error no larger (|c| >= 1); over exact values, each input
 * divided by its own.  False where the divisor is neither, or 0 at an
 * input.
 */
static bool
band_quotient(band_work *w, band *out, const band *a, int divisor)
{
	int points = w->points;
	const band *d = band_of(w, divisor);
	if (!d)
		return false;
	if (is_one_unknown(d, points)) {
		out->unknowns = 0;
		for (int u = 0; u < a->unknowns; u++) {
			int k = unknown_of(out, w->fresh++, points);
			for (int i = 0; i < points; i++)
				mpq_set(out->coefficient[k][i], a->coefficient[u][i]);
		}
		if (!is_zero(a->base, points)) {
			w->reciprocal = w->fresh;
			if (w->reciprocal_count < BAND_UNKNOWNS)
				w->reciprocals[w->reciprocal_count++] = w->fresh;
			int k = unknown_of(out, w->fresh++, points);
			if (k < 0)
				return false;
			for (int i = 0; i < points; i++)
				mpq_set(out->coefficient[k][i], a->base[i]);
		}
		for (int i = 0; i < points; i++) {
			mpq_set_ui(out->base[i], 0, 1);
			mpq_set(out->error[i], a->error[i]);
		}
		return true;
	}
	if (d->unknowns != 0 || !is_exact(d, points))
		return false;
	for (int i = 0; i < points; i++)
		if (mpq_sgn(d->base[i]) == 0) {
			w->fails = true;
			return false;
		}
	mpq_t by[SEARCH_POINTS];
	for (int i = 0; i < points; i++) {
		mpq_init(by[i]);
		mpq_inv(by[i], d->base[i]);
	}
	band_scaled(out, a, by, points);
	for (int i = 0; i < points; i++)
		mpq_clear(by[i]);
	return true;
}

/*
 * A value over itself, twice itself or itself times a leaf c: 1, 0 and
 * trunc(1 / c), one value at every input, wherever the run goes on.  A
 * divisor that is a value less itself fails every run.
 */
static bool
self_ratio(band_work *w, band *out, const node *n)
{
	const node *d = &w->nodes[n->right];
	bool twice = d->kind == N_OP && d->left == n->left && d->right == n->left;
	if (twice && d->op == S_SUB) {
		w->fails = true;
		return true;
	}
	if (n->right == n->left || (twice && d->op == S_ADD)) {
		for (int i = 0; i < w->points; i++)
			mpq_set_ui(out->base[i], n->right == n->left ? 1 : 0, 1);
		return true;
	}
	if (d->kind != N_OP || d->op != S_MUL)
		return false;
	int other = d->left == n->left ? d->right : d->right == n->left ? d->left : -1;
	if (other == n->left) {
		/* trunc(1 / v): -1, 0 or 1, within 2 of 0. */
		for (int i = 0; i < w->points; i++)
			mpq_set_ui(out->error[i], 2, 1);
		return true;
	}
	if (other < 0 || !is_leaf(&w->nodes[other]))
		return false;
	int u = unknown_of(out, w->fresh++, w->points);
	for (int i = 0; i < w->points; i++)
		mpq_set_ui(out->coefficient[u][i], 1, 1);
	return true;
}

/*
 * The dividend of the quotient n by one unknown, through every quotient by
 * one unknown before it: (v / b) / c is v / (b c), truncated once, and b c
 * is one unknown too, whatever its size.
 */
static int
undivided(band_work *w, const node *n)
{
	const band *by = band_of(w, n->right);
	int at = n->left;
	if (!by || !is_one_unknown(by, w->points))
		return at;
	for (;;) {
		const node *inner = &w->nodes[at];
		const band *inner_by =
		    inner->kind == N_OP && inner->op == S_DIV ? band_of(w, inner->right) : nullptr;
		if (!inner_by || !is_one_unknown(inner_by, w->points))
			return at;
		at = inner->left;
	}
}

/* The band of node `at`, made once however often the node is met; null where it has none. */
static const band *
band_of(band_work *w, int at)
{
	if (w->made[at])
		return w->has[at] ? &w->of[at] : nullptr;
	const node *n = &w->nodes[at];
	band *out = &w->of[at];
	init_band(out);
	w->made[at] = true;
	bool has = true;
	if (n->symbols == 0) {
		for (int i = 0; i < w->points; i++)
			set_value(out->base[i], n->value[i]);
	} else if (is_leaf(n)) {
		int u = unknown_of(out, at, w->points);
		for (int i = 0; i < w->points; i++)
			mpq_set_ui(out->coefficient[u][i], 1, 1);
	} else {
		const band *left = band_of(w, n->left);
		const band *right = n->op == S_DIV ? nullptr : band_of(w, n->right);
		if (!left || (n->op != S_DIV && !right))
			has = false;
		else if (n->op == S_ADD || n->op == S_SUB)
			has = band_sum(out, left, right, n->op == S_ADD ? 1 : -1, w->points);
		else if (n->op == S_MUL)
			has = band_product(w, out, left, right);
		else if (self_ratio(w, out, n))
			has = true;
		else {
			const band *dividend = band_of(w, undivided(w, n));
			has = dividend && band_quotient(w, out, dividend, n->right);
			for (int i = 0; i < w->points && has; i++)
				step_by_one(out->error[i], 1);
		}
	}
	w->has[at] = has;
	return has ? out : nullptr;
}

/* One inequality: sum of a[u] * t[u] < b, or <= b where not strict. */
struct band_row {
	mpq_t a[ROW_UNKNOWNS];
	mpq_t b;
	bool strict;
};

/*
 * What one thread's bands keep from one shape to the next: the nodes'
 * bands, and two tables of rows, the one eliminated from and the one
 * made, in blocks made and initialised as first used, so that a thread
 * holds only as many rows as its largest system has needed.
 */
enum { ROW_BLOCK = 64 };

struct band_tables {
	band_work w;
	band_row *rows[2][int{BAND_ROWS_MAX} / ROW_BLOCK];
};

band_tables *
new_band_tables(void)
{
	return new band_tables();
}

static band_row *
row_at(shape_problem *p, int table, int k)
{
	band_row *&block = p->work->bands->rows[table][k / ROW_BLOCK];
	if (!block) {
		block = new band_row[ROW_BLOCK];
		for (int r = 0; r < ROW_BLOCK; r++) {
			for (int u = 0; u < ROW_UNKNOWNS; u++)
				mpq_init(block[r].a[u]);
			mpq_init(block[r].b);
		}
	}
	return &block[k % ROW_BLOCK];
}

/* Whether a row with no unknowns left holds. */
static bool
row_holds(const band_row *r)
{
	int sign = mpq_sgn(r->b);
	return r->strict ? sign > 0 : sign >= 0;
}

/* Whether row r has no unknown left among the first `unknowns`. */
static bool
is_bare(const band_row *r, int unknowns)
{
	for (int u = 0; u < unknowns; u++)
		if (mpq_sgn(r->a[u]) != 0)
			return false;
	return true;
}

/* The values an unknown kept out of the elimination may take: within [lo, hi], where there. */
struct band_range {
	bool known, has_lo, has_hi;
	mpq_t lo, hi;
};

/*
 * Whether some reals t satisfy every row of table 0 (count of them, in
 * `unknowns` unknowns), and where `keep` is one, the values it may take.
 * Each step eliminates the unknown that makes the fewest rows; an unknown
 * bounded on one side only takes its rows with it, and a row left with no
 * unknowns is checked as it is made.  UNDECIDED where the rows outgrow
 * the table.
 */
static verdict
rows_projected(shape_problem *p, int count, int unknowns, int keep, band_range *range)
{
	int from = 0;
	bool gone[ROW_UNKNOWNS] = {};
	mpq_t scale;
	mpq_init(scale);
	verdict v = UNDECIDED;
	if (range)
		range->known = false;
	for (int k = 0; k < count; k++)
		if (is_bare(row_at(p, 0, k), unknowns) && !row_holds(row_at(p, 0, k)))
			v = REFUTED;
	for (int left = unknowns - (keep >= 0); left > 0 && v == UNDECIDED; left--) {
		int u = -1;
		long best = 0;
		for (int j = 0; j < unknowns; j++) {
			if (gone[j] || j == keep)
				continue;
			long up = 0, down = 0;
			for (int k = 0; k < count; k++) {
				int sign = mpq_sgn(row_at(p, from, k)->a[j]);
				up += sign > 0;
				down += sign < 0;
			}
			if (u < 0 || up * down < best) {
				u = j;
				best = up * down;
			}
		}
		gone[u] = true;
		int to = 1 - from, made = 0;
		for (int k = 0; k < count; k++) {
			band_row *r = row_at(p, from, k);
			if (mpq_sgn(r->a[u]) != 0)
				continue;
			band_row *o = row_at(p, to, made++);
			for (int j = 0; j < unknowns; j++)
				mpq_set(o->a[j], r->a[j]);
			mpq_set(o->b, r->b);
			o->strict = r->strict;
		}
		for (int k = 0; k < count && v == UNDECIDED; k++) {
			band_row *up = row_at(p, from, k);
			if (mpq_sgn(up->a[u]) <= 0)
				continue;
			for (int m = 0; m < count && v == UNDECIDED; m++) {
				band_row *down = row_at(p, from, m);
				if (mpq_sgn(down->a[u]) >= 0)
					continue;
				if (made == BAND_ROWS_MAX || !spend(p, 1)) {
					mpq_clear(scale);
					return UNDECIDED;
				}
				/* up / up.a[u] + down / |down.a[u]|: t[u] cancels. */
				band_row *o = row_at(p, to, made);
				for (int j = 0; j < unknowns; j++) {
					mpq_div(o->a[j], up->a[j], up->a[u]);
					mpq_div(scale, down->a[j], down->a[u]);
					mpq_sub(o->a[j], o->a[j], scale);
				}
				mpq_set_ui(o->a[u], 0, 1);
				mpq_div(o->b, up->b, up->a[u]);
				mpq_div(scale, down->b, down->a[u]);
				mpq_sub(o->b, o->b, scale);
				o->strict = up->strict || down->strict;
				if (!is_bare(o, unknowns))
					made++;
				else if (!row_holds(o))
					v = REFUTED;
			}
		}
		count = made;
		from = to;
	}
	if (keep >= 0 && v == UNDECIDED) {
		/*
		 * Only the kept unknown is left: a t < or <= b bounds it on a's
		 * side, and the tightest bounds either way must leave room.
		 */
		range->has_lo = range->has_hi = false;
		bool open_lo = false, open_hi = false;
		for (int k = 0; k < count && v == UNDECIDED; k++) {
			band_row *r = row_at(p, from, k);
			int sign = mpq_sgn(r->a[keep]);
			if (sign == 0) {
				if (!row_holds(r))
					v = REFUTED;
				continue;
			}
			mpq_div(scale, r->b, r->a[keep]);
			bool &has = sign > 0 ? range->has_hi : range->has_lo;
			bool &open = sign > 0 ? open_hi : open_lo;
			mpq_t &end = sign > 0 ? range->hi : range->lo;
			int against = has ? mpq_cmp(scale, end) * sign : -1;
			if (against < 0 || (against == 0 && r->strict)) {
				mpq_set(end, scale);
				open = r->strict;
			}
			has = true;
		}
		if (v == UNDECIDED && range->has_lo && range->has_hi) {
			int order = mpq_cmp(range->lo, range->hi);
			if (order > 0 || (order == 0 && (open_lo || open_hi)))
				v = REFUTED;
		}
		range->known = v == UNDECIDED;
	}
	mpq_clear(scale);
	return v;
}

/* Whether some reals t satisfy every row of table 0. */
static verdict
rows_feasible(shape_problem *p, int count, int unknowns)
{
	return rows_projected(p, count, unknowns, -1, nullptr);
}

/*
 * The unknowns of up to COLUMN_BANDS bands, as columns: an unknown's
 * coefficients in the first band at each input, then in the second and
 * the third.
 */
struct band_columns {
	int count, length;
	mpq_t of[COLUMN_BANDS * BAND_UNKNOWNS][COLUMN_LENGTH];
};

static void
coefficients_into(mpq_t *to, const band *b, int id, int points)
{
	for (int i = 0; i < points; i++)
		mpq_set_ui(to[i], 0, 1);
	for (int u = 0; b && u < b->unknowns; u++)
		if (b->id[u] == id)
			for (int i = 0; i < points; i++)
				mpq_set(to[i], b->coefficient[u][i]);
}

static void
gather_columns(band_columns *c, const band *const *bands, int count, int points, int first = -1)
{
	int ids[COLUMN_BANDS * BAND_UNKNOWNS];
	c->count = 0;
	c->length = count * points;
	for (int k = 0; k < count; k++)
		for (int u = 0; u < bands[k]->unknowns; u++) {
			int j = 0;
			while (j < c->count && ids[j] != bands[k]->id[u])
				j++;
			if (j == c->count)
				ids[c->count++] = bands[k]->id[u];
		}
	for (int j = 1; j < c->count; j++)
		if (ids[j] == first)
			std::swap(ids[0], ids[j]);
	for (int j = 0; j < c->count; j++) {
		for (int i = 0; i < c->length; i++)
			mpq_init(c->of[j][i]);
		for (int k = 0; k < count; k++)
			coefficients_into(c->of[j] + k * points, bands[k], ids[j], points);
	}
}

static void
clear_columns(band_columns *c)
{
	for (int k = 0; k < c->count; k++)
		for (int i = 0; i < c->length; i++)
			mpq_clear(c->of[k][i]);
}

/*
 * The columns cut to a basis of the values they span, as their indices
 * into `basis`; the rank.  Only the span matters to reals that are free.
 */
static int
column_basis(const band_columns *c, int *basis, int skip = -1)
{
	mpq_t m[COLUMN_BANDS * BAND_UNKNOWNS][COLUMN_LENGTH], factor, term;
	mpq_init(factor);
	mpq_init(term);
	for (int u = 0; u < c->count; u++)
		for (int i = 0; i < c->length; i++) {
			mpq_init(m[u][i]);
			mpq_set(m[u][i], c->of[u][i]);
		}
	int rank = 0;
	bool pivot_used[COLUMN_LENGTH] = {};
	for (int u = 0; u < c->count; u++) {
		/* Column u is reduced by the pivots before it: a pivot where it is left nonzero. */
		int pivot = -1;
		if (u == skip)
			continue;
		for (int i = 0; i < c->length && pivot < 0; i++)
			if (!pivot_used[i] && mpq_sgn(m[u][i]) != 0)
				pivot = i;
		if (pivot < 0)
			continue;
		pivot_used[pivot] = true;
		basis[rank++] = u;
		for (int v = u + 1; v < c->count; v++) {
			if (mpq_sgn(m[v][pivot]) == 0)
				continue;
			mpq_div(factor, m[v][pivot], m[u][pivot]);
			for (int i = 0; i < c->length; i++) {
				mpq_mul(term, factor, m[u][i]);
				mpq_sub(m[v][i], m[v][i], term);
			}
		}
	}
	for (int u = 0; u < c->count; u++)
		for (int i = 0; i < c->length; i++)
			mpq_clear(m[u][i]);
	mpq_clear(factor);
	mpq_clear(term);
	return rank;
}

/*
 * Whether the unknown `id`, gathered first, is a column no other holds
 * too, so that the values the system leaves it are its own.
 */
static bool
is_apart(const band_columns *columns, const band *const *bands, int count, int id, const int *basis,
         int rank)
{
	bool has = false;
	for (int k = 0; k < count; k++)
		for (int u = 0; u < bands[k]->unknowns; u++)
			has = has || (id >= 0 && bands[k]->id[u] == id);
	int others[COLUMN_BANDS * BAND_UNKNOWNS];
	return has && rank > 0 && basis[0] == 0 && column_basis(columns, others, 0) == rank - 1;
}

/* What a row is made of: a sum of the bands times factors at input i, as the system sees it. */
struct row_side {
	const band_columns *columns;
	const int *basis;
	int rank, points, i;
	const band *const *bands;
	int count;    /* of bands */
	int unknowns; /* the rank, and the divisors' own values after */
};

/*
 * Row k of table 0: sign * (sum of by[b] * band b + extra_by * the unknown
 * `extra`) < or <= bound at input i; extra -1 for none.
 */
static void
set_row(shape_problem *p, int k, const row_side *at, mpq_t const *by, int extra,
        const mpq_t extra_by, int sign, const mpq_t bound, bool strict)
{
	band_row *r = row_at(p, 0, k);
	mpq_t term, base;
	mpq_inits(term, base, nullptr);
	for (int u = 0; u < at->unknowns; u++)
		mpq_set_ui(r->a[u], 0, 1);
	for (int b = 0; b < at->count; b++) {
		for (int u = 0; u < at->rank; u++) {
			mpq_mul(term, by[b], at->columns->of[at->basis[u]][b * at->points + at->i]);
			mpq_add(r->a[u], r->a[u], term);
		}
		mpq_mul(term, by[b], at->bands[b]->base[at->i]);
		mpq_add(base, base, term);
	}
	if (extra >= 0)
		mpq_set(r->a[extra], extra_by);
	for (int u = 0; u < at->unknowns && sign < 0; u++)
		mpq_neg(r->a[u], r->a[u]);
	if (sign < 0)
		mpq_neg(base, base);
	mpq_sub(r->b, bound, base);
	r->strict = strict;
	mpq_clears(term, base, nullptr);
}

/*
 * The values w may take for a value in t at input i: w itself, or w
 * truncated toward 0 where `truncated` says so.
 */
struct band_target {
	mpq_t lo, hi;
	bool open_lo, open_hi;
};

static void
target_of(band_target *to, const target *t, int i, bool truncated)
{
	const span_set &at = t->at[i];
	int64_t low = at.s[0].lo, high = at.s[at.count - 1].hi;
	set_value(to->lo, low);
	set_value(to->hi, high);
	to->open_lo = to->open_hi = false;
	if (!truncated)
		return;
	/* trunc(w) within [low, high]: w rounds toward 0 from past either end. */
	to->open_lo = low <= 0;
	if (to->open_lo)
		step_by_one(to->lo, -1);
	to->open_hi = high >= 0;
	if (to->open_hi)
		step_by_one(to->hi, 1);
}

/* An unknown 1 / c that band b holds; -1 if none. */
static int
reciprocal_in(const band_work *w, const band *b)
{
	for (int k = 0; k < w->reciprocal_count; k++)
		for (int u = 0; u < b->unknowns; u++)
			if (b->id[u] == w->reciprocals[k])
				return b->id[u];
	return -1;
}

/*
 * Whether no reals put band b within target t at every input, b being a
 * quotient before its truncation where `truncated` says so.
 */
static verdict
refute_band(shape_problem *p, const band *b, const target *t, bool truncated, int reciprocal = -1,
            band_range *range = nullptr)
{
	band_columns columns;
	int first = reciprocal >= 0 ? reciprocal : reciprocal_in(&p->work->bands->w, b);
	gather_columns(&columns, &b, 1, p->points, first);
	int basis[COLUMN_BANDS * BAND_UNKNOWNS];
	int rank = column_basis(&columns, basis);
	/*
	 * An unknown 1 / c that no other column holds too is the system's
	 * first unknown itself: it is bounded by 1 either way, and where asked
	 * for, its values are read off.
	 */
	bool apart = is_apart(&columns, &b, 1, first, basis, rank);
	int keep = apart && reciprocal >= 0 ? 0 : -1;
	verdict v = UNDECIDED;
	if (range)
		range->known = false;
	/*
	 * With as many columns as inputs, reals meet any target, so the
	 * system is left unmade unless a range is asked for: bounding 1 / c
	 * could refute it, but costs set c's cases a fifth of their time.
	 */
	if (rank < p->points || keep == 0) {
		band_target want;
		mpq_t one, zero;
		mpq_inits(want.lo, want.hi, one, zero, nullptr);
		mpq_set_ui(one, 1, 1);
		for (int i = 0; i < p->points; i++) {
			target_of(&want, t, i, truncated);
			if (mpq_sgn(b->error[i]) != 0) {
				mpq_sub(want.lo, want.lo, b->error[i]);
				mpq_add(want.hi, want.hi, b->error[i]);
				want.open_lo = want.open_hi = true;
			}
			row_side at = {&columns, basis, rank, p->points, i, &b, 1, rank};
			set_row(p, 2 * i, &at, &one, -1, zero, 1, want.hi, want.open_hi);
			mpq_neg(want.lo, want.lo);
			set_row(p, 2 * i + 1, &at, &one, -1, zero, -1, want.lo, want.open_lo);
		}
		int rows = 2 * p->points;
		for (int sign = 1; apart && sign >= -1; sign -= 2) {
			band_row *r = row_at(p, 0, rows++);
			for (int u = 0; u < rank; u++)
				mpq_set_si(r->a[u], u == 0 ? sign : 0, 1);
			mpq_set_ui(r->b, 1, 1);
			r->strict = false;
		}
		v = rows_projected(p, rows, rank, keep, keep == 0 ? range : nullptr);
		mpq_clears(want.lo, want.hi, one, zero, nullptr);
	}
	clear_columns(&columns);
	return v;
}

/*
 * Whether no reals put n / d within target t at every input, before the
 * truncation: for each choice of d's sign at each input, n lies between
 * the ends of the target times d, and |d| is at least 1.  Where d is
 * itself truncated, its value at that input is an unknown of its own,
 * within d's error of d, so that the ends multiply it exactly.
 */
static verdict
refute_quotient(shape_problem *p, const band *n, const band *d, const target *t, int leaf = -1,
                band_range *hull = nullptr)
{
	const band *bands[2] = {n, d};
	band_columns columns;
	gather_columns(&columns, bands, 2, p->points, leaf);
	int basis[COLUMN_BANDS * BAND_UNKNOWNS];
	int rank = column_basis(&columns, basis);
	int keep = hull && is_apart(&columns, bands, 2, leaf, basis, rank) ? 0 : -1;
	band_range range;
	mpq_inits(range.lo, range.hi, nullptr);
	bool bounded = keep == 0, any = false;
	band_target want[SEARCH_POINTS];
	int own[SEARCH_POINTS], unknowns = rank;
	for (int i = 0; i < p->points; i++) {
		mpq_inits(want[i].lo, want[i].hi, nullptr);
		target_of(&want[i], t, i, true);
		own[i] = mpq_sgn(d->error[i]) != 0 ? unknowns++ : -1;
	}
	mpq_t one, minus_one, zero, by[2];
	mpq_inits(one, minus_one, zero, by[0], by[1], nullptr);
	mpq_set_ui(one, 1, 1);
	mpq_set_si(minus_one, -1, 1);
	verdict v = REFUTED;
	for (int signs = 0; signs < 1 << p->points && (v == REFUTED || bounded); signs++) {
		if (!spend(p, 1)) {
			v = UNDECIDED;
			bounded = false;
			break;
		}
		int rows = 0;
		for (int i = 0; i < p->points; i++) {
			int sign = signs >> i & 1 ? -1 : 1;
			row_side at = {&columns, basis, rank, p->points, i, bands, 2, unknowns};
			int z = own[i];
			/* The divisor's value: d itself, or z within d's error of it. */
			const mpq_t &d_by = z < 0 ? one : zero;
			mpq_set_ui(by[0], 0, 1);
			if (z >= 0) {
				mpq_set(by[1], minus_one);
				set_row(p, rows++, &at, by, z, one, 1, d->error[i], true);
				mpq_set(by[1], one);
				set_row(p, rows++, &at, by, z, minus_one, 1, d->error[i], true);
			}
			/* sign * divisor >= 1. */
			mpq_set(by[1], d_by);
			set_row(p, rows++, &at, by, z, one, -sign, minus_one, false);
			/* sign * (n - end * divisor) on the end's side of 0, or past it by less
			 * than n's error. */
			mpq_set(by[0], one);
			for (int end = 0; end < 2; end++) {
				const mpq_t &e = end ? want[i].hi : want[i].lo;
				mpq_t minus_end;
				mpq_init(minus_end);
				mpq_neg(minus_end, e);
				mpq_mul(by[1], minus_end, d_by);
				bool open = end ? want[i].open_hi : want[i].open_lo;
				if (mpq_sgn(n->error[i]) != 0)
					open = true;
				set_row(p, rows++, &at, by, z, minus_end, end ? sign : -sign,
				        n->error[i], open);
				mpq_clear(minus_end);
			}
		}
		verdict here =
		    rows_projected(p, rows, unknowns, keep, keep == 0 ? &range : nullptr);
		if (here == REFUTED)
			continue;
		v = UNDECIDED;
		/* The leaf's values over every choice of signs that some reals meet. */
		bounded = bounded && range.known && range.has_lo && range.has_hi;
		if (bounded && (!any || mpq_cmp(range.lo, hull->lo) < 0))
			mpq_set(hull->lo, range.lo);
		if (bounded && (!any || mpq_cmp(range.hi, hull->hi) > 0))
			mpq_set(hull->hi, range.hi);
		any = true;
	}
	if (hull) {
		hull->known = bounded && any;
		hull->has_lo = hull->has_hi = hull->known;
	}
	for (int i = 0; i < p->points; i++)
		mpq_clears(want[i].lo, want[i].hi, nullptr);
	mpq_clears(one, minus_one, zero, by[0], by[1], range.lo, range.hi, nullptr);
	clear_columns(&columns);
	return v;
}

/*
 * Whether no reals put g * a + q within target t at every input, q = n / d
 * truncated, g = 1 or -1, a and d exact: q lies within 1 of the target
 * less g * a, and n against d times those ends, for each choice of d's
 * sign, brings in the products of a's unknowns and d's, as the band ad.
 */
static verdict
refute_sum_of_quotient(shape_problem *p, int g, const band *n, const band *d, const band *ad,
                       const target *t)
{
	const band *bands[3] = {n, d, ad};
	band_columns columns;
	gather_columns(&columns, bands, 3, p->points);
	int basis[COLUMN_BANDS * BAND_UNKNOWNS];
	int rank = column_basis(&columns, basis);
	mpq_t one, minus_one, zero, by[3], end[2];
	mpq_inits(one, minus_one, zero, by[0], by[1], by[2], end[0], end[1], nullptr);
	mpq_set_ui(one, 1, 1);
	mpq_set_si(minus_one, -1, 1);
	verdict v = REFUTED;
	for (int signs = 0; signs < 1 << p->points && v == REFUTED; signs++) {
		if (!spend(p, 1)) {
			v = UNDECIDED;
			break;
		}
		int rows = 0;
		for (int i = 0; i < p->points; i++) {
			int sign = signs >> i & 1 ? -1 : 1;
			row_side at = {&columns, basis, rank, p->points, i, bands, 3, rank};
			/* sign * d >= 1. */
			mpq_set_ui(by[0], 0, 1);
			mpq_set(by[1], one);
			mpq_set_ui(by[2], 0, 1);
			set_row(p, rows++, &at, by, -1, zero, -sign, minus_one, false);
			/* q within (low - 1, high + 1) less g * a. */
			const span_set &within = t->at[i];
			set_value(end[0], within.s[0].lo);
			set_value(end[1], within.s[within.count - 1].hi);
			step_by_one(end[0], -1);
			step_by_one(end[1], 1);
			/* sign * (n - end * d + g * ad) on the end's side of 0, or past it by less
			 * than n's error. */
			mpq_set(by[0], one);
			mpq_set_si(by[2], g, 1);
			for (int k = 0; k < 2; k++) {
				mpq_neg(by[1], end[k]);
				set_row(p, rows++, &at, by, -1, zero, k ? sign : -sign, n->error[i],
				        true);
			}
		}
		v = rows_feasible(p, rows, rank);
	}
	mpq_clears(one, minus_one, zero, by[0], by[1], by[2], end[0], end[1], nullptr);
	clear_columns(&columns);
	return v;
}

/*
 * (n / d) / c is n / (d c), the truncations one: with n and d bands, and
 * d c a band, it is a quotient of two.
 */
static verdict
refute_quotient_of_quotient(shape_problem *p, band_work *w, const node *at, const band *c,
                            const target *t)
{
	const node *q = &p->nodes[at->left];
	if (q->kind != N_OP || q->op != S_DIV)
		return UNDECIDED;
	const band *n = band_of(w, q->left), *d = band_of(w, q->right);
	if (!n || !d)
		return UNDECIDED;
	band dc;
	init_band(&dc);
	verdict v = band_product(w, &dc, d, c) ? refute_quotient(p, n, &dc, t) : UNDECIDED;
	clear_band(&dc);
	return v;
}

/*
 * A sum or difference of a value with a band and a quotient of two, the
 * divisor exact: q = n / d, with a's sign in the sum taken over to q's
 * side.
 */
static verdict
refute_sum(shape_problem *p, band_work *w, const node *n, const target *t)
{
	for (int side = 0; side < 2; side++) {
		int q_at = side ? n->right : n->left, a_at = side ? n->left : n->right;
		const node *q = &p->nodes[q_at];
		if (q->kind != N_OP || q->op != S_DIV)
			continue;
		const band *a = band_of(w, a_at), *top = band_of(w, q->left),
		           *d = band_of(w, q->right);
		if (!a || !top || !d || !is_exact(d, p->points) || !is_exact(a, p->points))
			continue;
		/* a + q, q - a as -a + q, and a - q as -(-a + q), the target negated. */
		int g = n->op == S_ADD ? 1 : -1;
		target negated;
		bool negate = n->op == S_SUB && q_at == n->right;
		for (int i = 0; i < p->points && negate; i++) {
			const span_set &at = t->at[i];
			if (at.s[0].lo == INT64_MIN)
				return UNDECIDED;
			negated.at[i].count = 1;
			negated.at[i].s[0].lo = -at.s[at.count - 1].hi;
			negated.at[i].s[0].hi = -at.s[0].lo;
		}
		band ad;
		init_band(&ad);
		verdict v = UNDECIDED;
		if (band_product(w, &ad, a, d))
			v = refute_sum_of_quotient(p, g, top, d, &ad, negate ? &negated : t);
		clear_band(&ad);
		if (v == REFUTED)
			return v;
	}
	return UNDECIDED;
}

/* x into an integer rounded down or up; false where it leaves 64 bits. */
static bool
rounded(const mpq_t x, bool up, int64_t *to)
{
	mpz_t q;
	mpz_init(q);
	(up ? mpz_cdiv_q : mpz_fdiv_q)(q, mpq_numref(x), mpq_denref(x));
	bool fits = big_to_int64(q, to);
	mpz_clear(q);
	return fits;
}

/*
 * The divisors c that 1 / c within the range leaves, loosely: [first,
 * last] of one sign, or first > last where the range holds 0 or leaves
 * more than RECIPROCAL_SEARCH.
 */
static void
divisors_between(const band_range *range, int64_t *first, int64_t *last)
{
	bool positive = range->has_lo && mpq_sgn(range->lo) > 0;
	bool negative = range->has_hi && mpq_sgn(range->hi) < 0;
	if (!positive && !negative)
		return;
	/* 1 / c in [lo, hi], of one sign: c in [1 / hi, 1 / lo], as far as each end is known. */
	int64_t low = positive ? 1 : INT64_MIN, high = positive ? INT64_MAX : -1;
	mpq_t inverse;
	mpq_init(inverse);
	bool fits = true;
	if (range->has_hi) {
		mpq_inv(inverse, range->hi);
		fits = rounded(inverse, false, &low);
	}
	if (fits && range->has_lo) {
		mpq_inv(inverse, range->lo);
		fits = rounded(inverse, true, &high);
	}
	mpq_clear(inverse);
	low = positive ? std::max<int64_t>(low, 1) : low;
	high = negative ? std::min<int64_t>(high, -1) : high;
	if (fits && low <= high &&
	    static_cast<uint64_t>(high) - static_cast<uint64_t>(low) < RECIPROCAL_SEARCH) {
		*first = low;
		*last = high;
	}
}

/* The integers within a range, where fewer than RECIPROCAL_SEARCH; else first > last. */
static void
values_between(const band_range *range, int64_t *first, int64_t *last)
{
	int64_t low, high;
	if (rounded(range->lo, true, &low) && rounded(range->hi, false, &high) && low <= high &&
	    static_cast<uint64_t>(high) - static_cast<uint64_t>(low) < RECIPROCAL_SEARCH) {
		*first = low;
		*last = high;
	}
}

/* A NUM's leaf among the unknowns of a, else of b; -1 if none. */
static int
leaf_in(const shape_problem *p, const band *a, const band *b)
{
	for (const band *in : {a, b})
		for (int u = 0; u < in->unknowns; u++)
			if (in->id[u] < p->node_count && p->nodes[in->id[u]].kind == N_SYMBOL)
				return in->id[u];
	return -1;
}

verdict
refute_by_bands(shape_problem *p, int at, const target *t)
{
	if (!spend(p, 1))
		return UNDECIDED;
	band_work &w = p->work->bands->w;
	w.nodes = p->nodes;
	w.points = p->points;
	w.fresh = NODES_MAX;
	w.fails = false;
	w.reciprocal_count = 0;
	for (int k = 0; k < p->node_count; k++)
		w.made[k] = false;
	const node *n = &p->nodes[at];
	band top;
	init_band(&top);
	verdict v = UNDECIDED;
	/* The values of a leaf that the bands leave, to be tried one by one. */
	int64_t first = 1, last = 0;
	int leaf = -1;
	const band *whole = band_of(&w, at);
	if (w.fails)
		v = REFUTED;
	else if (n->kind == N_OP && n->op == S_DIV) {
		/* A quotient is taken before its truncation, which the target then allows for. */
		const band *left = band_of(&w, n->left), *right = band_of(&w, n->right);
		int dividend = undivided(&w, n);
		const band *whole_dividend = band_of(&w, dividend);
		w.reciprocal = -1;
		if (whole_dividend && band_quotient(&w, &top, whole_dividend, n->right)) {
			band_range range;
			mpq_inits(range.lo, range.hi, nullptr);
			/* 1 / c is 1 / (b c) where the dividend was divided by b before. */
			bool alone = dividend == n->left;
			leaf = p->nodes[n->right].kind == N_SYMBOL && alone ? n->right : -1;
			v = refute_band(p, &top, t, true, leaf >= 0 ? w.reciprocal : -1, &range);
			if (v == UNDECIDED && leaf >= 0 && range.known)
				divisors_between(&range, &first, &last);
			mpq_clears(range.lo, range.hi, nullptr);
		} else if (whole)
			v = refute_band(p, whole, t, false);
		else if (left && right) {
			band_range hull;
			mpq_inits(hull.lo, hull.hi, nullptr);
			leaf = leaf_in(p, right, left);
			v = refute_quotient(p, left, right, t, leaf, &hull);
			if (v == UNDECIDED && hull.known)
				values_between(&hull, &first, &last);
			mpq_clears(hull.lo, hull.hi, nullptr);
		} else if (right)
			v = refute_quotient_of_quotient(p, &w, n, right, t);
	} else if (whole)
		v = refute_band(p, whole, t, false);
	else if (n->kind == N_OP && (n->op == S_ADD || n->op == S_SUB))
		v = refute_sum(p, &w, n, t);
	clear_band(&top);
	for (int k = 0; k < p->node_count; k++)
		if (w.made[k])
			clear_band(&w.of[k]);
	if (w.fails)
		return REFUTED;
	if (v != UNDECIDED || first > last)
		return v;
	/* Each value left solved as known, the first in the order of constants first. */
	return solve_with_leaf_within(p, at, t, leaf, first, last);
}
