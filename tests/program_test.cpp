/*
 * Feeds case text to the generator, run as a separate process, and checks what it writes, what it
 * reports and how it exits. Fixed cases are compared byte for byte with programs given line by
 * line. Seeded random cases are checked in two independent ways: execute runs each written program
 * on a small stack machine at the case's own inputs, and reference_program writes the expected
 * text itself for comparison. The remaining tests cover refused input, values cut by the end of a
 * read, case numbers past 32 bits, and answers given while input is still arriving.
 */
#include "cases.hpp"
#include "harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{

const std::string tool = PROGRAM_PATH;

Outcome
generate(const std::string &input)
{
	return run_on(tool, input);
}

// Ends every string with a newline, so a final "" becomes the empty line that closes a program.
// Expected programs therefore end in "END", "".
std::string
lines(std::initializer_list<const char *> text)
{
	std::string joined;
	for (const char *line : text)
		joined += std::string(line) + "\n";
	return joined;
}

// The program for the points (1, 3) and (2, 5), line by line as derived by hand.
const std::string worked_example =
    lines({"DUP", "NUM 2", "SUB", "NUM 3", "MUL", "NUM 1", "NUM 1", "NUM 2", "SUB",   "MUL",
           "DIV", "SWP",   "DUP", "NUM 1", "SUB", "NUM 5", "MUL",   "NUM 1", "NUM 2", "NUM 1",
           "SUB", "MUL",   "DIV", "SWP",   "POP", "ADD",   "END",   ""});

class ProgramOutput : public testing::TestWithParam<ExactCase>
{
};

TEST_P(ProgramOutput, MatchesByteForByte)
{
	expect_exact(generate(GetParam().input), GetParam());
}

// A token that is no number where a count is due ends the run as 0 does. In "1 7 9 -1x 1 1 1 0"
// the second count is read as -1 and gets its program, then the x stops the reading. Two equal
// inputs are still written out, although the divisor comes to 1 * (4 - 4) = 0 and running that
// program would fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramOutput,
    testing::Values(
        ExactCase{"WorkedExample", "2 1 3 2 5 0", worked_example},
        ExactCase{"OneTokenPerLineCrlf", "2\r\n1\r\n3\r\n2\r\n5\r\n0\r\n", worked_example},
        ExactCase{"AllWhitespaceKinds", "\v2\f1\t3 \n2\r5\n\n0", worked_example},
        ExactCase{"SignsAndLeadingZeros", "+0002 0001 +3 00002 0000000000000000000005 -0",
                  worked_example},
        ExactCase{"TokensLongerThanAnyBuffer",
                  "1 " + std::string(70000, '0') + "12 -" + std::string(100000, '0') + "34 +" +
                      std::string(200000, '0'),
                  lines({"POP", "NUM -34", "END", ""})},
        ExactCase{"ZeroAlone", "0\n", ""}, ExactCase{"Empty", "", ""},
        ExactCase{"OnlyWhitespace", " \n\t\r\n", ""},
        ExactCase{"FirstTokenNotANumber", "x 1 7 9 0", ""}, ExactCase{"LoneSign", "- 1 7 9 0", ""},
        ExactCase{"OnePoint", "1 7 9 0", lines({"POP", "NUM 9", "END", ""})},
        ExactCase{"NegativeCountReadsNoPairs", "-3 0", lines({"POP", "END", ""})},
        ExactCase{"NegativeValuesCopied", "1 -2 -8 0", lines({"POP", "NUM -8", "END", ""})},
        ExactCase{"Int32Limits", "1 0 2147483647 1 0 -2147483648 1 0 0 0",
                  lines({"POP", "NUM 2147483647", "END", "", "POP", "NUM -2147483648", "END", "",
                         "POP", "NUM 0", "END", ""})},
        ExactCase{"Int32LimitsInATwoPointCase", "2 2147483647 -2147483648 -2147483648 2147483647",
                  lines({"DUP",
                         "NUM -2147483648",
                         "SUB",
                         "NUM -2147483648",
                         "MUL",
                         "NUM 1",
                         "NUM 2147483647",
                         "NUM -2147483648",
                         "SUB",
                         "MUL",
                         "DIV",
                         "SWP",
                         "DUP",
                         "NUM 2147483647",
                         "SUB",
                         "NUM 2147483647",
                         "MUL",
                         "NUM 1",
                         "NUM -2147483648",
                         "NUM 2147483647",
                         "SUB",
                         "MUL",
                         "DIV",
                         "SWP",
                         "POP",
                         "ADD",
                         "END",
                         ""})},
        ExactCase{"SeveralCasesBackToBack", "1 7 9\n-1\n2 1 3 2 5\n1 0 -7\n0",
                  lines({"POP", "NUM 9", "END", "", "POP", "END", ""}) + worked_example +
                      lines({"POP", "NUM -7", "END", ""})},
        ExactCase{"StopsAtZeroAndReadsNoFurther", "1 7 9 0 1 1 1 0",
                  lines({"POP", "NUM 9", "END", ""})},
        ExactCase{"MissingFinalZeroEndsLikeZero", "1 7 9", lines({"POP", "NUM 9", "END", ""})},
        ExactCase{"CountNotANumberEndsLikeZero", "1 7 9\nend", lines({"POP", "NUM 9", "END", ""})},
        ExactCase{"CountWithTrailingGarbage", "1 7 9 -1x 1 1 1 0",
                  lines({"POP", "NUM 9", "END", "", "POP", "END", ""})},
        ExactCase{"EqualInputsAreNotDetected", "2 4 1 4 2 0",
                  lines({"DUP",   "NUM 4", "SUB", "NUM 1", "MUL",   "NUM 1", "NUM 4",
                         "NUM 4", "SUB",   "MUL", "DIV",   "SWP",   "DUP",   "NUM 4",
                         "SUB",   "NUM 2", "MUL", "NUM 1", "NUM 4", "NUM 4", "SUB",
                         "MUL",   "DIV",   "SWP", "POP",   "ADD",   "END",   ""})}),
    CaseName());

