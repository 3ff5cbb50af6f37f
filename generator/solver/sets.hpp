/*
 * The solver's one word for what a value may be: a set, a few sorted,
 * disjoint intervals of integers.  Everything the solver knows about a
 * constant, or about a node at one input, is a set; narrowing only ever
 * makes sets smaller.
 *
 * Sets are over integers of W bits, W = 64 for the solver; the narrowing
 * tests build the same code at a few bits, where every case can be
 * enumerated.  The file reads: the range of W bits, sets, the gathering
 * of intervals into a set, the operations on sets.
 */
#ifndef STACKTOOLS_SOLVER_SETS_HPP
#define STACKTOOLS_SOLVER_SETS_HPP

#include <cstdint>

/* The integers of W bits: [low_end, high_end]. */
template <int W>
constexpr int64_t
low_end()
{
	return W == 64 ? INT64_MIN : -(int64_t{1} << (W - 1));
}

template <int W>
constexpr int64_t
high_end()
{
	return W == 64 ? INT64_MAX : (int64_t{1} << (W - 1)) - 1;
}

enum {
	/* Intervals a set keeps; more are joined across their narrowest gaps, which loosens it. */
	SET_PARTS = 4,
	/* Intervals gathered before they become a set: every piece of an operation on two sets. */
	GATHER_MAX = 96,
};

struct interval {
	int64_t lo, hi;
};

struct value_set {
	int count;
	interval part[SET_PARTS];
};

/*
 * Intervals in any order, possibly overlapping, on their way into a set;
 * past GATHER_MAX, their hull, which keeps the set sound.
 */
struct gathered {
	int count = 0;
	bool spilled = false;
	interval spill = {0, 0};
	interval part[GATHER_MAX];
};

inline void
gather(gathered *g, int64_t lo, int64_t hi)
{
	if (lo > hi)
		return;
	if (g->count < GATHER_MAX) {
		g->part[g->count++] = {lo, hi};
	} else if (!g->spilled) {
		g->spill = {lo, hi};
		g->spilled = true;
	} else {
		g->spill.lo = lo < g->spill.lo ? lo : g->spill.lo;
		g->spill.hi = hi > g->spill.hi ? hi : g->spill.hi;
	}
}

/* The gathered intervals as a set: sorted, merged, and joined down to SET_PARTS. */
inline value_set
set_of(gathered *g)
{
	interval *p = g->part;
	int n = g->count;
	if (g->spilled) {
		/* Joined with the last, so that the spill's values stay within the set. */
		interval &last = p[n - 1];
		last.lo = g->spill.lo < last.lo ? g->spill.lo : last.lo;
		last.hi = g->spill.hi > last.hi ? g->spill.hi : last.hi;
	}
	for (int i = 1; i < n; i++)
		for (int j = i; j > 0 && p[j].lo < p[j - 1].lo; j--) {
			interval swap = p[j];
			p[j] = p[j - 1];
			p[j - 1] = swap;
		}
	int kept = 0;
	for (int i = 0; i < n; i++) {
		if (kept > 0 && (p[kept - 1].hi == INT64_MAX || p[i].lo <= p[kept - 1].hi + 1)) {
			if (p[i].hi > p[kept - 1].hi)
				p[kept - 1].hi = p[i].hi;
			continue;
		}
		p[kept++] = p[i];
	}
	while (kept > SET_PARTS) {
		int narrowest = 0;
		uint64_t least = UINT64_MAX;
		for (int i = 0; i + 1 < kept; i++) {
			uint64_t gap =
			    static_cast<uint64_t>(p[i + 1].lo) - static_cast<uint64_t>(p[i].hi);
			if (gap < least)
				least = gap, narrowest = i;
		}
		p[narrowest].hi = p[narrowest + 1].hi;
		for (int i = narrowest + 1; i + 1 < kept; i++)
			p[i] = p[i + 1];
		kept--;
	}
	value_set s = {};
	s.count = kept;
	for (int i = 0; i < kept; i++)
		s.part[i] = p[i];
	return s;
}

inline value_set
set_between(int64_t lo, int64_t hi)
{
	value_set s = {};
	if (lo <= hi)
		s.part[s.count++] = {lo, hi};
	return s;
}

template <int W>
inline value_set
every_value()
{
	return set_between(low_end<W>(), high_end<W>());
}

inline bool
is_single(const value_set *s)
{
	return s->count == 1 && s->part[0].lo == s->part[0].hi;
}

inline bool
holds(const value_set *s, int64_t v)
{
	for (int i = 0; i < s->count; i++)
		if (s->part[i].lo <= v && v <= s->part[i].hi)
			return true;
	return false;
}

/* How many values the set holds, UINT64_MAX for every 64-bit value. */
inline uint64_t
size_of(const value_set *s)
{
	uint64_t size = 0;
	for (int i = 0; i < s->count; i++) {
		uint64_t width =
		    static_cast<uint64_t>(s->part[i].hi) - static_cast<uint64_t>(s->part[i].lo);
		if (width == UINT64_MAX || size + width + 1 < size)
			return UINT64_MAX;
		size += width + 1;
	}
	return size;
}

inline value_set
intersect(const value_set *a, const value_set *b)
{
	gathered g;
	for (int i = 0; i < a->count; i++)
		for (int j = 0; j < b->count; j++) {
			int64_t lo = a->part[i].lo > b->part[j].lo ? a->part[i].lo : b->part[j].lo;
			int64_t hi = a->part[i].hi < b->part[j].hi ? a->part[i].hi : b->part[j].hi;
			gather(&g, lo, hi);
		}
	return set_of(&g);
}

inline bool
same_set(const value_set *a, const value_set *b)
{
	if (a->count != b->count)
		return false;
	for (int i = 0; i < a->count; i++)
		if (a->part[i].lo != b->part[i].lo || a->part[i].hi != b->part[i].hi)
			return false;
	return true;
}

inline uint64_t
magnitude(int64_t v)
{
	return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

#endif
