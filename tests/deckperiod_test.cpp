#include "cases.hpp"
#include "dealer.hpp"
#include "harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

const std::string tool = DECKPERIOD_PATH;
const std::string pileshuffle = PILESHUFFLE_PATH;

Outcome
deckperiod(const std::vector<std::string> &args, const std::string &input = "")
{
	Launch launch;
	launch.args = args;
	launch.input = input;
	return run(tool, launch);
}

// Whole numbers of any size, as decimal text, for the periods' arithmetic.
std::string
times_small(const std::string &number, unsigned factor)
{
	std::string out;
	unsigned long long carry = 0;
	for (auto digit = number.rbegin(); digit != number.rend(); ++digit) {
		carry += static_cast<unsigned long long>(*digit - '0') * factor;
		out += static_cast<char>('0' + carry % 10);
		carry /= 10;
	}
	for (; carry > 0; carry /= 10)
		out += static_cast<char>('0' + carry % 10);
	while (out.size() > 1 && out.back() == '0')
		out.pop_back();
	return {out.rbegin(), out.rend()};
}

std::string
plus(const std::string &a, const std::string &b)
{
	std::string out;
	int carry = 0;
	for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; i++) {
		int sum = carry;
		if (i < a.size())
			sum += a[a.size() - 1 - i] - '0';
		if (i < b.size())
			sum += b[b.size() - 1 - i] - '0';
		out += static_cast<char>('0' + sum % 10);
		carry = sum / 10;
	}
	return {out.rbegin(), out.rend()};
}

std::string
times(const std::string &a, const std::string &b)
{
	std::string product = "0";
	for (char digit : b)
		product = plus(times_small(product, 10), times_small(a, digit - '0'));
	return product;
}

unsigned
remainder(const std::string &number, unsigned divisor)
{
	unsigned long long rest = 0;
	for (char digit : number)
		rest = (rest * 10 + (digit - '0')) % divisor;
	return static_cast<unsigned>(rest);
}

// The least common multiple of the lengths: each prime at its highest power.
std::string
lcm(const std::vector<int> &lengths)
{
	std::vector<int> highest(*std::max_element(lengths.begin(), lengths.end()) + 1, 1);
	for (int length : lengths)
		for (int p = 2, rest = length; rest > 1; p++) {
			int power = 1;
			while (rest % p == 0) {
				rest /= p;
				power *= p;
			}
			highest[p] = std::max(highest[p], power);
		}
	std::string product = "1";
	for (int power : highest)
		product = times_small(product, power);
	return product;
}

std::vector<std::string>
lines_of(const std::string &text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

std::string
period_of(int piles)
{
	Outcome got = deckperiod({std::to_string(piles)});
	EXPECT_EQ(got.status, 0);
	std::string prefix = std::to_string(piles) + " ";
	EXPECT_EQ(got.out.substr(0, prefix.size()), prefix);
	return got.out.substr(prefix.size(), got.out.size() - prefix.size() - 1);
}

// The deck after `rounds` rounds, worked from the dealer's cycles.
std::string
deck_after(int piles, const std::string &rounds, const Deal &deal = {})
{
	std::vector<int> deck(cards_of(piles, deal));
	for (const std::vector<int> &cycle : cycles_of(piles, deal)) {
		unsigned shift = remainder(rounds, static_cast<unsigned>(cycle.size()));
		for (size_t k = 0; k < cycle.size(); k++)
			deck[cycle[(k + shift) % cycle.size()]] = cycle[k];
	}
	return deck_line(deck);
}

// Watched in pileshuffle: the deck's first line comes back after the period
// and never before.
TEST(DeckPeriod, IsWhenPileshufflesFirstLineComesBack)
{
	std::vector<int> decks(20);
	std::iota(decks.begin(), decks.end(), 1);
	decks.push_back(50);
	for (int piles : decks) {
		long period = std::stol(period_of(piles));
		ASSERT_LE(period, 20000) << piles;
		std::string paces = std::to_string(piles);
		for (long i = 0; i <= period; i++)
			paces += " 1";
		Outcome shown = run_on(pileshuffle, paces);
		ASSERT_EQ(shown.status, 0);
		std::vector<std::string> lines = lines_of(shown.out);
		ASSERT_EQ(lines.size(), static_cast<size_t>(period + 1)) << piles;
		EXPECT_EQ(lines[period], lines[0]) << piles;
		for (long i = 1; i < period; i++)
			ASSERT_NE(lines[i], lines[0]) << piles << " comes back after " << i;
	}
}

// Every cycle against the dealer: each position followed by where a round
// sends its card, all positions once, the period the lengths' lcm.
TEST(DeckPeriod, CyclesFollowTheDealer)
{
	std::vector<int> decks(40);
	std::iota(decks.begin(), decks.end(), 1);
	for (int piles : {99, 100, 757, 1010, 2021})
		decks.push_back(piles);
	for (int piles : decks) {
		Outcome got = deckperiod({"--cycles", std::to_string(piles)});
		ASSERT_EQ(got.status, 0) << piles;
		ASSERT_EQ(got.err, "");
		ASSERT_EQ(got.out.back(), '\n');
		std::vector<int> next = next_positions(piles);
		std::vector<bool> seen(next.size());
		std::vector<int> lengths;
		int last_start = -1;
		for (const std::string &line : lines_of(got.out)) {
			std::istringstream fields(line);
			int length;
			fields >> length;
			std::vector<int> cycle(std::istream_iterator<int>(fields), {});
			ASSERT_EQ(cycle.size(), static_cast<size_t>(length))
			    << piles << ": " << line;
			std::ostringstream plain;
			plain << length;
			for (int p : cycle)
				plain << ' ' << p;
			ASSERT_EQ(line, plain.str()) << "one space between numbers";
			EXPECT_EQ(*std::min_element(cycle.begin(), cycle.end()), cycle[0]);
			EXPECT_GT(cycle[0], last_start) << piles;
			last_start = cycle[0];
			for (int k = 0; k < length; k++) {
				ASSERT_TRUE(cycle[k] >= 0 && cycle[k] < 5 * piles);
				ASSERT_FALSE(seen[cycle[k]])
				    << piles << ": " << cycle[k] << " twice";
				seen[cycle[k]] = true;
				ASSERT_EQ(next[cycle[k]], cycle[(k + 1) % length])
				    << piles << ": " << line;
			}
			lengths.push_back(length);
		}
		EXPECT_EQ(std::accumulate(lengths.begin(), lengths.end(), 0), 5 * piles);
		EXPECT_EQ(period_of(piles), lcm(lengths)) << piles;
	}
}

// Line R + 1 of pileshuffle is the deck after R rounds.
TEST(DeckPeriod, RoundIsPileshufflesLine)
{
	for (int piles : {1, 2, 3, 7, 10, 1010}) {
		std::string paces = std::to_string(piles);
		for (int i = 0; i < 31; i++)
			paces += " 0";
		std::vector<std::string> lines = lines_of(run_on(pileshuffle, paces).out);
		ASSERT_EQ(lines.size(), 31u);
		for (int rounds : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 29, 30}) {
			Outcome got =
			    deckperiod({"--round", std::to_string(rounds), std::to_string(piles)});
			EXPECT_EQ(got.status, 0);
			EXPECT_EQ(got.err, "");
			EXPECT_EQ(got.out, lines[rounds] + "\n") << piles << " after " << rounds;
		}
	}
}