TEST(Program, ThreePointTermOrder)
{
	Outcome got = generate("3 10 -7 20 8 30 9 0");
	ASSERT_EQ(got.status, 0);
	// Term 0 skips its own input, 10, so its factors are x - 20 and x - 30. Two DUPs give three
	// copies of x: one for each factor and one left for the next term. The divisor is 1 * (10 -
	// 20) * (10 - 30) = 200.
	std::string term0 = lines({"DUP", "DUP",    "NUM 20", "SUB",   "SWP",    "NUM 30", "SUB",
	                           "MUL", "NUM -7", "MUL",    "NUM 1", "NUM 10", "NUM 20", "SUB",
	                           "MUL", "NUM 10", "NUM 30", "SUB",   "MUL",    "DIV",    "SWP"});
	EXPECT_EQ(got.out.substr(0, term0.size()), term0);
	// Term 1 leaves out 20 and takes the other inputs in case order, 10 before 30, then its output
	// 8.
	std::string term1_numerator =
	    lines({"DUP", "DUP", "NUM 10", "SUB", "SWP", "NUM 30", "SUB", "MUL", "NUM 8"});
	EXPECT_EQ(got.out.substr(term0.size(), term1_numerator.size()), term1_numerator);
	// After the last term one copy of x is still on top, so it is popped before two ADDs join the
	// three terms.
	std::string tail = lines({"DIV", "SWP", "POP", "ADD", "ADD", "END", ""});
	EXPECT_EQ(got.out.substr(got.out.size() - tail.size()), tail);
}

// A stack machine over 128-bit integers, for running what the generator writes.
__extension__ typedef __int128 wide;

// Exactly one of the two members says something: a run that ends well has a value and an empty
// fault, any other has no value and a fault naming the first thing that went wrong.
struct RunResult {
	std::optional<wide> value; // set when exactly one value is left
	std::string fault;
};

