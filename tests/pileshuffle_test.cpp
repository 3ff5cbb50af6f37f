#include "cases.hpp"
#include "dealer.hpp"
#include "harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{

const std::string tool = PILESHUFFLE_PATH;

Outcome
shuffle(const std::string &input)
{
	return run_on(tool, input);
}

std::vector<int>
fresh_deck(int piles)
{
	return ordered_deck(5 * piles);
}

std::string
pacing(int count)
{
	std::string text;
	for (int i = 0; i < count; i++)
		text += std::to_string(i % 7 - 3) + "\n";
	return text;
}

std::vector<std::string>
split_lines(const std::string &out)
{
	std::vector<std::string> lines;
	std::istringstream stream(out);
	std::string line;
	while (std::getline(stream, line))
		lines.push_back(line + "\n");
	return lines;
}

class DeckOutput : public testing::TestWithParam<ExactCase>
{
};

TEST_P(DeckOutput, MatchesByteForByte)
{
	expect_exact(shuffle(GetParam().input), GetParam());
}

const std::string two_piles = " 0  1  2  3  4  5  6  7  8  9 \n"
                              " 0  2  3  6  7  1  4  5  8  9 \n"
                              " 0  3  6  4  5  2  7  1  8  9 \n"
                              " 0  6  4  7  1  3  5  2  8  9 \n";

INSTANTIATE_TEST_SUITE_P(
    Cases, DeckOutput,
    testing::Values(
        ExactCase{"TwoPiles", "2 5 5 5 5", two_piles},
        ExactCase{"ThreePiles", "3 1 1 1",
                  " 0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 \n"
                  " 0  3  4  9 10  1  5  6 11 12  2  7  8 13 14 \n"
                  " 0  9 10 12  2  3  1  5  7  8  4  6 11 13 14 \n"},
        ExactCase{"OnePileNeverChanges", "1 0 0", " 0  1  2  3  4 \n 0  1  2  3  4 \n"},
        ExactCase{"PacingValuesIgnored", "2 7 -1 99999999999999999999999 -0", two_piles},
        ExactCase{"SignsLeadingZerosAndCrlf", "+002\r\n+1\r\n-01\r\n0\r\n000\r\n", two_piles},
        ExactCase{"StopsAtNonNumber", "2 1 x 1", " 0  1  2  3  4  5  6  7  8  9 \n"},
        ExactCase{"NumberThenGarbage", "2 1 3x 1",
                  " 0  1  2  3  4  5  6  7  8  9 \n 0  2  3  6  7  1  4  5  8  9 \n"},
        ExactCase{"LoneSignStops", "2 1 - 1", " 0  1  2  3  4  5  6  7  8  9 \n"},
        ExactCase{"CountAlone", "2\n", ""}, ExactCase{"Empty", "", ""},
        ExactCase{"FirstTokenNotANumber", "x 1 1", ""},
        ExactCase{"ZeroPilesPrintEmptyLines", "0 1 1", "\n\n"},
        ExactCase{"NegativePilesPrintEmptyLines", "-7 1 1 1", "\n\n\n"},
        ExactCase{"MostNegativePiles", "-2147483648 1", "\n"}),
    CaseName());

TEST(Pileshuffle, LargestDeckLineWidths)
{
	Outcome got = shuffle("1010 1\n");
	ASSERT_EQ(got.status, 0);
	EXPECT_EQ(got.out, deck_line(fresh_deck(1010)));
	EXPECT_EQ(got.out.size(), 10u * 3 + 90 * 3 + 900 * 4 + 4050 * 5 + 1);
	EXPECT_EQ(got.out.substr(got.out.size() - 11), "5048 5049 \n");
}

TEST(Pileshuffle, RoundsMatchAnIndependentDealer)
{
	// 21, 22, 64, 99, 333, 1009 and 1010 have periods too long to keep: each
	// of their lines comes from a round, as the dealer makes it.
	for (int piles : {1, 2, 3, 4, 5, 8, 13, 21, 22, 64, 99, 333, 1009, 1010}) {
		int rounds = piles > 100 ? 12 : 40;
		Outcome got = shuffle(std::to_string(piles) + "\n" + pacing(rounds));
		ASSERT_EQ(got.status, 0);
		std::vector<std::string> lines = split_lines(got.out);
		ASSERT_EQ(lines.size(), static_cast<size_t>(rounds));
		std::vector<int> deck = fresh_deck(piles);
		for (int k = 0; k < rounds; k++) {
			ASSERT_EQ(lines[k], deck_line(deck)) << piles << " piles, line " << k;
			deck = deal_round(deck, piles);
		}
	}
}