// Far ahead: whole periods bring the deck back, and what is left over
// moves each cycle on by its own remainder.
TEST(DeckPeriod, RoundFarAheadFollowsTheCycles)
{
	for (int piles : {4, 15, 50, 757, 1010}) {
		std::string period = period_of(piles);
		std::string many = "12345678901234567890";
		std::string hundred_digits;
		for (int i = 0; i < 10; i++)
			hundred_digits += "9876543210";
		const std::string table[] = {
		    period,
		    plus(period, "1"),
		    plus(times(period, many), "3"),
		    plus(times(period, many), plus(period, "17")),
		    "1" + std::string(100, '0'),
		    hundred_digits,
		    "+000" + plus(period, "2"),
		    "-0",
		};
		for (const std::string &rounds : table) {
			Outcome got = deckperiod({"--round", rounds, std::to_string(piles)});
			std::string digits = rounds;
			while (!digits.empty() && !isdigit(static_cast<unsigned char>(digits[0])))
				digits.erase(0, 1);
			EXPECT_EQ(got.status, 0) << rounds;
			EXPECT_TRUE(same_text(got.out, deck_after(piles, digits)))
			    << piles << " after " << rounds;
		}
		EXPECT_EQ(deckperiod({"--round", period, std::to_string(piles)}).out,
		          deck_after(piles, "0"));
	}
}

// A deal as deckperiod's options, before the pile count.
std::vector<std::string>
deal_options(const Deal &deal)
{
	std::string sizes;
	for (int size : deal.pattern) {
		if (!sizes.empty())
			sizes += ',';
		sizes += std::to_string(size);
	}
	std::vector<std::string> options{"--deal", sizes};
	if (deal.cards) {
		options.push_back("--cards");
		options.push_back(std::to_string(deal.cards));
	}
	if (deal.face_down)
		options.push_back("--face-down");
	if (deal.last_on_top)
		options.push_back("--last-on-top");
	return options;
}

std::vector<std::string>
with(std::vector<std::string> options, std::initializer_list<std::string> more)
{
	options.insert(options.end(), more);
	return options;
}

// Pile shuffles of every kind, each with all four gatherings: decks that
// share out evenly and that do not, a group larger than what is left, a
// pattern longer than the deck, as many piles as cards.
std::vector<std::pair<Deal, int>>
general_deals()
{
	std::vector<int> long_pattern;
	for (int i = 0; i < 40; i++)
		long_pattern.push_back(1 + i * 7 % 5);
	const std::pair<Deal, int> plain[] = {
	    {{{1}, 52}, 4},          {{{1}, 60}, 7},       {{{1}, 53}, 4},       {{{2, 2, 1}}, 6},
	    {{{2, 2, 1}, 37}, 4},    {{{2, 2, 1}, 3}, 2},  {{{3}}, 5},           {{{3}, 31}, 5},
	    {{{1, 2}}, 5},           {{{1, 2}, 23}, 3},    {{{4, 1, 1}, 50}, 6}, {{{4, 1, 1}}, 3},
	    {{long_pattern, 29}, 3}, {{{5000000}, 12}, 3}, {{{7}, 10}, 10},      {{{2, 5}, 1}, 1},
	    {{{1}, 13}, 1},
	};
	std::vector<std::pair<Deal, int>> deals;
	for (const auto &[deal, piles] : plain)
		for (int gathering = 0; gathering < 4; gathering++) {
			Deal turned = deal;
			turned.face_down = gathering & 1;
			turned.last_on_top = gathering & 2;
			deals.push_back({turned, piles});
		}
	return deals;
}

// Every mode of every deal against the dealer, who deals the piles as
// lists: the cycles, step by step; the period, their lengths' lcm; the
// decks after 0 to 12 rounds, dealt one by one; a deck far ahead.
TEST(DeckPeriod, AnyDealFollowsTheDealer)
{
	for (const auto &[deal, piles] : general_deals()) {
		std::vector<std::string> options = deal_options(deal);
		std::string count = std::to_string(piles);
		std::string name;
		for (const std::string &option : options)
			name += option + " ";
		SCOPED_TRACE(name + count);
		std::vector<std::vector<int>> cycles = cycles_of(piles, deal);
		Outcome got = deckperiod(with(options, {"--cycles", count}));
		ASSERT_EQ(got.status, 0) << got.err;
		EXPECT_EQ(got.out, cycles_text(cycles));
		std::vector<int> lengths;
		for (const std::vector<int> &cycle : cycles)
			lengths.push_back(static_cast<int>(cycle.size()));
		EXPECT_EQ(deckperiod(with(options, {count})).out,
		          count + " " + lcm(lengths) + "\n");
		EXPECT_EQ(deckperiod(options, count + "\n" + count + "\n").out,
		          count + " " + lcm(lengths) + "\n" + count + " " + lcm(lengths) + "\n");

		std::string dealt;
		std::vector<int> deck = ordered_deck(cards_of(piles, deal));
		for (int rounds = 0; rounds <= 12; rounds++) {
			EXPECT_EQ(
			    deckperiod(with(options, {"--round", std::to_string(rounds), count}))
			        .out,
			    deck_line(deck))
			    << rounds;
			dealt += deck_line(deck);
			deck = deal_round(deck, piles, deal);
		}
		EXPECT_EQ(deckperiod(with(options, {"--rounds", "12", count})).out, dealt);
		std::string far = "1" + std::string(30, '0') + "7";
		EXPECT_EQ(deckperiod(with(options, {"--round", far, count})).out,
		          deck_after(piles, far, deal));
	}
}

// Large decks of pileshuffle's round are worked out, not dealt into a
// table; --cards deals them into one all the same.
TEST(DeckPeriod, WorkedOutRoundIsTheDealtOne)
{
	for (std::string piles : {"52429", "60001"}) {
		std::string cards = std::to_string(5 * std::stoi(piles));
		for (const std::vector<std::string> &mode : {std::vector<std::string>{piles},
		                                             {"--cycles", piles},
		                                             {"--round", "12345", piles}}) {
			Outcome worked = deckperiod(mode);
			std::vector<std::string> dealt_mode = {"--cards", cards};
			dealt_mode.insert(dealt_mode.end(), mode.begin(), mode.end());
			EXPECT_EQ(worked.status, 0);
			EXPECT_TRUE(same_text(worked.out, deckperiod(dealt_mode).out)) << mode[0];
		}
	}
}