// Starts with x as the only value and stops at END or at the first fault. It is stricter than
// plain division needs: a quotient with a remainder is a fault, because at a case's own inputs
// each term must divide exactly.
RunResult
execute(const std::vector<std::string> &program, wide x)
{
	std::vector<wide> stack{x};
	for (const std::string &line : program) {
		// Searching backwards from position 0 can match only at the start, which makes this a
		// prefix test.
		if (line.rfind("NUM ", 0) == 0) {
			stack.push_back(std::stoll(line.substr(4)));
			continue;
		}
		if (line == "END")
			break;
		if (line == "POP" || line == "DUP") {
			if (stack.empty())
				return {std::nullopt, line + " on an empty stack"};
			if (line == "POP")
				stack.pop_back();
			else
				stack.push_back(stack.back());
			continue;
		}
		// Everything left takes two values. This comes before the instruction is recognised, so an
		// unknown line on a short stack gets this fault and not the one for unknown lines.
		if (stack.size() < 2)
			return {std::nullopt, line + " with fewer than two values"};
		// The top is the right operand. The left one is changed in place through a reference, so 7
		// below 2 becomes 5 on SUB and the depth drops by one.
		wide b = stack.back();
		stack.pop_back();
		wide &a = stack.back();
		if (line == "SWP") {
			// Putting b back restores both values before they trade places. The push may move the
			// vector's storage, so the reference a must not be used after it.
			stack.push_back(b);
			std::swap(stack[stack.size() - 1], stack[stack.size() - 2]);
		} else if (line == "ADD") {
			a += b;
		} else if (line == "SUB") {
			a -= b;
		} else if (line == "MUL") {
			a *= b;
		} else if (line == "DIV") {
			// Zero has to be tested first, since taking a remainder by zero is undefined.
			if (b == 0 || a % b != 0)
				return {std::nullopt, "inexact DIV"};
			a /= b;
		} else {
			return {std::nullopt, "unknown line '" + line + "'"};
		}
	}
	// Both leftovers and an empty stack are faults; the program for a negative count, a lone POP,
	// ends here with 0 values.
	if (stack.size() != 1)
		return {std::nullopt, "left " + std::to_string(stack.size()) + " values"};
	return {stack.back(), ""};
}

struct Point {
	int in;
	int out;
};

// Random cases of 1 to 5 points with distinct inputs kept within a million of
// zero, so every product fits in 128 bits; outputs span the 32-bit range.
std::vector<std::vector<Point>>
random_cases(unsigned seed, int count)
{
	// A fixed seed repeats the same cases on every run with the same standard library; the
	// distributions may map the engine's numbers differently in another one.
	std::mt19937 gen(seed);
	std::uniform_int_distribution<int> size(1, 5);
	// With five points a numerator is four factors of at most 2,000,000 times an output of at most
	// 2^31, about 3.4e34, while 128 bits reach about 1.7e38. Widening this range eats into that
	// margin quickly.
	std::uniform_int_distribution<int> near(-1000000, 1000000);
	std::uniform_int_distribution<int> small(-20, 20);
	std::uniform_int_distribution<int> any(INT32_MIN, INT32_MAX);
	std::vector<std::vector<Point>> cases;
	while (static_cast<int>(cases.size()) < count) {
		std::vector<Point> points;
		int n = size(gen);
		bool tight = gen() % 2;
		while (static_cast<int>(points.size()) < n) {
			int in = tight ? small(gen) : near(gen);
			// A repeated input would make a divisor 0, so it is drawn again. The narrowest range
			// has 41 values for at most 5 points, so the loop can always find a new one.
			bool seen = false;
			for (const Point &p : points)
				seen = seen || p.in == in;
			// Two outputs in three come from the whole 32-bit range, the rest from -20 to 20.
			if (!seen)
				points.push_back({in, gen() % 3 ? any(gen) : small(gen)});
		}
		cases.push_back(points);
	}
	return cases;
}

// Writes one case a line, its count and then its pairs, and closes with the count 0: the points
// (1, 3) and (2, 5) give "2 1 3 2 5" and then "0".
std::string
case_text(const std::vector<std::vector<Point>> &cases)
{
	std::ostringstream text;
	for (const auto &points : cases) {
		text << points.size();
		for (const Point &p : points)
			text << ' ' << p.in << ' ' << p.out;
		text << '\n';
	}
	text << "0\n";
	return text.str();
}

