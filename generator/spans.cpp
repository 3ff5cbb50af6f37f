/*
 * Intervals of values, and the preimages of the machine's instructions
 * on them.  Every bound is worked out in 64 bits, or known to have passed
 * them on one side (spans.hpp's bound); a set of intervals keeps at most
 * SPANS, joining the closest, which only loosens it.
 *
 * The file reads top to bottom: sets of intervals, a known divisor's
 * preimage, a known dividend's, an operand's.
 */
#include "spans.hpp"

/* Adds [lo, hi], cut to 64 bits; past SPANS intervals the closest two are joined. */
void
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

void
add_values(span_set *set, int64_t lo, int64_t hi)
{
	add_span(set, bound_of(lo), bound_of(hi));
}

span_set
every_value(void)
{
	return span_set{1, {{INT64_MIN, INT64_MAX}}};
}

span_set
intersect(const span_set *a, const span_set *b)
{
	span_set out = {};
	for (int i = 0; i < a->count; i++)
		for (int j = 0; j < b->count; j++)
			add_values(&out, a->s[i].lo > b->s[j].lo ? a->s[i].lo : b->s[j].lo,
			           a->s[i].hi < b->s[j].hi ? a->s[i].hi : b->s[j].hi);
	return out;
}

bool
holds(const span_set *set, int64_t v)
{
	for (int i = 0; i < set->count; i++)
		if (set->s[i].lo <= v && v <= set->s[i].hi)
			return true;
	return false;
}

/* The value of the set that comes first: the smallest magnitude, a positive one before its
 * negative. */
int64_t
first_value(const span_set *set)
{
	int64_t best = 0;
	bool have = false;
	for (int i = 0; i < set->count; i++) {
		const span &s = set->s[i];
		int64_t v = s.lo > 0 ? s.lo : s.hi < 0 ? s.hi : 0;
		if (!have || comes_before(v, best))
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
void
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
span_set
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

bool
is_exact_target(const target *t, int points, int64_t *values)
{
	for (int i = 0; i < points; i++) {
		if (t->at[i].count != 1 || t->at[i].s[0].lo != t->at[i].s[0].hi)
			return false;
		values[i] = static_cast<int64_t>(t->at[i].s[0].lo);
	}
	return true;
}