// What a card player would ask: a 60-card deck dealt one at a time into 7
// piles, a 52-card deck into 4, and the default deal spelled out.
TEST(DeckPeriod, DealsPeopleUse)
{
	const struct {
		std::vector<std::string> args;
		std::string out;
	} table[] = {
	    {{"--deal", "1", "--cards", "52", "4"}, "4 4\n"},
	    {{"--deal", "1", "--cards", "52", "--face-down", "4"}, "4 13\n"},
	    {{"--deal", "1", "--cards", "52", "--last-on-top", "4"}, "4 26\n"},
	    {{"--deal", "1", "--cards", "60", "7"}, "7 396\n"},
	    {{"--deal", "1", "--cards", "60", "--face-down", "7"}, "7 336\n"},
	    {{"--deal", "1", "--cards", "60", "--last-on-top", "7"}, "7 1680\n"},
	    {{"--face-down", "--deal", "1", "--last-on-top", "--cards", "60", "7"}, "7 280\n"},
	    {{"--deal", "2,2,1", "--cards", "10", "--round", "1", "2"},
	     " 0  2  3  6  7  1  4  5  8  9 \n"},
	    {{"--deal", "+2,2,01", "2", "3", "4"}, "2 7\n3 9\n4 28\n"},
	};
	for (const auto &c : table) {
		Outcome got = deckperiod(c.args);
		EXPECT_EQ(got.status, 0) << c.args[0] << " " << got.err;
		EXPECT_EQ(got.out, c.out) << c.out;
	}
}

// For the default deal, --rounds R is pileshuffle's output for R + 1 numbers.
TEST(DeckPeriod, RoundsArePileshufflesLines)
{
	for (int piles : {1, 2, 3, 10, 1010}) {
		std::string paces = std::to_string(piles);
		for (int i = 0; i <= 40; i++)
			paces += " 0";
		Outcome got = deckperiod({"--rounds", "40", std::to_string(piles)});
		EXPECT_EQ(got.status, 0);
		EXPECT_TRUE(same_text(got.out, run_on(pileshuffle, paces).out)) << piles;
	}
	EXPECT_EQ(deckperiod({"--rounds", "0", "2"}).out, " 0  1  2  3  4  5  6  7  8  9 \n");
}

// Pile counts from standard input, spelled as the filters read numbers.
TEST(DeckPeriod, ReadsPileCountsFromStandardInput)
{
	const std::string input = "1\n2\t+03  0004\r\n10 \n\n 0000000000000000000000000000015";
	std::string want = "1 1\n2 7\n3 9\n4 28\n10 30\n15 14924\n";
	EXPECT_EQ(deckperiod({}, input).out, want);
	EXPECT_EQ(deckperiod({"1", "2", "3", "+4", "010", "15"}).out, want);
	Launch pieces;
	pieces.input = input;
	pieces.piece_max = 3;
	EXPECT_EQ(run(tool, pieces).out, want);
	EXPECT_EQ(deckperiod({}, "").out, "");
	EXPECT_EQ(deckperiod({}, " \n\t ").status, 0);
}

// Each line reaches the pipe before the tool waits for the next count.
TEST(DeckPeriod, AnswersLiveInAPipe)
{
	Launch launch;
	Child child = spawn(tool, launch);
	for (const auto &[count, line] :
	     {std::pair{"757\n", "757 663815886514363891846858320\n"}, std::pair{"2 ", "2 7\n"}}) {
		ASSERT_TRUE(send(child, count));
		EXPECT_EQ(receive(child, strlen(line), 20000), line);
	}
	Outcome rest;
	finish(child, rest);
	EXPECT_EQ(rest.status, 0);
}

struct BadArguments {
	const char *name;
	std::vector<std::string> args;
	std::string message;
};

void
PrintTo(const BadArguments &c, std::ostream *os)
{
	*os << c.name;
}

class DeckPeriodArguments : public testing::TestWithParam<BadArguments>
{
};