// Splits the output at the empty lines that close each program.
std::vector<std::vector<std::string>>
split_programs(const std::string &out)
{
	// One program is open from the start, and each empty line closes it and opens the next.
	std::vector<std::vector<std::string>> programs(1);
	std::istringstream stream(out);
	std::string line;
	while (std::getline(stream, line)) {
		if (line.empty())
			programs.emplace_back();
		else
			programs.back().push_back(line);
	}
	// Drops the program opened after the last empty line. Text that no empty line closes would
	// vanish with it, so a caller that cares must check the end of the output first.
	programs.pop_back();
	return programs;
}

TEST(Program, EveryProgramMapsEachInputToItsOutput)
{
	auto cases = random_cases(20261214, 4000);
	Outcome got = generate(case_text(cases));
	ASSERT_EQ(got.status, 0);
	ASSERT_EQ(got.err, "");
	ASSERT_EQ(got.out.substr(got.out.size() - 5), "END\n\n");
	auto programs = split_programs(got.out);
	ASSERT_EQ(programs.size(), cases.size());
	for (size_t c = 0; c < cases.size(); c++) {
		const auto &points = cases[c];
		const auto &program = programs[c];
		long n = static_cast<long>(points.size());
		// Each of n terms takes 9n - 6 lines: n - 1 DUPs, 2(n - 1) for the differences, n - 2
		// MULs, n - 2 SWPs, 3 for the output value, its MUL and the 1, 4(n - 1) for the divisor,
		// then DIV and SWP. POP, n - 1 ADDs and END add n + 1, for 9n^2 - 5n + 1; two points give
		// 27. One point has its own short form of 3 lines.
		long expected_lines = n == 1 ? 3 : 9 * n * n - 5 * n + 1;
		ASSERT_EQ(static_cast<long>(program.size()), expected_lines) << "case " << c;
		ASSERT_EQ(program.back(), "END");
		// Only the case's own inputs are tried. Elsewhere a term may not divide evenly: for (0, 0)
		// and (2, 1), x = 1 would need 1 / 2.
		for (const Point &p : points) {
			RunResult result = execute(program, p.in);
			ASSERT_EQ(result.fault, "") << "case " << c << " at x = " << p.in;
			ASSERT_TRUE(result.value == wide(p.out))
			    << "case " << c << " at x = " << p.in;
		}
	}
}

// The program for a case as the Lagrange form spells it out, written here
// apart from the tool: term j copies x, multiplies in the factors x - v[m] as
// they come, swapping the copies of x beneath them, then r[j]; divides by 1
// times each v[j] - v[m]; the last copy of x is popped and the terms added.
std::string
reference_program(int count, const std::vector<Point> &points)
{
	std::string text;
	auto op = [&text](const char *mnemonic) { text.append(mnemonic).append("\n"); };
	auto num = [&text](long long value) {
		text.append("NUM ").append(std::to_string(value)).append("\n");
	};
	// For a positive count, points must hold at least that many entries; for a negative one it is
	// not read.
	int n = count;
	if (n < 0) {
		op("POP");
	} else if (n == 1) {
		op("POP");
		num(points[0].out);
	} else {
		for (int j = 0; j < n; j++) {
			// For n = 3 the stack becomes x x x. The first factor leaves x x f, SWP gives x f x,
			// the second factor and MUL leave x and the product.
			for (int copies = 1; copies < n; copies++)
				op("DUP");
			int factors = 0;
			for (int m = 0; m < n; m++) {
				if (m == j)
					continue;
				num(points[m].in);
				op("SUB");
				// The first factor has nothing to be multiplied with. The increment happens either
				// way, so below this line factors counts the current one too.
				if (factors++ > 0)
					op("MUL");
				// A swap is due only while another factor is to come; after the last one the
				// product must stay on top for the output value.
				if (factors < n - 1)
					op("SWP");
			}
			num(points[j].out);
			op("MUL");
			// Starting from 1 lets every difference, the first included, be followed by the same
			// MUL.
			num(1);
			for (int m = 0; m < n; m++) {
				if (m == j)
					continue;
				// The term's own input goes first, because SUB takes the top from the value below
				// it; the other order would flip the sign of each difference.
				num(points[j].in);
				num(points[m].in);
				op("SUB");
				op("MUL");
			}
			op("DIV");
			// Puts the finished term under the remaining copy of x, which the next term, or the
			// final POP, expects on top.
			op("SWP");
		}
		op("POP");
		for (int i = 1; i < n; i++)
			op("ADD");
	}
	op("END");
	return text.append("\n");
}

