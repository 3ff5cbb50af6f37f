// The solver's narrowing, built at a few bits with the same code and the
// same rules as at 64, held to brute force over every interval: each
// result holds every value a run can give (sound) and has the hull that
// those values have (tight).
#include "../generator/solver/narrow.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

const int ops[] = {S_ADD, S_SUB, S_MUL, S_DIV};
const char *const op_names[] = {"ADD", "SUB", "MUL", "DIV"};

template <int W>
std::vector<interval>
every_interval()
{
	std::vector<interval> all;
	for (int64_t lo = low_end<W>(); lo <= high_end<W>(); lo++)
		for (int64_t hi = lo; hi <= high_end<W>(); hi++)
			all.push_back({lo, hi});
	return all;
}

// The values of a set as bits, value v at bit v - low_end.
template <int W>
uint64_t
bits_of(const value_set &s)
{
	uint64_t bits = 0;
	for (int i = 0; i < s.count; i++)
		for (int64_t v = s.part[i].lo; v <= s.part[i].hi; v++)
			bits |= uint64_t{1} << (v - low_end<W>());
	return bits;
}

template <int W>
uint64_t
bits_of(interval a)
{
	return bits_of<W>(set_between(a.lo, a.hi));
}

// Every value is held (sound) and the hulls agree (tight).
template <int W>
std::string
compare(uint64_t truth, const value_set &got)
{
	uint64_t bits = bits_of<W>(got);
	if ((truth & ~bits) != 0)
		return "loses values";
	if (truth == 0)
		return got.count == 0 ? "" : "holds values where none can be";
	int64_t lo = low_end<W>() + __builtin_ctzll(truth);
	int64_t hi = low_end<W>() + 63 - __builtin_clzll(truth);
	if (got.part[0].lo != lo || got.part[got.count - 1].hi != hi)
		return "hull is loose";
	return "";
}

std::string
shown(interval a)
{
	return std::string("[") + std::to_string(a.lo) + std::string(", ") + std::to_string(a.hi) +
	       "]";
}

// results[op][a][b]: the value of a op b as a bit, 0 where the run fails.
template <int W> struct table {
	static const int values = 1 << W;
	uint64_t result[4][values][values];
	table()
	{
		for (int o = 0; o < 4; o++)
			for (int a = 0; a < values; a++)
				for (int b = 0; b < values; b++) {
					int64_t v;
					bool runs = narrow<W>::run(ops[o], a + low_end<W>(),
					                           b + low_end<W>(), &v);
					result[o][a][b] =
					    runs ? uint64_t{1} << (v - low_end<W>()) : 0;
				}
	}
};

template <int W>
void
check_forward()
{
	static table<W> t;
	std::vector<interval> all = every_interval<W>();
	int failures = 0;
	for (int o = 0; o < 4; o++)
		for (interval a : all)
			for (interval b : all) {
				uint64_t truth = 0;
				for (int64_t x = a.lo; x <= a.hi; x++)
					for (int64_t y = b.lo; y <= b.hi; y++)
						truth |=
						    t.result[o][x - low_end<W>()][y - low_end<W>()];
				value_set sa = set_between(a.lo, a.hi),
				          sb = set_between(b.lo, b.hi);
				std::string fault =
				    compare<W>(truth, narrow<W>::forward_sets(ops[o], &sa, &sb));
				if (!fault.empty() && failures++ < 5)
					ADD_FAILURE()
					    << W << " bits: " << shown(a) << " " << op_names[o]
					    << " " << shown(b) << ": " << fault;
			}
	EXPECT_EQ(failures, 0);
}

// The operand `side` within own, the other within other, the result within z.
template <int W>
uint64_t
backward_truth(const table<W> &t, int o, int side, interval own, interval other, uint64_t z)
{
	uint64_t truth = 0;
	for (int64_t x = own.lo; x <= own.hi; x++)
		for (int64_t y = other.lo; y <= other.hi; y++) {
			int64_t a = side ? y : x, b = side ? x : y;
			if (t.result[o][a - low_end<W>()][b - low_end<W>()] & z) {
				truth |= uint64_t{1} << (x - low_end<W>());
				break;
			}
		}
	return truth;
}

template <int W>
void
check_backward(bool own_every)
{
	static table<W> t;
	std::vector<interval> all = every_interval<W>();
	std::vector<interval> owns =
	    own_every ? std::vector<interval>{{low_end<W>(), high_end<W>()}} : all;
	int failures = 0;
	for (int o = 0; o < 4; o++)
		for (int side = 0; side < 2; side++)
			for (interval own : owns)
				for (interval other : all)
					for (interval z : all) {
						uint64_t truth = backward_truth<W>(
						    t, o, side, own, other, bits_of<W>(z));
						value_set so = set_between(own.lo, own.hi),
						          sr = set_between(other.lo, other.hi),
						          sz = set_between(z.lo, z.hi);
						std::string fault = compare<W>(
						    truth, narrow<W>::backward_sets(ops[o], side,
						                                    &so, &sr, &sz));
						if (!fault.empty() && failures++ < 5)
							ADD_FAILURE()
							    << W << " bits: " << op_names[o] << ", "
							    << (side ? "right" : "left")
							    << " within " << shown(own)
							    << ", the other within " << shown(other)
							    << ", the result within " << shown(z)
							    << ": " << fault;
					}
	EXPECT_EQ(failures, 0);
}

