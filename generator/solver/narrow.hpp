/*
 * Narrowing by one instruction: for ADD, SUB, MUL and DIV as the machine
 * runs them (division truncating toward 0; a divisor of 0, the least
 * value divided by -1 and a value past W bits failing the run), the
 * values its result can take given its operands' sets (forward), and the
 * values each operand can keep given the result's set and the other
 * operand's (backward).  Each is exact on intervals: the result holds
 * every value a run can give, and its hull is that of those values; the
 * narrowing tests enumerate every interval at a few bits to show it.
 *
 * Where the true set has holes that no interval arithmetic sees (the
 * multiples of a divisor, the dividends of a quotient), the hull is worked
 * out loosely, then shaved: its ends are tried value by value, each try a
 * question a line or a binary search answers, SHAVE_TRIES at each end.  At
 * 64 bits an end that so many tries leave is kept: the set is then sound
 * but loose, and splitting does the rest.
 *
 * The file reads: exact arithmetic at W bits, monotone searches, forward
 * per operator, backward per operator, the same on sets.
 */
#ifndef STACKTOOLS_SOLVER_NARROW_HPP
#define STACKTOOLS_SOLVER_NARROW_HPP

#include "../search_types.hpp"
#include "sets.hpp"

#include <cstdint>

enum { SHAVE_TRIES = 64 };