// A value as "%d" reads it: mostly as printed, or with leading zeros, a
// plus sign, or "-0" for zero.
std::string
spelled(long long value, std::mt19937 &gen)
{
	// The negation is done in long long, where the magnitude of -2147483648 fits.
	std::string text = std::to_string(value < 0 ? -value : value);
	unsigned form = gen() % 8;
	// Zeros go in before any sign does, so -7 can become -007. The signs are added in front of
	// them.
	if (form == 0)
		text.insert(0, std::string(1 + gen() % 12, '0'));
	if (value < 0)
		text.insert(0, "-");
	else if (form == 1)
		text.insert(0, "+");
	else if (form == 2 && value == 0)
		text.insert(0, "-");
	return text;
}

int
random_value(std::mt19937 &gen)
{
	// One draw in five picks a limit, 0 or a value next to it, one in five any 32-bit value, and
	// the other three a value from -99 to 99.
	switch (gen() % 5) {
	case 0:
		return std::initializer_list<int>{INT32_MIN, INT32_MAX, 0, -1, 1}
		    .begin()[gen() % 5];
	case 1:
		return static_cast<int>(gen());
	default:
		return static_cast<int>(gen() % 199) - 99;
	}
}

// Both strings grow together, case by case, so programs is always the full output expected for the
// cases in input.
struct Stream {
	std::string input;
	std::string programs;
};

// Cases of every count, spelled every way, between white space of every
// kind; and the programs the reference writes for them.
Stream
random_stream(unsigned seed, int cases)
{
	std::mt19937 gen(seed);
	const char *gaps[] = {" ", "\t", "\n", "\r\n", "  \n\v\f"};
	Stream stream;
	for (int c = 0; c < cases; c++) {
		// Zero is left out because it would end the input early. Five appears twice, so the
		// largest case comes up in a quarter of the draws.
		int count = std::initializer_list<int>{-1, -4, 1, 2, 3, 4, 5, 5}.begin()[gen() % 8];
		stream.input += spelled(count, gen);
		// A negative count must become 0 here; converted to an unsigned size it would ask for an
		// enormous vector.
		std::vector<Point> points(std::max(count, 0));
		for (Point &p : points) {
			// Inputs may repeat within a case, unlike in random_cases: these programs are only
			// compared as text and never run. The braces fix the order of the two draws, input
			// first.
			p = {random_value(gen), random_value(gen)};
			stream.input.append(gaps[gen() % 5]).append(spelled(p.in, gen));
			stream.input.append(gaps[gen() % 5]).append(spelled(p.out, gen));
		}
		stream.input += gaps[gen() % 5];
		stream.programs += reference_program(count, points);
	}
	stream.input += "0\n";
	return stream;
}

// Every count's program, byte for byte, whatever the spelling of its values,
// read whole, in small pieces and from a file in the buffer's own sizes.
TEST(Program, MatchesAnIndependentWriterForEveryCountAndSpelling)
{
	Stream stream = random_stream(14, 8000);
	// Keeps the stream longer than three reads of 64 KiB, so that a smaller stream fails here
	// instead of quietly no longer crossing those boundaries.
	ASSERT_GT(stream.input.size(), 3u * 65536);
	Stream short_stream = random_stream(15, 300);
	std::string path = temp_file(stream.input);
	Launch whole, from_file, in_pieces;
	whole.input = stream.input;
	from_file.input = stream.input;
	// Only a pointer into path is kept, so path has to stay alive and unchanged until the last
	// launch.
	from_file.stdin_path = path.c_str();
	in_pieces.input = short_stream.input;
	in_pieces.piece_max = 200;
	for (const Launch *launch : {&whole, &from_file, &in_pieces}) {
		Outcome got = run(tool, *launch);
		EXPECT_TRUE(same_text(got.out, launch == &in_pieces ? short_stream.programs
		                                                    : stream.programs));
		EXPECT_EQ(got.err, "");
		EXPECT_EQ(got.status, 0);
	}
}