// A value with itself, as DUP and an instruction make it: a + a, a - a, a a, a / a.
template <int W>
void
check_self()
{
	static table<W> t;
	std::vector<interval> all = every_interval<W>();
	int failures = 0;
	for (int o = 0; o < 4; o++)
		for (interval a : all) {
			uint64_t made = 0;
			for (int64_t x = a.lo; x <= a.hi; x++)
				made |= t.result[o][x - low_end<W>()][x - low_end<W>()];
			value_set sa = set_between(a.lo, a.hi);
			std::string fault =
			    compare<W>(made, narrow<W>::forward_self_sets(ops[o], &sa));
			for (interval z : all) {
				if (!fault.empty())
					break;
				uint64_t kept = 0, bits_z = bits_of<W>(z);
				for (int64_t x = a.lo; x <= a.hi; x++)
					if (t.result[o][x - low_end<W>()][x - low_end<W>()] &
					    bits_z)
						kept |= uint64_t{1} << (x - low_end<W>());
				value_set sz = set_between(z.lo, z.hi);
				fault = compare<W>(kept,
				                   narrow<W>::backward_self_sets(ops[o], &sa, &sz));
				if (!fault.empty())
					fault = "within " + shown(z) + ": " + fault;
			}
			if (!fault.empty() && failures++ < 5)
				ADD_FAILURE() << W << " bits: " << shown(a) << " " << op_names[o]
				              << " itself: " << fault;
		}
	EXPECT_EQ(failures, 0);
}

TEST(Narrowing, AValueWithItselfIsSoundAndTight)
{
	check_self<5>();
	check_self<6>();
}

TEST(Narrowing, ForwardIsSoundAndTightOnEveryPairOfIntervals)
{
	check_forward<4>();
	check_forward<5>();
}

TEST(Narrowing, BackwardIsSoundAndTightOnEveryTripleOfIntervals)
{
	check_backward<4>(false);
}

TEST(Narrowing, BackwardIsSoundAndTightFromEveryValueAtFiveBits)
{
	check_backward<5>(true);
}

// Sets of two intervals: each piece is exact, so the union is sound and
// its hull tight.
template <int W>
std::vector<value_set>
two_interval_sets()
{
	std::vector<value_set> all;
	for (interval a : every_interval<W>())
		for (interval b : every_interval<W>())
			if (b.lo > a.hi + 1) {
				value_set s = {};
				s.count = 2;
				s.part[0] = a;
				s.part[1] = b;
				all.push_back(s);
			}
	return all;
}

TEST(Narrowing, SetsOfTwoIntervalsAreSoundAndTight)
{
	const int W = 4;
	static table<W> t;
	std::vector<value_set> sets = two_interval_sets<W>();
	int failures = 0;
	for (int o = 0; o < 4; o++)
		for (size_t i = 0; i < sets.size(); i += 3)
			for (size_t j = 0; j < sets.size(); j += 5) {
				const value_set &a = sets[i], &b = sets[j];
				uint64_t truth = 0, bits_a = bits_of<W>(a), bits_b = bits_of<W>(b);
				for (int x = 0; x < 16; x++)
					for (int y = 0; y < 16; y++)
						if ((bits_a >> x & 1) && (bits_b >> y & 1))
							truth |= t.result[o][x][y];
				std::string fault =
				    compare<W>(truth, narrow<W>::forward_sets(ops[o], &a, &b));
				// The left operand within a, the right within b, the result within
				// a.
				uint64_t kept = 0;
				for (int x = 0; x < 16; x++)
					for (int y = 0; y < 16; y++)
						if ((bits_a >> x & 1) && (bits_b >> y & 1) &&
						    (t.result[o][x][y] & bits_a))
							kept |= uint64_t{1} << x;
				if (fault.empty())
					fault = compare<W>(
					    kept, narrow<W>::backward_sets(ops[o], 0, &a, &b, &a));
				if (!fault.empty() && failures++ < 5)
					ADD_FAILURE() << op_names[o] << " on sets " << i << " and "
					              << j << ": " << fault;
			}
	EXPECT_EQ(failures, 0);
}

TEST(Narrowing, SixtyFourBitEdges)
{
	using N = narrow<64>;
	value_set all = every_value<64>(), minus_one = set_between(-1, -1),
	          least = set_between(INT64_MIN, INT64_MIN);
	// The least value divided by -1 fails: nothing is left of it.
	value_set q = N::forward_sets(S_DIV, &least, &minus_one);
	EXPECT_EQ(q.count, 0);
	// A product that must be the least value: a is then a divisor of -2^63.
	value_set three = set_between(3, 3);
	value_set a = N::backward_sets(S_MUL, 0, &all, &three, &least);
	EXPECT_EQ(a.count, 0);
	value_set two = set_between(2, 2);
	a = N::backward_sets(S_MUL, 0, &all, &two, &least);
	ASSERT_EQ(a.count, 1);
	EXPECT_EQ(a.part[0].lo, INT64_MIN / 2);
	EXPECT_EQ(a.part[0].hi, INT64_MIN / 2);
	// Every product of two large positive values within 64 bits.
	value_set big = set_between(int64_t{1} << 31, int64_t{1} << 33);
	value_set p = N::forward_sets(S_MUL, &big, &big);
	ASSERT_GE(p.count, 1);
	EXPECT_EQ(p.part[0].lo, int64_t{1} << 62);
	EXPECT_EQ(p.part[p.count - 1].hi, INT64_MAX);
}

} // namespace