// The number of rounds that bring the deck back: the least common multiple
// of the cycle lengths of one round.
long
round_order(int piles)
{
	std::vector<int> after = deal_round(fresh_deck(piles), piles);
	std::vector<bool> seen(after.size());
	long order = 1;
	for (size_t start = 0; start < after.size(); start++) {
		long length = 0;
		for (size_t at = start; !seen[at]; at = after[at], length++)
			seen[at] = true;
		if (length > 0)
			order = std::lcm(order, length);
	}
	return order;
}

TEST(Pileshuffle, DeckReturnsAfterTheRoundsOrder)
{
	EXPECT_EQ(round_order(2), 7);
	EXPECT_EQ(round_order(3), 9);
	EXPECT_EQ(round_order(4), 28);
	for (int piles : {2, 3, 4, 6, 9, 10, 17}) {
		long order = round_order(piles);
		ASSERT_LT(order, 20000) << piles;
		Outcome got = shuffle(std::to_string(piles) + " " + pacing(order + 1));
		std::vector<std::string> lines = split_lines(got.out);
		ASSERT_EQ(lines.size(), static_cast<size_t>(order + 1));
		EXPECT_EQ(lines[order], lines[0]) << piles << " piles";
		for (long k = 1; k < order; k++)
			ASSERT_NE(lines[k], lines[0]) << piles << " piles, round " << k;
	}
}

// Lines from the dealer: the deck after 0, 1, ..., rounds - 1 rounds.
std::vector<std::string>
dealer_lines(int piles, long rounds)
{
	std::vector<std::string> lines;
	std::vector<int> deck = fresh_deck(piles);
	for (long k = 0; k < rounds; k++) {
		lines.push_back(deck_line(deck));
		deck = deal_round(deck, piles);
	}
	return lines;
}

// Decks whose period of lines is short enough to be repeated rather than
// dealt again: runs of several periods and a part of one, runs that end on a
// period's last line, and runs long enough to wrap around any store of lines.
TEST(Pileshuffle, LongRunsRepeatThePeriodExactly)
{
	// 15 and 50 fill 3.4 MB and 7.6 MB of lines, kept in huge pages.
	for (int piles : {1, 2, 3, 4, 7, 10, 14, 15, 50, 87}) {
		long order = round_order(piles);
		std::vector<std::string> want =
		    dealer_lines(piles, std::max({10000L, 3 * order, 3 * order + order / 2 + 1}));
		for (long rounds : {order - 1, order, order + 1, 2 * order,
		                    3 * order + order / 2 + 1, std::max(10000L, 3 * order)}) {
			if (rounds < 1)
				continue;
			Outcome got = shuffle(std::to_string(piles) + "\n" + pacing(rounds));
			ASSERT_EQ(got.status, 0);
			std::vector<std::string> lines = split_lines(got.out);
			ASSERT_EQ(lines.size(), static_cast<size_t>(rounds)) << piles << " piles";
			for (long k = 0; k < rounds; k++)
				ASSERT_EQ(lines[k], want[k])
				    << piles << " piles, " << rounds << " rounds, line " << k;
		}
	}
}

// Pacing text of random shape: numbers of 1 to 20 digits, some signed, some
// with leading zeros, between runs of every kind of white space.
std::string
random_pacing(unsigned seed, int count)
{
	std::mt19937 gen(seed);
	const char spaces[] = " \t\n\v\f\r";
	std::string text;
	for (int i = 0; i < count; i++) {
		for (unsigned gap = 1 + gen() % 3 / 2; gap > 0; gap--)
			text += spaces[gen() % 4 ? 0 : gen() % 6];
		if (gen() % 10 == 0)
			text += "+-"[gen() % 2];
		unsigned digits = gen() % 8 ? 1 + gen() % 3 : 4 + gen() % 17;
		for (unsigned d = 0; d < digits; d++)
			text += static_cast<char>('0' + gen() % 10);
	}
	return text;
}

// Every number paces one line, however the numbers and the white space
// between them lie against the tool's blocks and buffers.
TEST(Pileshuffle, PacingOfAnyShapeGivesOneLineANumber)
{
	for (int piles : {2, 10, 15}) {
		for (unsigned seed : {1u, 2u, 3u}) {
			int count = 20000 + static_cast<int>(seed);
			std::string text = std::to_string(piles) + random_pacing(seed, count);
			std::string want;
			for (const std::string &line : dealer_lines(piles, count))
				want += line;
			for (size_t piece_max : {size_t{0}, size_t{4096}}) {
				Launch launch;
				launch.input = text + (seed == 3 ? " 12x 5 5" : "\n");
				launch.piece_max = piece_max;
				Outcome got = run(tool, launch);
				ASSERT_EQ(got.status, 0);
				std::string extra =
				    seed == 3 ? dealer_lines(piles, count + 1).back() : "";
				ASSERT_TRUE(got.out == want + extra)
				    << piles << " piles, seed " << seed << ", pieces of "
				    << piece_max;
			}
		}
	}
}