// A case read from a file lies across the end of the first 64 KiB that the
// tool reads, at every offset: its count, a value, the gap after it, or the
// line's end may be the last byte that came in.
TEST(Program, CasesAcrossTheEndOfTheBuffer)
{
	const std::string cases = "5 -2147483648 2147483647 2147483647 -2147483648 -0 +7 "
	                          "0010 -2000000000 1999999999 -1\n-3\n1 -5 -0000012\n0\n";
	std::vector<Point> five = {{INT32_MIN, INT32_MAX},
	                           {INT32_MAX, INT32_MIN},
	                           {0, 7},
	                           {10, -2000000000},
	                           {1999999999, -1}};
	// The values are given here in plain form: "-0", "+7", "0010" and "-0000012" in the input must
	// come out as 0, 7, 10 and -12.
	const std::string programs = reference_program(5, five) + reference_program(-3, {}) +
	                             reference_program(1, {{-5, -12}});
	// At the first offset the cases end two bytes short of 65536, at the last they begin exactly
	// there. Moving by one byte puts the boundary at every place in between.
	for (size_t before = 65536 - cases.size() - 2; before <= 65536; before++) {
		std::string path = temp_file(std::string(before, ' ') + cases);
		Launch from_file;
		from_file.stdin_path = path.c_str();
		Outcome got = run(tool, from_file);
		ASSERT_TRUE(same_text(got.out, programs)) << before << " bytes before the cases";
		ASSERT_EQ(got.status, 0);
	}
}

TEST(Program, NegativeCountLeavesAnEmptyStack)
{
	Outcome got = generate("-2147483648 0");
	ASSERT_EQ(got.status, 0);
	auto programs = split_programs(got.out);
	ASSERT_EQ(programs.size(), 1u);
	// POP removes x itself, so the input 5 has no bearing on the result.
	EXPECT_EQ(execute(programs[0], 5).fault, "left 0 values");
}

class ProgramFailure : public testing::TestWithParam<FailureCase>
{
};

TEST_P(ProgramFailure, KeepsEarlierProgramsAndExitsOne)
{
	expect_failure(generate(GetParam().input), GetParam());
}

// What the valid case "1 7 9" produces. Put before a faulty case, it shows that programs already
// written survive the failure.
const std::string one_program = lines({"POP", "NUM 9", "END", ""});