TEST_P(DeckPeriodArguments, AreRefusedBeforeAnyLine)
{
	const BadArguments &c = GetParam();
	Outcome got = deckperiod(c.args, "2\n");
	EXPECT_EQ(got.status, 2);
	EXPECT_EQ(got.out, "");
	EXPECT_EQ(got.err, "deckperiod: " + c.message + "; see 'deckperiod --help'\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeckPeriodArguments,
    testing::Values(
        BadArguments{"Zero", {"2", "0"}, "pile count '0' is not from 1 to 1000000"},
        BadArguments{"Negative", {"-3"}, "pile count '-3' is not from 1 to 1000000"},
        BadArguments{"AboveTheMost", {"1000001"}, "pile count '1000001' is not from 1 to 1000000"},
        BadArguments{"FarAboveTheMost",
                     {"99999999999999999999999999"},
                     "pile count '99999999999999999999999999' is not from 1 to 1000000"},
        BadArguments{"NotANumber", {"2", "3x"}, "pile count '3x' is not a whole number"},
        BadArguments{"SignAlone", {"+"}, "pile count '+' is not a whole number"},
        BadArguments{"Empty", {""}, "pile count '' is not a whole number"},
        BadArguments{"Fraction", {"2.5"}, "pile count '2.5' is not a whole number"},
        BadArguments{"ControlBytes",
                     {std::string("\x1b[2J\n", 5)},
                     "pile count '\\x1b[2J\\x0a' is not a whole number"},
        BadArguments{"UnknownOption", {"--period", "2"}, "unknown option '--period'"},
        BadArguments{"CyclesWithoutCount", {"--cycles"}, "--cycles takes exactly one pile count"},
        BadArguments{
            "CyclesTwoCounts", {"--cycles", "2", "3"}, "--cycles takes exactly one pile count"},
        BadArguments{"RoundWithoutCount", {"--round", "5"}, "--round takes exactly one pile count"},
        BadArguments{"RoundWithoutRounds", {"2", "--round"}, "--round needs a number of rounds"},
        BadArguments{"RoundNegative",
                     {"--round", "-1", "2"},
                     "round count '-1' is not a whole number of 0 or more"},
        BadArguments{"RoundNotANumber",
                     {"--round", "1e9", "2"},
                     "round count '1e9' is not a whole number of 0 or more"},
        BadArguments{"RoundEmpty",
                     {"--round", "", "2"},
                     "round count '' is not a whole number of 0 or more"},
        BadArguments{"RoundTwice", {"--round", "1", "--round", "2", "2"}, "--round is given twice"},
        BadArguments{"CyclesAndRound",
                     {"--cycles", "--round", "1", "2"},
                     "--cycles and --round do not go together"},
        BadArguments{"RoundAndRounds",
                     {"--rounds", "3", "--round", "1", "2"},
                     "--round and --rounds do not go together"},
        BadArguments{"RoundNegativeOfTwoToTheSixtyFour",
                     {"--round", "-18446744073709551616", "2"},
                     "round count '-18446744073709551616' is not a whole number of 0 or more"},
        BadArguments{"RoundsWithoutRounds", {"2", "--rounds"}, "--rounds needs a number of rounds"},
        BadArguments{"RoundsNegative",
                     {"--rounds", "-2", "2"},
                     "round count '-2' is not a whole number of 0 or more"},
        BadArguments{"RoundsTwoCounts",
                     {"--rounds", "2", "2", "3"},
                     "--rounds takes exactly one pile count"},
        BadArguments{
            "ValueIsTheEndOfOptions", {"--round", "--", "2"}, "--round needs a number of rounds"},
        BadArguments{"DealWithoutSizes", {"2", "--deal"}, "--deal needs pass sizes"},
        BadArguments{
            "DealEmpty", {"--deal", "", "2"}, "deal '' is not pass sizes separated by commas"},
        BadArguments{"DealTrailingComma",
                     {"--deal", "2,", "2"},
                     "deal '2,' is not pass sizes separated by commas"},
        BadArguments{"DealLeadingComma",
                     {"--deal", ",2", "2"},
                     "deal ',2' is not pass sizes separated by commas"},
        BadArguments{"DealDoubleComma",
                     {"--deal", "2,,1", "2"},
                     "deal '2,,1' is not pass sizes separated by commas"},
        BadArguments{
            "DealZero", {"--deal", "2,0,1", "2"}, "pass size '0' is not from 1 to 5000000"},
        BadArguments{
            "DealNegative", {"--deal", "-1", "2"}, "pass size '-1' is not from 1 to 5000000"},
        BadArguments{"DealTooLarge",
                     {"--deal", "1,5000001", "2"},
                     "pass size '5000001' is not from 1 to 5000000"},
        BadArguments{"DealSpace", {"--deal", "2, 1", "2"}, "pass size ' 1' is not a whole number"},
        BadArguments{"DealWord", {"--deal", "two", "2"}, "pass size 'two' is not a whole number"},
        BadArguments{"DealLongWord",
                     {"--deal", "1," + std::string(45, '1') + "x", "2"},
                     "pass size '" + std::string(37, '1') + "...' is not a whole number"},
        BadArguments{"DealTooManyCards",
                     {"--deal", "3000000,3000000", "1"},
                     "deal gives each pile more than 5000000 cards; give --cards"},
        BadArguments{"DealTwice", {"--deal", "1", "--deal", "2", "2"}, "--deal is given twice"},
        BadArguments{"CardsWithoutCount", {"2", "--cards"}, "--cards needs a number of cards"},
        BadArguments{"CardsZero", {"--cards", "0", "2"}, "card count '0' is not from 1 to 5000000"},
        BadArguments{"CardsTooMany",
                     {"--cards", "5000001", "2"},
                     "card count '5000001' is not from 1 to 5000000"},
        BadArguments{
            "CardsWord", {"--cards", "52x", "2"}, "card count '52x' is not a whole number"},
        BadArguments{
            "CardsTwice", {"--cards", "52", "--cards", "52", "2"}, "--cards is given twice"},
        BadArguments{
            "MorePilesThanCards", {"--cards", "10", "11"}, "pile count '11' is not from 1 to 10"},
        BadArguments{"DeckTooLargeForTheDeal",
                     {"--deal", "1", "5000001"},
                     "pile count '5000001' is not from 1 to 5000000"},
        BadArguments{"DeckTooLargeForThreeCards",
                     {"--deal", "3", "1666667"},
                     "pile count '1666667' is not from 1 to 1666666"},
        BadArguments{
            "FaceDownTwice", {"--face-down", "2", "--face-down"}, "--face-down is given twice"},
        BadArguments{"LastOnTopTwice",
                     {"--last-on-top", "--last-on-top", "2"},
                     "--last-on-top is given twice"},
        BadArguments{"CyclesTwice", {"--cycles", "--cycles", "2"}, "--cycles is given twice"},
        BadArguments{"FaroOdd",
                     {"--faro", "out", "--cards", "51"},
                     "--faro needs an even number of cards, not 51"},
        BadArguments{"FaroOfOneCard",
                     {"--faro", "in", "--cards", "1"},
                     "--faro needs an even number of cards, not 1"},
        BadArguments{"FaroWithoutCards",
                     {"--faro", "out"},
                     "--faro needs --cards, the deck's even number of cards"},
        BadArguments{"FaroNeither",
                     {"--faro", "riffle", "--cards", "52"},
                     "--faro takes 'out' or 'in', not 'riffle'"},
        BadArguments{"FaroWithDeal",
                     {"--faro", "in", "--cards", "52", "--deal", "1"},
                     "--faro and --deal do not go together"},
        BadArguments{"FaroFaceDown",
                     {"--face-down", "--faro=in", "--cards=52"},
                     "--faro and --face-down do not go together"},
        BadArguments{"FaroWithPiles",
                     {"--faro", "in", "--cards", "52", "4"},
                     "--faro takes no pile count: '4'"},
        BadArguments{"ShuffleWithPiles",
                     {"--shuffle", "/dev/null", "7"},
                     "--shuffle takes no pile count: '7'"},
        BadArguments{"ShuffleWithCards",
                     {"--shuffle", "/dev/null", "--cards", "7"},
                     "--shuffle and --cards do not go together"},
        BadArguments{"ShuffleAndFaro",
                     {"--shuffle", "-", "--faro", "in"},
                     "--shuffle and --faro do not go together"},
        BadArguments{"ShuffleWithoutFile", {"--shuffle"}, "--shuffle needs the file of a deck"},
        BadArguments{"WhenWithoutFile", {"2", "--when"}, "--when needs the file of a deck"},
        BadArguments{"WhenAndRound",
                     {"--when", "-", "--round", "1", "2"},
                     "--round and --when do not go together"},
        BadArguments{
            "WhenTakesOneCount", {"--when", "-", "2", "3"}, "--when takes exactly one pile count"},
        BadArguments{"BothFromStandardInput",
                     {"--shuffle", "-", "--when", "-"},
                     "--shuffle and --when cannot both read standard input"},
        BadArguments{"ShortOption", {"-c", "2"}, "unknown option '-c'"},
        BadArguments{"FlagWithValue", {"--cycles=2", "2"}, "--cycles takes no value"}),
    CaseName());

// A bad token on standard input stops the run after the lines before it.
TEST(DeckPeriod, BadCountOnStandardInputStopsTheRun)
{
	const FailureCase table[] = {
	    {"Word", "2 3 three 4", "2 7\n3 9\n",
	     "deckperiod: pile count 'three' is not a whole number\n"},
	    {"Zero", "2\n0\n", "2 7\n", "deckperiod: pile count '0' is not from 1 to 1000000\n"},
	    {"Negative", "-2", "", "deckperiod: pile count '-2' is not from 1 to 1000000\n"},
	    {"TooMany", "2 1000001", "2 7\n",
	     "deckperiod: pile count '1000001' is not from 1 to 1000000\n"},
	    {"NumberThenText", "10x", "", "deckperiod: pile count '10x' is not a whole number\n"},
	    {"ControlBytes", std::string("2 \x01\x7f", 4) + std::string(1, '\0') + "12", "2 7\n",
	     "deckperiod: pile count '\\x01\\x7f\\x0012' is not a whole number\n"},
	    {"LongToken", "2 " + std::string(100000, '1'), "2 7\n",
	     "deckperiod: pile count '" + std::string(37, '1') + "...' is not from 1 to 1000000\n"},
	};
	for (const FailureCase &c : table) {
		SCOPED_TRACE(c.name);
		expect_failure(deckperiod({}, c.input), c);
	}
}

// The largest deck: its lines at once, memory a few bytes a card, the same
// for a hundred-thousand-digit R as for R = 1.
TEST(DeckPeriod, LargestDeckInBoundedMemory)
{
	const std::string most = "1000000";
	// The runs come first, and write to files, so that this process stays
	// small: a child's peak counts what it shared with us before it started
	// the tool.  R of 100,000 digits, reduced as it is read, gives the same
	// deck as its remainder does on the dealer's cycles.
	[[maybe_unused]] long peak_kib[2];
	std::string rounds[2] = {"1", std::string(100000, '7')};
	std::string written[2];
	for (int i = 0; i < 2; i++) {
		written[i] = temp_file("");
		Launch launch;
		launch.args = {"--round", rounds[i], most};
		launch.stdout_path = written[i].c_str();
		Outcome got = run(tool, launch);
		rusage usage;
		getrusage(RUSAGE_CHILDREN, &usage);
		peak_kib[i] = usage.ru_maxrss;
		EXPECT_EQ(got.status, 0);
	}
	for (int i = 0; i < 2; i++) {
		std::ifstream file(written[i], std::ios::binary);
		std::string deck((std::istreambuf_iterator<char>(file)), {});
		EXPECT_TRUE(same_text(deck, deck_after(1000000, rounds[i]))) << rounds[i].size();
	}
#ifndef __SANITIZE_ADDRESS__
	if (std::string(TOOLS_EMULATOR).empty()) {
		// Four bytes a card for the deal, four for its cycles, GMP and
		// this process as it was when the tool was started.
		EXPECT_LT(peak_kib[0], 8 * 5000000 / 1024 + 8192);
		EXPECT_LT(peak_kib[1], 8 * 5000000 / 1024 + 8192);
	}
#endif

	Outcome period = deckperiod({most});
	EXPECT_EQ(period.status, 0);
	EXPECT_EQ(deckperiod({"1000001"}).status, 2);
	Outcome cycles = deckperiod({"--cycles", most});
	ASSERT_EQ(cycles.status, 0);
	std::vector<int> lengths;
	for (const std::string &line : lines_of(cycles.out))
		lengths.push_back(std::stoi(line));
	EXPECT_EQ(std::accumulate(lengths.begin(), lengths.end(), 0L), 5000000L);
	EXPECT_EQ(period.out, most + " " + lcm(lengths) + "\n");
}

// Output that cannot be written stops the tool with a message.
TEST(DeckPeriod, WriteErrorsAreReported)
{
	for (bool closed_pipe : {false, true})
		for (const std::vector<std::string> &args : {std::vector<std::string>{"2"},
		                                             {"--cycles", "1000000"},
		                                             {"--round", "5", "1000000"}}) {
			Launch launch;
			launch.args = args;
			launch.stdout_path = closed_pipe ? nullptr : "/dev/full";
			launch.stdout_closed = closed_pipe;
			Outcome got = run(tool, launch);
			EXPECT_EQ(got.status, 1) << args[0];
			EXPECT_EQ(got.err,
			          closed_pipe
			              ? "deckperiod: write error: Broken pipe\n"
			              : "deckperiod: write error: No space left on device\n")
			    << args[0];
		}
}

// Non-blocking descriptors, left so by a parent, change nothing.
TEST(DeckPeriod, NonBlockingDescriptorsGiveTheSameOutput)
{
	std::string counts;
	for (int piles = 1; piles <= 300; piles++)
		counts += std::to_string(piles) + "\n";
	for (const std::vector<std::string> &args :
	     {std::vector<std::string>{}, {"--cycles", "300000"}}) {
		Outcome blocking = deckperiod(args, counts);
		ASSERT_EQ(blocking.status, 0);
		Launch launch;
		launch.args = args;
		launch.input = counts;
		launch.nonblocking = true;
		launch.piece_max = 7;
		launch.output_pause_us = 200;
		Outcome got = run(tool, launch);
		EXPECT_EQ(got.status, 0);
		EXPECT_EQ(got.err, "");
		EXPECT_TRUE(same_text(got.out, blocking.out));
	}
}

// Any round: a faro, or a round given as the deck it makes.

// The deck after `rounds` rounds of next, one round at a time.
std::vector<int>
deck_after_rounds(const std::vector<int> &next, unsigned long rounds)
{
	std::vector<int> deck = ordered_deck(static_cast<int>(next.size()));
	for (unsigned long r = 0; r < rounds; r++)
		deck = apply_round(deck, next);
	return deck;
}

// The least R > 0 with 2^R = 1 modulo m, by multiplying.
unsigned long
order_of_two(unsigned long m)
{
	if (m == 1)
		return 1;
	unsigned long r = 1;
	for (unsigned long power = 2 % m; power != 1; power = power * 2 % m)
		r++;
	return r;
}

std::vector<int>
reversed_deck(int cards)
{
	std::vector<int> deck = ordered_deck(cards);
	std::reverse(deck.begin(), deck.end());
	return deck;
}

// The options that give a round as the deck it makes of one in order.
std::vector<std::string>
shuffle_options(const std::vector<int> &once)
{
	return {"--shuffle", temp_file(deck_line(once))};
}

std::vector<std::string>
faro_options(int cards, bool in)
{
	return {"--faro", in ? "in" : "out", "--cards", std::to_string(cards)};
}

// For a round given by options, every mode against the round worked by
// hand: the period, the cycles, the decks after some rounds, and when the
// deck reaches an order.  wanted holds orders to ask --when about.
void
expect_round_modes(const std::vector<std::string> &options, const std::vector<int> &next,
                   const std::vector<std::vector<int>> &wanted, unsigned long far_rounds)
{
	std::vector<std::vector<int>> cycles = cycles_of_next(next);
	std::vector<int> lengths;
	for (const std::vector<int> &cycle : cycles)
		lengths.push_back(static_cast<int>(cycle.size()));
	std::string period = lcm(lengths);
	std::string name = options[0] + " " + options[1] + " (" + std::to_string(next.size()) + ")";
	Outcome got = deckperiod(options);
	EXPECT_EQ(got.status, 0) << name << ": " << got.err;
	EXPECT_EQ(got.out, period + "\n") << name;
	EXPECT_EQ(deckperiod(with(options, {"--cycles"})).out, cycles_text(cycles)) << name;
	std::string rounds_text;
	for (unsigned long r = 0; r <= 5; r++)
		rounds_text += deck_line(deck_after_rounds(next, r));
	EXPECT_EQ(deckperiod(with(options, {"--rounds", "5"})).out, rounds_text) << name;
	std::string far = std::to_string(far_rounds);
	EXPECT_EQ(deckperiod(with(options, {"--round", far})).out,
	          deck_line(deck_after_rounds(next, far_rounds)))
	    << name;
	for (const std::vector<int> &deck : wanted) {
		got = deckperiod(with(options, {"--when", temp_file(deck_line(deck))}));
		EXPECT_EQ(got.status, 0) << name << ": " << got.err;
		EXPECT_EQ(got.out, when_by_stepping(next, deck) + "\n")
		    << name << " " << deck_line(deck);
	}
}

// Every even deck from 2 to 200 cards, both faros, against a literal faro:
// the periods, which are also the order of 2 modulo D - 1 (out) and D + 1
// (in), and the cycles of each; every mode of every seventh deck.
TEST(AnyShuffle, FarosFollowALiteralFaro)
{
	unsigned long seed = 7;
	for (int cards = 2; cards <= 200; cards += 2)
		for (bool in : {false, true}) {
			std::vector<int> next = next_of_round(faro_round(ordered_deck(cards), in));
			std::vector<std::string> options = faro_options(cards, in);
			unsigned long period = order_of_two(in ? cards + 1 : cards - 1);
			EXPECT_EQ(deckperiod(options).out, std::to_string(period) + "\n") << cards;
			EXPECT_EQ(deckperiod(with(options, {"--cycles"})).out,
			          cycles_text(cycles_of_next(next)))
			    << cards;
			if (cards % 14 != 2)
				continue;
			seed = seed * 6364136223846793005ul + 1442695040888963407ul;
			unsigned long some = seed >> 33;
			std::vector<int> odd_order = ordered_deck(cards);
			std::swap(odd_order[0], odd_order[cards - 1]);
			if (cards > 2)
				std::swap(odd_order[1], odd_order[2]);
			expect_round_modes(options, next,
			                   {deck_after_rounds(next, some % period),
			                    reversed_deck(cards), ordered_deck(cards), odd_order},
			                   some % 1000);
		}
}

// What magicians know of the faros of a deck of 52.
TEST(AnyShuffle, FarosOfFiftyTwoCards)
{
	EXPECT_EQ(deckperiod(faro_options(52, false)).out, "8\n");
	EXPECT_EQ(deckperiod(faro_options(52, true)).out, "52\n");
	std::string reversed = temp_file(deck_line(reversed_deck(52)));
	EXPECT_EQ(deckperiod(with(faro_options(52, true), {"--when", reversed})).out, "26\n");
	EXPECT_EQ(deckperiod(with(faro_options(52, false), {"--when", reversed})).out, "never\n");
	// The top card is the last of a line: an out-faro keeps it, an in-faro moves it to second.
	std::vector<std::string> out_line =
	    lines_of(deckperiod(with(faro_options(52, false), {"--round", "1"})).out);
	std::vector<std::string> in_line =
	    lines_of(deckperiod(with(faro_options(52, true), {"--round", "1"})).out);
	EXPECT_EQ(out_line[0].substr(out_line[0].size() - 6), "25 51 ");
	EXPECT_EQ(in_line[0].substr(in_line[0].size() - 6), "51 25 ");
}

// Random rounds given by their deck, against the same round worked by hand.
TEST(AnyShuffle, GivenRoundsFollowTheirDeck)
{
	unsigned long seed = 11;
	auto random_below = [&seed](unsigned long n) {
		seed = seed * 6364136223846793005ul + 1442695040888963407ul;
		return (seed >> 33) % n;
	};
	for (int cards : {1, 2, 3, 5, 8, 13, 21, 34, 40, 55, 60, 89, 144}) {
		std::vector<int> once = ordered_deck(cards);
		for (int i = cards - 1; i > 0; i--)
			std::swap(once[i], once[random_below(i + 1)]);
		std::vector<int> next = next_of_round(once);
		std::vector<int> unreached = ordered_deck(cards);
		if (cards > 1)
			std::swap(unreached[0], unreached[1]);
		expect_round_modes(shuffle_options(once), next,
		                   {deck_after_rounds(next, random_below(5000)),
		                    reversed_deck(cards), ordered_deck(cards), unreached, once},
		                   random_below(100000));
	}
}

// A random round larger than the tables walked one step at a time: its
// cycles are walked in many stretches side by side, which must join into
// the same cycles, period and decks as one walk by hand.
TEST(AnyShuffle, LargeRandomRoundFollowsItsDeck)
{
	unsigned long seed = 13;
	auto random_below = [&seed](unsigned long n) {
		seed = seed * 6364136223846793005ul + 1442695040888963407ul;
		return (seed >> 33) % n;
	};
	const int cards = 300000;
	std::vector<int> once = ordered_deck(cards);
	for (int i = cards - 1; i > 0; i--)
		std::swap(once[i], once[random_below(i + 1)]);
	std::vector<int> next = next_of_round(once);
	std::vector<std::vector<int>> cycles = cycles_of_next(next);
	std::vector<int> lengths;
	for (const std::vector<int> &cycle : cycles)
		lengths.push_back(static_cast<int>(cycle.size()));
	std::vector<std::string> options = shuffle_options(once);
	EXPECT_EQ(deckperiod(options).out, lcm(lengths) + "\n");
	EXPECT_EQ(deckperiod(with(options, {"--cycles"})).out, cycles_text(cycles));
	std::vector<int> seventh = deck_after_rounds(next, 7);
	EXPECT_EQ(deckperiod(with(options, {"--round", "7"})).out, deck_line(seventh));
	EXPECT_EQ(deckperiod(with(options, {"--when", temp_file(deck_line(seventh))})).out, "7\n");
}

// The line that --round 1 prints for a pile count, given back as the round,
// makes every mode answer as for that pile count.
TEST(AnyShuffle, APileShufflesLineIsThatShuffle)
{
	for (const auto &[deal, piles] : general_deals()) {
		std::vector<std::string> pile_args = deal_options(deal);
		std::string count = std::to_string(piles);
		std::string line =
		    temp_file(deckperiod(with(pile_args, {"--round", "1", count})).out);
		std::vector<std::string> given = {"--shuffle", line};
		std::string period = deckperiod(with(pile_args, {count})).out;
		EXPECT_EQ(count + " " + deckperiod(given).out, period) << count;
		EXPECT_EQ(deckperiod(with(given, {"--cycles"})).out,
		          deckperiod(with(pile_args, {"--cycles", count})).out);
		EXPECT_EQ(deckperiod(with(given, {"--rounds", "12"})).out,
		          deckperiod(with(pile_args, {"--rounds", "12", count})).out);
		std::string far =
		    deckperiod(with(pile_args, {"--round", "100000000000000000007", count})).out;
		EXPECT_EQ(deckperiod(with(given, {"--round", "100000000000000000007"})).out, far);
		std::string target = temp_file(far);
		EXPECT_EQ(deckperiod(with(given, {"--when", target})).out,
		          deckperiod(with(pile_args, {"--when", target, count})).out);
	}
}

// A deck file that is no deck is refused before anything is written: exit
// status 2, a line that names the file and what is wrong; a file that cannot
// be read, exit status 1.
TEST(AnyShuffle, BadDeckFilesAreRefused)
{
	std::string missing = temp_file("") + ".gone";
	const struct {
		std::string deck;
		std::vector<std::string> options; // the file's name follows them
		std::string message;              // after "deckperiod: 'FILE'"
	} table[] = {
	    {" 0  1  1 \n", {"--shuffle"}, ": card 1 appears twice"},
	    // pileshuffle's lines: the deck before each round, two decks in one file.
	    {" 0  1  2  3  4 \n 0  2  4  1  3 \n",
	     {"--shuffle"},
	     ": card 0 appears twice; a deck file holds one deck"},
	    {"2 0\n", {"--shuffle"}, ": card 2 is not one of 0 to 1"},
	    {"0 1 2 4\n", {"--shuffle"}, ": card 4 is not one of 0 to 3"},
	    {"", {"--shuffle"}, " holds no deck"},
	    {" \n\t\n", {"--shuffle"}, " holds no deck"},
	    {"0 1 x 2", {"--shuffle"}, ": 'x' is not a card number"},
	    {"0 +1", {"--shuffle"}, ": '+1' is not a card number"},
	    {"1 0 -2", {"--shuffle"}, ": '-2' is not a card number"},
	    {"1 0x2", {"--shuffle"}, ": '0x2' is not a card number"},
	    {std::string("1 0\0", 4), {"--shuffle"}, ": '0\\0' is not a card number"},
	    {"0 123456789012", {"--shuffle"}, ": card 123456789012 is not one of 0 to 4999999"},
	    {"0 1 2",
	     {"--faro", "in", "--cards", "4", "--when"},
	     " holds 3 cards, but the shuffle's deck has 4"},
	    {" 0  1  2  3  4  5  6  7  8  9 10\n",
	     {"2", "--when"},
	     " holds 11 cards, but the shuffle's deck has 10"},
	    {"1 0 3 3", {"--faro", "in", "--cards", "4", "--when"}, ": card 3 appears twice"},
	};
	for (const auto &c : table) {
		std::string file = temp_file(c.deck);
		std::vector<std::string> args = c.options;
		args.push_back(file);
		Outcome got = deckperiod(args);
		EXPECT_EQ(got.status, 2) << c.deck;
		EXPECT_EQ(got.out, "");
		EXPECT_EQ(got.err, "deckperiod: '" + file + "'" + c.message + "\n") << c.deck;
	}
	// From standard input too, named "-".
	Outcome got = deckperiod({"--shuffle", "-"}, "0 0");
	EXPECT_EQ(got.err, "deckperiod: '-': card 0 appears twice\n");
	EXPECT_EQ(deckperiod({"--shuffle", "-", "--cycles"}, "1 2 0").out, "3 0 2 1\n");
	for (const std::vector<std::string> &args : {std::vector<std::string>{"--shuffle", missing},
	                                             {"--when", missing, "2"},
	                                             {"--shuffle", "/"}}) {
		got = deckperiod(args);
		EXPECT_EQ(got.status, 1) << args[1];
		EXPECT_EQ(got.out, "");
		// A name past 40 bytes is shown as its first 37 and "...", as
		// deckperiod(1) says: the temporary folder may be a long one.
		std::string name = args[1].size() > 40 ? args[1].substr(0, 37) + "..." : args[1];
		EXPECT_EQ(got.err.substr(0, 14 + name.size()), "deckperiod: '" + name + "'")
		    << got.err;
	}
}

// A round whose cycles have lengths of many primes: --when finds the rounds
// exactly where the period has hundreds of digits; lengths that are not
// coprime must agree where they share a factor.
TEST(AnyShuffle, WhenIsExactForHugePeriods)
{
	// Cycles of every prime length up to 1000, laid one after another.
	std::vector<int> next;
	std::vector<int> primes;
	for (int length = 2; length <= 1000; length++) {
		bool prime = true;
		for (int d = 2; d * d <= length; d++)
			prime = prime && length % d != 0;
		if (!prime)
			continue;
		primes.push_back(length);
		int first = static_cast<int>(next.size());
		for (int k = 0; k < length; k++)
			next.push_back(first + (k + 1) % length);
	}
	std::string period = lcm(primes);
	ASSERT_GT(period.size(), 400u);
	std::string given =
	    temp_file(deck_line(apply_round(ordered_deck(static_cast<int>(next.size())), next)));
	EXPECT_EQ(deckperiod({"--shuffle", given}).out, period + "\n");
	for (const std::string &rounds :
	     {std::string("0"), std::string("1"), "1" + std::string(300, '0') + "7",
	      std::string("98765432109876543210")}) {
		std::string deck = deckperiod({"--shuffle", given, "--round", rounds}).out;
		EXPECT_EQ(deckperiod({"--shuffle", given, "--when", temp_file(deck)}).out,
		          rounds + "\n");
	}
	// Rounds past the period give the deck of their remainder, and --when the least.
	std::string past =
	    deckperiod({"--shuffle", given, "--round", plus(times(period, "3"), "5")}).out;
	EXPECT_EQ(deckperiod({"--shuffle", given, "--when", temp_file(past)}).out, "5\n");

	// Cycles of 4 and 6: rotations by 1 and 3 meet at 9 (mod 12); by 1 and 2, never.
	std::vector<int> small = {1, 2, 3, 0, 5, 6, 7, 8, 9, 4};
	std::string small_given = temp_file(deck_line(apply_round(ordered_deck(10), small)));
	auto rotated = [&](int four, int six) {
		std::vector<int> deck(10);
		for (int k = 0; k < 4; k++)
			deck[(k + four) % 4] = k;
		for (int k = 0; k < 6; k++)
			deck[4 + (k + six) % 6] = 4 + k;
		return temp_file(deck_line(deck));
	};
	EXPECT_EQ(deckperiod({"--shuffle", small_given, "--when", rotated(1, 3)}).out, "9\n");
	EXPECT_EQ(deckperiod({"--shuffle", small_given, "--when", rotated(1, 2)}).out, "never\n");
	EXPECT_EQ(deckperiod({"--shuffle", small_given, "--when", rotated(0, 0)}).out, "0\n");
}

// GAP, a computer algebra system, takes the dealer's permutation and gives
// its order and cycle lengths on its own.
// GAP's answer to a script, one line of it for each Print.
std::vector<std::string>
gap_lines(const std::string &script)
{
	Launch launch;
	launch.args = {"-q", "-b"};
	launch.input = "SizeScreen([4096, 24]);;\n" + script + "QUIT;\n";
	launch.native = true;
	Outcome gap = run(GAP_PATH, launch);
	EXPECT_EQ(gap.status, 0) << gap.err;
	return lines_of(gap.out);
}

// A permutation as GAP takes it: the images of 1 to n.
std::string
perm_list(const std::vector<int> &next)
{
	std::string images;
	for (int image : next)
		images += std::to_string(image + 1) + ",";
	images.pop_back();
	return "PermList([" + images + "])";
}

TEST(DeckPeriod, AgreesWithGap)
{
	if (std::string(GAP_PATH).empty())
		GTEST_SKIP() << "GAP was left out when the tests were configured";
	std::vector<int> decks(60);
	std::iota(decks.begin(), decks.end(), 1);
	for (int piles : {64, 100, 128, 500, 757, 1000, 1010, 4321})
		decks.push_back(piles);
	std::string script;
	std::string counts;
	for (int piles : decks) {
		script += "p := " + perm_list(next_positions(piles)) + ";;\n";
		script += "Print(" + std::to_string(piles) +
		          ", \" \", Order(p), \" \", SortedList(CycleLengths(p, [1.." +
		          std::to_string(5 * piles) + "])), \"\\n\");\n";
		counts += std::to_string(piles) + "\n";
	}
	std::vector<std::string> from_gap = gap_lines(script);
	std::vector<std::string> periods = lines_of(deckperiod({}, counts).out);
	ASSERT_EQ(from_gap.size(), decks.size());
	ASSERT_EQ(periods.size(), decks.size());
	for (size_t i = 0; i < decks.size(); i++) {
		std::istringstream gap_fields(from_gap[i]);
		std::string piles, order;
		gap_fields >> piles >> order;
		EXPECT_EQ(periods[i], piles + " " + order);
		std::vector<int> lengths;
		for (const std::string &line :
		     lines_of(deckperiod({"--cycles", std::to_string(decks[i])}).out))
			lengths.push_back(std::stoi(line));
		std::sort(lengths.begin(), lengths.end());
		std::string listed = "[ ";
		for (size_t k = 0; k < lengths.size(); k++)
			listed += (k ? ", " : "") + std::to_string(lengths[k]);
		listed += " ]";
		std::string gap_lengths;
		std::getline(gap_fields >> std::ws, gap_lengths);
		EXPECT_EQ(gap_lengths, listed) << decks[i];
	}
}

// GAP agrees on the periods of every kind of deal, each given it as the
// dealer's permutation.
TEST(DeckPeriod, AgreesWithGapOnAnyDeal)
{
	if (std::string(GAP_PATH).empty())
		GTEST_SKIP() << "GAP was left out when the tests were configured";
	std::vector<std::pair<Deal, int>> deals = general_deals();
	for (int cards : {60, 52, 1000, 4999})
		for (int gathering = 0; gathering < 4; gathering++)
			deals.push_back(
			    {{{1}, cards, (gathering & 1) != 0, (gathering & 2) != 0}, 7});
	deals.push_back({{{3, 1, 4, 1, 5}, 3000, true}, 11});
	std::string script;
	for (const auto &[deal, piles] : deals)
		script +=
		    "Print(Order(" + perm_list(next_positions(piles, deal)) + "), \"\\n\");\n";
	std::vector<std::string> orders = gap_lines(script);
	ASSERT_EQ(orders.size(), deals.size());
	for (size_t i = 0; i < deals.size(); i++) {
		const auto &[deal, piles] = deals[i];
		std::vector<std::string> args = deal_options(deal);
		args.push_back(std::to_string(piles));
		EXPECT_EQ(deckperiod(args).out, std::to_string(piles) + " " + orders[i] + "\n")
		    << args[1] << " " << deal.cards;
	}
}

// GAP agrees on the periods of the faros and of random rounds, and finds by
// its own search the first power of the round that puts the deck in an
// order: after some rounds, reversed, in order, and one never reached.
TEST(AnyShuffle, AgreesWithGap)
{
	if (std::string(GAP_PATH).empty())
		GTEST_SKIP() << "GAP was left out when the tests were configured";
	struct Round {
		std::vector<std::string> options;
		std::vector<int> next;
	};
	std::vector<Round> rounds;
	for (int cards : {52, 54, 1000})
		for (bool in : {false, true})
			rounds.push_back({faro_options(cards, in),
			                  next_of_round(faro_round(ordered_deck(cards), in))});
	unsigned long seed = 5;
	auto random_below = [&seed](unsigned long n) {
		seed = seed * 6364136223846793005ul + 1442695040888963407ul;
		return (seed >> 33) % n;
	};
	for (int cards : {2, 7, 16, 30, 45, 64}) {
		std::vector<int> once = ordered_deck(cards);
		for (int i = cards - 1; i > 0; i--)
			std::swap(once[i], once[random_below(i + 1)]);
		rounds.push_back({shuffle_options(once), next_of_round(once)});
	}
	std::string script;
	std::vector<std::string> answers;
	for (const Round &round : rounds) {
		int cards = static_cast<int>(round.next.size());
		std::vector<int> unreached = ordered_deck(cards);
		std::swap(unreached[0], unreached[1]);
		std::vector<std::vector<int>> wanted = {
		    deck_after_rounds(round.next, random_below(500)), reversed_deck(cards),
		    ordered_deck(cards), unreached};
		script += "p := " + perm_list(round.next) + ";;\nPrint(Order(p), \"\\n\");\n";
		answers.push_back(deckperiod(round.options).out);
		for (const std::vector<int> &deck : wanted) {
			// The card at each position of the deck wanted; GAP wants where each card
			// lies.
			std::vector<int> where(cards);
			for (int p = 0; p < cards; p++)
				where[deck[p]] = p;
			script +=
			    "r := First([0 .. Order(p) - 1], r -> p ^ r = " + perm_list(where) +
			    ");;\nif r = fail then Print(\"never\\n\"); else Print(r, \"\\n\"); "
			    "fi;\n";
			answers.push_back(
			    deckperiod(with(round.options, {"--when", temp_file(deck_line(deck))}))
			        .out);
		}
	}
	std::vector<std::string> from_gap = gap_lines(script);
	ASSERT_EQ(from_gap.size(), answers.size());
	for (size_t i = 0; i < answers.size(); i++)
		EXPECT_EQ(answers[i], from_gap[i] + "\n") << i;
}

} // namespace