class DeckFailure : public testing::TestWithParam<FailureCase>
{
};

TEST_P(DeckFailure, WritesNothingAndExitsOne)
{
	expect_failure(shuffle(GetParam().input), GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeckFailure,
    testing::Values(
        FailureCase{"JustAboveCapacity", "1011 1 1", "",
                    "pileshuffle: pile count 1011 is more than the 1010 piles a deck can hold\n"},
        FailureCase{"AboveInt32", "2147483648 1", "",
                    "pileshuffle: pile count 2147483648 is more than the 1010 piles a deck can "
                    "hold\n"},
        FailureCase{"BelowInt32", "-2147483649 1", "",
                    "pileshuffle: pile count -2147483649 is outside the 32-bit range (at most "
                    "1010 piles)\n"},
        FailureCase{"HugeWithLeadingZeros", "+000099999999999999999999999 1", "",
                    "pileshuffle: pile count +000099999999999999999999999 is more than the 1010 "
                    "piles a deck can hold\n"},
        FailureCase{"CountOfFortyCharactersShownWhole",
                    std::string(39, '7').insert(0, 1, '-') + " 1", "",
                    "pileshuffle: pile count -" + std::string(39, '7') +
                        " is outside the 32-bit range (at most 1010 piles)\n"},
        FailureCase{"CountOfFortyOneCharactersShortened", std::string(41, '7') + " 1", "",
                    "pileshuffle: pile count " + std::string(37, '7') +
                        "... is more than the 1010 piles a deck can hold\n"}),
    CaseName());

// Across several periods of seven rounds, the deck's lines come from a store
// once the first period is made; each must still come before the next number.
TEST(Pileshuffle, PrintsEachLineBeforeTheNextNumberArrives)
{
	Launch launch;
	Child child = spawn(tool, launch);
	std::vector<std::string> lines = dealer_lines(2, 3 * 7 + 2);
	ASSERT_TRUE(send(child, "2\n"));
	for (const std::string &line : lines) {
		ASSERT_TRUE(send(child, "1\n"));
		EXPECT_EQ(receive(child, line.size(), 10000), line);
	}
	Outcome rest;
	finish(child, rest);
	EXPECT_EQ(rest.out, "");
	EXPECT_EQ(rest.status, 0);
}

// A pacing number's line is owed once its first digit is read: a number
// that goes on past every buffer (here a megabyte and still open) has its
// line at once, and the digits after it are that one number.
TEST(Pileshuffle, PrintsTheLineOfANumberThatHasNotEnded)
{
	Launch launch;
	Child child = spawn(tool, launch);
	std::vector<std::string> lines = dealer_lines(1, 3);
	ASSERT_TRUE(send(child, "1 7"));
	EXPECT_EQ(receive(child, lines[0].size(), 20000), lines[0]);
	for (int i = 0; i < 16; i++)
		ASSERT_TRUE(send(child, std::string(65536, '9')));
	ASSERT_TRUE(send(child, " -8"));
	EXPECT_EQ(receive(child, lines[1].size(), 20000), lines[1]);
	ASSERT_TRUE(send(child, "9 +5x 3"));
	Outcome rest;
	finish(child, rest);
	EXPECT_EQ(rest.out, lines[2]);
	EXPECT_EQ(rest.status, 0);
}

// Under a small address-space limit, every deck still runs: a period's table
// is mapped only where it fits, and a deck does without it where the system
// refuses.
TEST(Pileshuffle, RunsUnderASmallAddressSpaceLimit)
{
#ifdef __SANITIZE_ADDRESS__
	GTEST_SKIP() << "AddressSanitizer's shadow memory needs more than the limit";
#endif
	if (!std::string(TOOLS_EMULATOR).empty())
		GTEST_SKIP() << "the limit would bind the emulator, not the tool";
	std::string fifty_piles = "50";
	for (int i = 0; i < 1000; i++)
		fifty_piles += " 1";
	const struct {
		std::vector<std::string> args;
		std::string input;
	} table[] = {
	    {{}, "2 1 1 1 1 1 1 1 1 1"},
	    {{}, fifty_piles},
	    {{"--help"}, ""},
	};
	for (const auto &c : table) {
		Launch free;
		free.args = c.args;
		free.input = c.input;
		Outcome want = run(tool, free);
		Launch limited = free;
		limited.native = true;
		limited.args = {"-c", "ulimit -v 4000 && exec \"$0\" \"$@\"", tool};
		limited.args.insert(limited.args.end(), c.args.begin(), c.args.end());
		Outcome got = run("sh", limited);
		EXPECT_EQ(got.status, 0) << got.err;
		EXPECT_EQ(got.err, "");
		EXPECT_TRUE(got.out == want.out) << c.input.substr(0, 10);
	}
}

} // namespace
