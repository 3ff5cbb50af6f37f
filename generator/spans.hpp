/*
 * The targets of the solver: intervals of 64-bit values at each input,
 * and the exact preimages of an instruction whose other operand is known
 * (spans.cpp).  Bounds worked out past 64 bits keep the side they fell
 * to; division rounded either way.
 */
#ifndef STACKTOOLS_SPANS_HPP
#define STACKTOOLS_SPANS_HPP

#include "solver.hpp"

#include <cstdint>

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

/* a / b rounded down and up; b is not 0, and a / b fits. */
inline int64_t
floor_div(int64_t a, int64_t b)
{
	int64_t q = a / b;
	return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

inline int64_t
ceil_div(int64_t a, int64_t b)
{
	int64_t q = a / b;
	return (a % b != 0 && ((a < 0) == (b < 0))) ? q + 1 : q;
}

inline uint64_t
magnitude(int64_t v)
{
	return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

inline bound
bound_of(int64_t v)
{
	return {v, BOUND_IN};
}

inline bound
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

inline bound
bound_product(int64_t a, int64_t b)
{
	bound r = {0, BOUND_IN};
	if (__builtin_mul_overflow(a, b, &r.value))
		r.side = (a < 0) == (b < 0) ? BOUND_ABOVE : BOUND_BELOW;
	return r;
}

inline bound
bound_negated(int64_t v)
{
	return v == INT64_MIN ? bound{0, BOUND_ABOVE} : bound_of(-v);
}

/* A bound past 64 bits as the end it fell past: no run keeps such a value. */
inline int64_t
saturated(bound b)
{
	return b.side == BOUND_ABOVE ? INT64_MAX : b.side == BOUND_BELOW ? INT64_MIN : b.value;
}

inline int64_t
saturated_sum(int64_t a, int64_t b, int sign)
{
	return saturated(bound_sum(bound_of(a), b, sign));
}

inline int64_t
saturated_product(int64_t a, int64_t b)
{
	return saturated(bound_product(a, b));
}

/* a / d truncated, d not 0; INT64_MIN / -1, which no run gets past, as INT64_MAX. */
inline int64_t
saturated_quotient(int64_t a, int64_t d)
{
	return a == INT64_MIN && d == -1 ? INT64_MAX : a / d;
}

/*
 * The least b in [low, high] where a monotone test turns true; false
 * where it never does.
 */
template <class Test>
inline bool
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

/* Adds [lo, hi], cut to 64 bits; past SPANS intervals the closest two are joined. */
void add_span(span_set *set, bound lo, bound hi);
void add_values(span_set *set, int64_t lo, int64_t hi);
span_set every_value(void);
span_set intersect(const span_set *a, const span_set *b);
bool holds(const span_set *set, int64_t v);
/* The value of the set that comes first: the smallest magnitude, a positive one before its
 * negative. */
int64_t first_value(const span_set *set);
/* The a with a / k within [lo, hi], k known and not 0. */
void add_dividend_preimage(span_set *out, int64_t lo, int64_t hi, int64_t k);
/*
 * The target of one operand, the other known as k at this input, from the
 * target `want` of their result.  `left` says which operand is sought.
 */
span_set operand_preimage(int op, bool left, int64_t k, const span_set *want);
/* Whether the target is one value at every input, into values. */
bool is_exact_target(const target *t, int points, int64_t *values);

#endif