// Cases and pairs are numbered from 1. The 32-bit range is checked before the limit of five
// points, so 2147483647 is too many and 2147483648 is out of range. A value of up to 40
// characters, sign included, is quoted whole; a longer one is cut to 37 and "...", so + and 40
// eights show as + and 36 eights.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramFailure,
    testing::Values(
        FailureCase{"EndInsidePair", "1 7 9\n2 1 3 2", one_program,
                    "program: case 2, pair 2 of 2: the input ends before the output value\n"},
        FailureCase{"EndBeforePair", "1 7 9\n3 1 3 2 5", one_program,
                    "program: case 2, pair 3 of 3: the input ends before the input value\n"},
        FailureCase{"EndRightAfterCount", "5", "",
                    "program: case 1, pair 1 of 5: the input ends before the input value\n"},
        FailureCase{"NotANumberInsidePair", "1 7 9\n2 1 3 x 5 0", one_program,
                    "program: case 2, pair 2 of 2: the input value is not a number\n"},
        FailureCase{"SignWithoutDigits", "1 7 9 1 4 - 0", one_program,
                    "program: case 2, pair 1 of 1: the output value is not a number\n"},
        FailureCase{"CountAboveFive", "1 7 9\n6 1 1 2 2 3 3 4 4 5 5 6 6 0", one_program,
                    "program: case 2: count 6 is more than the 5 points a case can hold\n"},
        FailureCase{"HugeCount", "1 7 9\n2147483647 0", one_program,
                    "program: case 2: count 2147483647 is more than the 5 points a case can "
                    "hold\n"},
        FailureCase{"CountOutOfRange", "1 7 9 -2147483649 0", one_program,
                    "program: case 2: count -2147483649 is outside the 32-bit range\n"},
        FailureCase{"PositiveCountOutOfRange", "1 7 9 2147483648 0", one_program,
                    "program: case 2: count 2147483648 is outside the 32-bit range\n"},
        FailureCase{"ValueJustAboveRange", "1 7 9 1 2147483648 1 0", one_program,
                    "program: case 2, pair 1 of 1: input value 2147483648 is outside the "
                    "32-bit range\n"},
        FailureCase{"ValueFarOutOfRange", "1 7 9 2 1 1 2 -99999999999999999999999 0", one_program,
                    "program: case 2, pair 2 of 2: output value -99999999999999999999999 is "
                    "outside the 32-bit range\n"},
        FailureCase{"LongValueShortened", "1 7 " + std::string(60, '9') + " 0", "",
                    "program: case 1, pair 1 of 1: output value " + std::string(37, '9') +
                        "... is outside the 32-bit range\n"},
        FailureCase{"ValueOfFortyCharactersShownWhole", "1 -" + std::string(39, '8') + " 0", "",
                    "program: case 1, pair 1 of 1: input value -" + std::string(39, '8') +
                        " is outside the 32-bit range\n"},
        FailureCase{"ValueOfFortyOneCharactersShortened", "1 +" + std::string(40, '8') + " 0", "",
                    "program: case 1, pair 1 of 1: input value +" + std::string(36, '8') +
                        "... is outside the 32-bit range\n"}),
    CaseName());

// A build of the tool that numbers its first case 2147483646 runs into the
// numbers past the 32-bit range after a few cases, as a long run would.
TEST(Program, CaseNumbersGoPastTheInt32Range)
{
	const std::string counted_from_2147483646 = PROGRAM_FIRST_CASE_PATH;
	// Three cases, numbered 2147483646 to 2147483648, so the last is already past the 32-bit
	// limit. The faulty case after them is 2147483649, or 2147483650 when another -1 case comes
	// between.
	std::string three = "1 7 9  -1  1 2 3\n";
	std::string written =
	    lines({"POP", "NUM 9", "END", "", "POP", "END", "", "POP", "NUM 3", "END", ""});
	expect_failure(
	    run_on(counted_from_2147483646, three + "6 0"),
	    {"", "", written,
	     "program: case 2147483649: count 6 is more than the 5 points a case can hold\n"});
	expect_failure(
	    run_on(counted_from_2147483646, three + "-1 2 1 x"),
	    {"", "", written + lines({"POP", "END", ""}),
	     "program: case 2147483650, pair 1 of 2: the output value is not a number\n"});
}

// The input stays open throughout, so a tool that held its output back until the end of input
// would fail at the first receive.
TEST(Program, AnswersEachCaseBeforeTheNextArrives)
{
	Launch launch;
	Child child = spawn(tool, launch);
	ASSERT_TRUE(send(child, "2 1 3 2 5\n"));
	EXPECT_EQ(receive(child, worked_example.size(), 10000), worked_example);
	// Without the newline the -8 could still grow into -80, so the value is complete only once the
	// next send delivers the white space after it.
	ASSERT_TRUE(send(child, "1 -2 -8"));
	ASSERT_TRUE(send(child, "\n"));
	std::string constant = lines({"POP", "NUM -8", "END", ""});
	EXPECT_EQ(receive(child, constant.size(), 10000), constant);
	ASSERT_TRUE(send(child, "0\n"));
	Outcome rest;
	finish(child, rest);
	// Both programs have been received by now, and the closing 0 must add nothing to them.
	EXPECT_EQ(rest.out, "");
	EXPECT_EQ(rest.status, 0);
}

} // namespace