template <int W> struct narrow {
	static constexpr int64_t MIN = low_end<W>(), MAX = high_end<W>();

	/*
	 * The true value of an operation, given as its 64-bit result and where
	 * it left 64 bits (-1 below, 1 above), clamped into W bits: the
	 * return says whether the true value lay below (-1), within (0) or
	 * above (1) them.
	 */
	static int fit(int64_t v, int over, int64_t *out)
	{
		if (over < 0 || (over == 0 && v < MIN)) {
			*out = MIN;
			return -1;
		}
		if (over > 0 || v > MAX) {
			*out = MAX;
			return 1;
		}
		*out = v;
		return 0;
	}

	static int add(int64_t a, int64_t b, int64_t *out)
	{
		int64_t v;
		int over = __builtin_add_overflow(a, b, &v) ? (a < 0 ? -1 : 1) : 0;
		return fit(v, over, out);
	}

	static int sub(int64_t a, int64_t b, int64_t *out)
	{
		int64_t v;
		int over = __builtin_sub_overflow(a, b, &v) ? (a < 0 ? -1 : 1) : 0;
		return fit(v, over, out);
	}

	static int mul(int64_t a, int64_t b, int64_t *out)
	{
		int64_t v;
		int over = __builtin_mul_overflow(a, b, &v) ? ((a < 0) != (b < 0) ? -1 : 1) : 0;
		return fit(v, over, out);
	}

	/* a / b rounded down or up, b not 0. */
	static int div_floor(int64_t a, int64_t b, int64_t *out)
	{
		if (a == INT64_MIN && b == -1)
			return fit(0, 1, out);
		int64_t q = a / b;
		if (a % b != 0 && ((a < 0) != (b < 0)))
			q--;
		return fit(q, 0, out);
	}

	static int div_ceil(int64_t a, int64_t b, int64_t *out)
	{
		if (a == INT64_MIN && b == -1)
			return fit(0, 1, out);
		int64_t q = a / b;
		if (a % b != 0 && ((a < 0) == (b < 0)))
			q++;
		return fit(q, 0, out);
	}

	/* The machine's instruction, false where it fails the run. */
	static bool run(int op, int64_t a, int64_t b, int64_t *out)
	{
		int64_t v;
		switch (op) {
		case S_ADD:
			return add(a, b, &v) == 0 && (*out = v, true);
		case S_SUB:
			return sub(a, b, &v) == 0 && (*out = v, true);
		case S_MUL:
			return mul(a, b, &v) == 0 && (*out = v, true);
		default:
			if (b == 0 || (a == MIN && b == -1))
				return false;
			*out = a / b;
			return true;
		}
	}

	/* An interval from two clamped ends, empty where the low end lies above W bits or the high
	 * below. */
	static void gather_clamped(gathered *g, int lo_side, int64_t lo, int hi_side, int64_t hi)
	{
		if (lo_side > 0 || hi_side < 0)
			return;
		gather(g, lo, hi);
	}

	/*
	 * [*lo, *hi] narrowed to where `holds` does, for `holds` false then true
	 * (`rising`) or true then false; false where it holds nowhere.
	 */
	template <typename F> static bool keep_where(int64_t *lo, int64_t *hi, F holds, bool rising)
	{
		return rising ? first_where(*lo, *hi, holds, lo) : last_where(*lo, *hi, holds, hi);
	}

	/* The first b of [lo, hi] where `holds` does, for `holds` false then true; false where none
	 * does. */
	template <typename F> static bool first_where(int64_t lo, int64_t hi, F holds, int64_t *at)
	{
		if (lo > hi || !holds(hi))
			return false;
		while (lo < hi) {
			int64_t mid =
			    lo + static_cast<int64_t>(
			             (static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo)) / 2);
			if (holds(mid))
				hi = mid;
			else
				lo = mid + 1;
		}
		*at = lo;
		return true;
	}

	/* The last b of [lo, hi] where `holds` does, for `holds` true then false. */
	template <typename F> static bool last_where(int64_t lo, int64_t hi, F holds, int64_t *at)
	{
		if (lo > hi || !holds(lo))
			return false;
		while (lo < hi) {
			int64_t mid =
			    hi - static_cast<int64_t>(
			             (static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo)) / 2);
			if (holds(mid))
				lo = mid;
			else
				hi = mid - 1;
		}
		*at = lo;
		return true;
	}

	/* The pieces of a divisor's interval: below -1, -1, above 0; 0 is no divisor. */
	struct pieces {
		int count;
		interval part[3];
	};

	static pieces divisor_pieces(interval b)
	{
		pieces p = {};
		if (b.lo <= -2)
			p.part[p.count++] = {b.lo, b.hi < -2 ? b.hi : -2};
		if (b.lo <= -1 && -1 <= b.hi)
			p.part[p.count++] = {-1, -1};
		if (b.hi >= 1)
			p.part[p.count++] = {b.lo > 1 ? b.lo : 1, b.hi};
		return p;
	}

	/* ---- forward ---- */

	/*
	 * The greatest product m n within limit, m in [m1, m2] and n in [n1, n2],
	 * all at least 1, where m1 n1 is within it and m2 n2 is not: walked down
	 * the operand of fewer values, from its largest that can still fit,
	 * until no smaller one can beat the best.
	 */
	static uint64_t largest_product_within(uint64_t m1, uint64_t m2, uint64_t n1, uint64_t n2,
	                                       uint64_t limit)
	{
		if (m2 - m1 > n2 - n1) {
			uint64_t t1 = m1, t2 = m2;
			m1 = n1, m2 = n2, n1 = t1, n2 = t2;
		}
		uint64_t best = m1 * n1, m = limit / n1 < m2 ? limit / n1 : m2;
		for (int tries = 0; tries < SHAVE_TRIES; tries++) {
			uint64_t reach;
			if (!__builtin_mul_overflow(m, n2, &reach) && reach <= best)
				return best;
			uint64_t n = limit / m < n2 ? limit / m : n2;
			if (n >= n1 && m * n > best)
				best = m * n;
			if (best == limit || m == m1)
				return best;
			m--;
		}
		return limit;
	}

	/* Products of the magnitudes [m1, m2] and [n1, n2], of the given sign. */
	static void gather_products(gathered *g, uint64_t m1, uint64_t m2, uint64_t n1, uint64_t n2,
	                            bool negative)
	{
		uint64_t limit = negative ? magnitude(MIN) : static_cast<uint64_t>(MAX), low, high;
		if (__builtin_mul_overflow(m1, n1, &low) || low > limit)
			return;
		if (__builtin_mul_overflow(m2, n2, &high) || high > limit)
			high = largest_product_within(m1, m2, n1, n2, limit);
		if (negative)
			gather(g, static_cast<int64_t>(0 - high), static_cast<int64_t>(0 - low));
		else
			gather(g, static_cast<int64_t>(low), static_cast<int64_t>(high));
	}

	/* An interval's values by sign: its magnitudes below 0 and above, and whether it holds 0.
	 */
	struct signs {
		bool negative, zero, positive;
		uint64_t neg_lo, neg_hi, pos_lo, pos_hi;
	};

	static signs signs_of(interval a)
	{
		signs s = {};
		s.negative = a.lo < 0;
		if (s.negative) {
			s.neg_lo = magnitude(a.hi < -1 ? a.hi : -1);
			s.neg_hi = magnitude(a.lo);
		}
		s.zero = a.lo <= 0 && 0 <= a.hi;
		s.positive = a.hi > 0;
		if (s.positive) {
			s.pos_lo = static_cast<uint64_t>(a.lo > 1 ? a.lo : 1);
			s.pos_hi = static_cast<uint64_t>(a.hi);
		}
		return s;
	}

	static void forward_mul(gathered *g, interval a, interval b)
	{
		signs x = signs_of(a), y = signs_of(b);
		if (x.zero || y.zero)
			gather(g, 0, 0);
		if (x.negative && y.negative)
			gather_products(g, x.neg_lo, x.neg_hi, y.neg_lo, y.neg_hi, false);
		if (x.positive && y.positive)
			gather_products(g, x.pos_lo, x.pos_hi, y.pos_lo, y.pos_hi, false);
		if (x.negative && y.positive)
			gather_products(g, x.neg_lo, x.neg_hi, y.pos_lo, y.pos_hi, true);
		if (x.positive && y.negative)
			gather_products(g, x.pos_lo, x.pos_hi, y.neg_lo, y.neg_hi, true);
	}

	static void forward_div(gathered *g, interval a, interval b)
	{
		pieces p = divisor_pieces(b);
		for (int k = 0; k < p.count; k++) {
			interval d = p.part[k];
			if (d.lo == -1 && d.hi == -1) {
				int64_t lo = a.lo > MIN ? a.lo : MIN + 1;
				if (lo <= a.hi)
					gather(g, -a.hi, -lo);
				continue;
			}
			/* Monotone in each operand on a divisor of one sign: the corners bound it.
			 */
			int64_t q[4] = {a.lo / d.lo, a.lo / d.hi, a.hi / d.lo, a.hi / d.hi};
			int64_t lo = q[0], hi = q[0];
			for (int i = 1; i < 4; i++) {
				lo = q[i] < lo ? q[i] : lo;
				hi = q[i] > hi ? q[i] : hi;
			}
			gather(g, lo, hi);
		}
	}

	static void forward(gathered *g, int op, interval a, interval b)
	{
		int64_t lo, hi;
		int lo_side, hi_side;
		switch (op) {
		case S_ADD:
			lo_side = add(a.lo, b.lo, &lo);
			hi_side = add(a.hi, b.hi, &hi);
			gather_clamped(g, lo_side, lo, hi_side, hi);
			break;
		case S_SUB:
			lo_side = sub(a.lo, b.hi, &lo);
			hi_side = sub(a.hi, b.lo, &hi);
			gather_clamped(g, lo_side, lo, hi_side, hi);
			break;
		case S_MUL:
			forward_mul(g, a, b);
			break;
		default:
			forward_div(g, a, b);
		}
	}

	/* ---- backward ---- */

	/* Whether some b of d, one sign and not -1, gives v * b within z. */
	static bool multiplies_into(int64_t v, interval d, interval z)
	{
		if (v == 0)
			return z.lo <= 0 && 0 <= z.hi;
		int64_t lo, hi;
		int lo_side = v > 0 ? div_ceil(z.lo, v, &lo) : div_ceil(z.hi, v, &lo);
		int hi_side = v > 0 ? div_floor(z.hi, v, &hi) : div_floor(z.lo, v, &hi);
		if (lo_side > 0 || hi_side < 0)
			return false;
		lo = lo > d.lo ? lo : d.lo;
		hi = hi < d.hi ? hi : d.hi;
		return lo <= hi;
	}

	/* Whether some b of d, one sign and not -1, gives v / b within z: v / b is monotone in b.
	 */
	static bool divides_into(int64_t v, interval d, interval z)
	{
		int64_t b;
		if (v >= 0) {
			/* Falls as b grows: the first b that brings it to z.hi or under. */
			if (!first_where(
			        d.lo, d.hi, [&](int64_t c) { return v / c <= z.hi; }, &b))
				return false;
			return v / b >= z.lo;
		}
		if (!first_where(
		        d.lo, d.hi, [&](int64_t c) { return v / c >= z.lo; }, &b))
			return false;
		return v / b <= z.hi;
	}

	/* [lo, hi] within own, its ends moved in while `kept` says no run keeps them. */
	template <typename F>
	static void gather_shaved(gathered *g, int64_t lo, int64_t hi, interval own, F kept)
	{
		lo = lo > own.lo ? lo : own.lo;
		hi = hi < own.hi ? hi : own.hi;
		for (int tries = 0; lo <= hi && tries < SHAVE_TRIES && !kept(lo); tries++)
			lo++;
		for (int tries = 0; lo <= hi && tries < SHAVE_TRIES && !kept(hi); tries++)
			hi--;
		gather(g, lo, hi);
	}

	/* The a of own with a * b within z for some b of other. */
	static void backward_mul(gathered *g, interval own, interval other, interval z)
	{
		signs y = signs_of(other);
		if (y.zero && z.lo <= 0 && 0 <= z.hi) {
			gather(g, own.lo, own.hi);
			return;
		}
		interval sides[2];
		int count = 0;
		if (y.negative)
			sides[count++] = {other.lo, other.hi < -1 ? other.hi : -1};
		if (y.positive)
			sides[count++] = {other.lo > 1 ? other.lo : 1, other.hi};
		for (int k = 0; k < count; k++) {
			interval d = sides[k];
			bool positive = d.lo > 0;
			/* For b of one sign, z / b is monotone in b: its ends at d's ends bound a.
			 */
			int64_t lo = MAX, hi = MIN, v;
			bool any_lo = false, any_hi = false;
			for (int e = 0; e < 2; e++) {
				int64_t b = e ? d.hi : d.lo;
				if (div_ceil(positive ? z.lo : z.hi, b, &v) <= 0) {
					lo = v < lo ? v : lo;
					any_lo = true;
				}
				if (div_floor(positive ? z.hi : z.lo, b, &v) >= 0) {
					hi = v > hi ? v : hi;
					any_hi = true;
				}
			}
			if (!any_lo || !any_hi)
				continue;
			gather_shaved(g, lo, hi, own,
			              [&](int64_t a) { return multiplies_into(a, d, z); });
		}
	}

	/* The a of own with a / b within z for some b of other. */
	static void backward_dividend(gathered *g, interval own, interval other, interval z)
	{
		pieces p = divisor_pieces(other);
		for (int k = 0; k < p.count; k++) {
			interval d = p.part[k];
			if (d.lo == -1 && d.hi == -1) {
				int64_t lo, hi;
				int lo_side = sub(0, z.hi, &lo), hi_side = sub(0, z.lo, &hi);
				if (lo_side <= 0 && hi_side >= 0) {
					lo = lo > own.lo ? lo : own.lo;
					hi = hi < own.hi ? hi : own.hi;
					gather(g, lo, hi);
				}
				continue;
			}
			/*
			 * b > 0 (b < 0 as -b with z negated): a / b = q takes the a of
			 * [q b, q b + b - 1] for q > 0, [q b - b + 1, q b] for q < 0,
			 * [-b + 1, b - 1] for q = 0, ends linear in b, so that d's ends
			 * bound them.
			 */
			bool negative = d.hi < 0;
			if (negative && d.lo == INT64_MIN) {
				/* Its magnitude leaves 64 bits: a / b is 1 for a = b, else 0. */
				if (z.lo <= 0 && 0 <= z.hi && own.hi > INT64_MIN)
					gather(g, own.lo > INT64_MIN ? own.lo : INT64_MIN + 1,
					       own.hi);
				if (z.lo <= 1 && 1 <= z.hi && own.lo == INT64_MIN)
					gather(g, INT64_MIN, INT64_MIN);
				if (d.hi == INT64_MIN)
					continue;
				d.lo = INT64_MIN + 1;
			}
			int64_t z_lo = z.lo, z_hi = z.hi;
			if (negative) {
				if (sub(0, z.hi, &z_lo) > 0)
					continue;
				sub(0, z.lo, &z_hi);
			}
			int64_t b_lo = negative ? -d.hi : d.lo, b_hi = negative ? -d.lo : d.hi;
			int64_t lo = MAX, hi = MIN;
			int lo_side = 1, hi_side = -1;
			for (int e = 0; e < 2; e++) {
				int64_t b = e ? b_hi : b_lo, v, w;
				int side;
				if (z_lo > 0)
					side = mul(z_lo, b, &v);
				else if (z_lo == INT64_MIN || mul(z_lo - 1, b, &w) < 0)
					side = -1, v = MIN;
				else
					side = add(w, 1, &v);
				if (side <= 0 && v <= lo)
					lo = v, lo_side = side;
				if (z_hi < 0)
					side = mul(z_hi, b, &v);
				else if (z_hi == INT64_MAX || mul(z_hi + 1, b, &w) > 0)
					side = 1, v = MAX;
				else
					side = sub(w, 1, &v);
				if (side >= 0 && v >= hi)
					hi = v, hi_side = side;
			}
			if (lo_side > 0 || hi_side < 0)
				continue;
			gather_shaved(g, lo, hi, own,
			              [&](int64_t a) { return divides_into(a, d, z); });
		}
	}

	/* The b of own, one sign, with a / b within z for some a of other: an interval. */
	static void gather_divisors(gathered *g, interval d, interval a, interval z)
	{
		/*
		 * For b > 0 the quotients of a's values run over [a.lo / b, a.hi / b]
		 * without a gap; for b < 0 over [a.hi / b, a.lo / b].  Each of the two
		 * conditions that it meets z is monotone in b, so the b meeting both
		 * lie between two binary searches.
		 */
		int64_t low_q = d.lo > 0 ? a.lo : a.hi, high_q = d.lo > 0 ? a.hi : a.lo;
		int64_t lo = d.lo, hi = d.hi;
		auto low_fits = [&](int64_t b) { return low_q / b <= z.hi; };
		auto high_fits = [&](int64_t b) { return high_q / b >= z.lo; };
		/* v / b rises with b for v < 0, falls for v >= 0, b of one sign. */
		if (keep_where(&lo, &hi, low_fits, low_q >= 0) &&
		    keep_where(&lo, &hi, high_fits, high_q < 0))
			gather(g, lo, hi);
	}

	/* The b of own with a / b within z for some a of other. */
	static void backward_divisor(gathered *g, interval own, interval other, interval z)
	{
		pieces p = divisor_pieces(own);
		for (int k = 0; k < p.count; k++) {
			interval d = p.part[k];
			if (d.lo == -1 && d.hi == -1) {
				int64_t lo = other.lo > MIN ? other.lo : MIN + 1;
				if (lo <= other.hi && -other.hi <= z.hi && -lo >= z.lo)
					gather(g, -1, -1);
				continue;
			}
			gather_divisors(g, d, other, z);
		}
	}

	/*
	 * The values of operand `side` (0 the left, 1 the right), now within
	 * own, that some value of the other operand, within other, takes to a
	 * result within z.
	 */
	static void backward(gathered *g, int op, int side, interval own, interval other,
	                     interval z)
	{
		int64_t lo, hi;
		int lo_side, hi_side;
		switch (op) {
		case S_ADD:
			lo_side = sub(z.lo, other.hi, &lo);
			hi_side = sub(z.hi, other.lo, &hi);
			break;
		case S_SUB:
			if (side == 0) {
				lo_side = add(z.lo, other.lo, &lo);
				hi_side = add(z.hi, other.hi, &hi);
			} else {
				lo_side = sub(other.lo, z.hi, &lo);
				hi_side = sub(other.hi, z.lo, &hi);
			}
			break;
		case S_MUL:
			backward_mul(g, own, other, z);
			return;
		default:
			if (side == 0)
				backward_dividend(g, own, other, z);
			else
				backward_divisor(g, own, other, z);
			return;
		}
		if (lo_side > 0 || hi_side < 0)
			return;
		lo = lo > own.lo ? lo : own.lo;
		hi = hi < own.hi ? hi : own.hi;
		gather(g, lo, hi);
	}

	/* ---- an operand with itself: a + a, a - a, a a, a / a ---- */

	/* The largest r with r r <= v. */
	static uint64_t square_root(uint64_t v)
	{
		uint64_t r = static_cast<uint64_t>(__builtin_sqrtl(static_cast<long double>(v)));
		while (r > 0 && (r > UINT32_MAX || r * r > v))
			r--;
		while (r + 1 <= UINT32_MAX && (r + 1) * (r + 1) <= v)
			r++;
		return r;
	}

	static void forward_self(gathered *g, int op, interval a)
	{
		int64_t lo, hi;
		switch (op) {
		case S_ADD: {
			int lo_side = mul(a.lo, 2, &lo), hi_side = mul(a.hi, 2, &hi);
			/* Doubles are even: past the top, the greatest is MAX - 1. */
			gather_clamped(g, lo_side, lo, hi_side, hi_side > 0 ? MAX - 1 : hi);
			break;
		}
		case S_SUB:
			gather(g, 0, 0);
			break;
		case S_MUL: {
			signs x = signs_of(a);
			uint64_t root = square_root(static_cast<uint64_t>(MAX)), low = UINT64_MAX,
			         high = 0;
			if (x.zero)
				low = 0;
			for (int side = 0; side < 2; side++) {
				if (!(side ? x.positive : x.negative))
					continue;
				uint64_t m1 = side ? x.pos_lo : x.neg_lo,
				         m2 = side ? x.pos_hi : x.neg_hi;
				if (m1 > root)
					continue;
				m2 = m2 < root ? m2 : root;
				low = m1 * m1 < low ? m1 * m1 : low;
				high = m2 * m2 > high ? m2 * m2 : high;
			}
			if (low != UINT64_MAX)
				gather(g, static_cast<int64_t>(low), static_cast<int64_t>(high));
			break;
		}
		default:
			if (a.lo != 0 || a.hi != 0)
				gather(g, 1, 1);
		}
	}

	/* The a of own with a op a within z. */
	static void backward_self(gathered *g, int op, interval own, interval z)
	{
		int64_t lo, hi;
		switch (op) {
		case S_ADD:
			div_ceil(z.lo, 2, &lo);
			div_floor(z.hi, 2, &hi);
			gather(g, lo > own.lo ? lo : own.lo, hi < own.hi ? hi : own.hi);
			break;
		case S_SUB:
			if (z.lo <= 0 && 0 <= z.hi)
				gather(g, own.lo, own.hi);
			break;
		case S_MUL: {
			if (z.hi < 0)
				break;
			uint64_t low =
			    z.lo <= 0 ? 0 : square_root(static_cast<uint64_t>(z.lo) - 1) + 1;
			uint64_t high = square_root(static_cast<uint64_t>(z.hi));
			if (low > high)
				break;
			/* high <= 2^32, so that both signs are 64-bit values. */
			int64_t l = static_cast<int64_t>(low), h = static_cast<int64_t>(high);
			gather(g, -h > own.lo ? -h : own.lo, -l < own.hi ? -l : own.hi);
			gather(g, l > own.lo ? l : own.lo, h < own.hi ? h : own.hi);
			break;
		}
		default:
			if (z.lo <= 1 && 1 <= z.hi) {
				gather(g, own.lo, own.hi < -1 ? own.hi : -1);
				gather(g, own.lo > 1 ? own.lo : 1, own.hi);
			}
		}
	}

	/* ---- on sets ---- */

	static value_set forward_sets(int op, const value_set *a, const value_set *b)
	{
		gathered g;
		for (int i = 0; i < a->count; i++)
			for (int j = 0; j < b->count; j++)
				forward(&g, op, a->part[i], b->part[j]);
		return set_of(&g);
	}

	static value_set forward_self_sets(int op, const value_set *a)
	{
		gathered g;
		for (int i = 0; i < a->count; i++)
			forward_self(&g, op, a->part[i]);
		return set_of(&g);
	}

	static value_set backward_self_sets(int op, const value_set *own, const value_set *z)
	{
		gathered g;
		for (int i = 0; i < own->count; i++)
			for (int k = 0; k < z->count; k++)
				backward_self(&g, op, own->part[i], z->part[k]);
		return set_of(&g);
	}

	static value_set backward_sets(int op, int side, const value_set *own,
	                               const value_set *other, const value_set *z)
	{
		gathered g;
		for (int i = 0; i < own->count; i++)
			for (int j = 0; j < other->count; j++)
				for (int k = 0; k < z->count; k++)
					backward(&g, op, side, own->part[i], other->part[j],
					         z->part[k]);
		return set_of(&g);
	}
};

#endif
