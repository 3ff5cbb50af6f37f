#include "cases.hpp"
#include "harness.hpp"

#include <gtest/gtest.h>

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
	std::string term0 = lines({"DUP", "DUP",    "NUM 20", "SUB",   "SWP",    "NUM 30", "SUB",
	                           "MUL", "NUM -7", "MUL",    "NUM 1", "NUM 10", "NUM 20", "SUB",
	                           "MUL", "NUM 10", "NUM 30", "SUB",   "MUL",    "DIV",    "SWP"});
	EXPECT_EQ(got.out.substr(0, term0.size()), term0);
	std::string term1_numerator =
	    lines({"DUP", "DUP", "NUM 10", "SUB", "SWP", "NUM 30", "SUB", "MUL", "NUM 8"});
	EXPECT_EQ(got.out.substr(term0.size(), term1_numerator.size()), term1_numerator);
	std::string tail = lines({"DIV", "SWP", "POP", "ADD", "ADD", "END", ""});
	EXPECT_EQ(got.out.substr(got.out.size() - tail.size()), tail);
}

// A stack machine over 128-bit integers, for running what the generator writes.
__extension__ typedef __int128 wide;

struct RunResult {
	std::optional<wide> value; // set when exactly one value is left
	std::string fault;
};

RunResult
execute(const std::vector<std::string> &program, wide x)
{
	std::vector<wide> stack{x};
	for (const std::string &line : program) {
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
		if (stack.size() < 2)
			return {std::nullopt, line + " with fewer than two values"};
		wide b = stack.back();
		stack.pop_back();
		wide &a = stack.back();
		if (line == "SWP") {
			stack.push_back(b);
			std::swap(stack[stack.size() - 1], stack[stack.size() - 2]);
		} else if (line == "ADD") {
			a += b;
		} else if (line == "SUB") {
			a -= b;
		} else if (line == "MUL") {
			a *= b;
		} else if (line == "DIV") {
			if (b == 0 || a % b != 0)
				return {std::nullopt, "inexact DIV"};
			a /= b;
		} else {
			return {std::nullopt, "unknown line '" + line + "'"};
		}
	}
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
	std::mt19937 gen(seed);
	std::uniform_int_distribution<int> size(1, 5);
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
			bool seen = false;
			for (const Point &p : points)
				seen = seen || p.in == in;
			if (!seen)
				points.push_back({in, gen() % 3 ? any(gen) : small(gen)});
		}
		cases.push_back(points);
	}
	return cases;
}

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
	std::vector<std::vector<std::string>> programs(1);
	std::istringstream stream(out);
	std::string line;
	while (std::getline(stream, line)) {
		if (line.empty())
			programs.emplace_back();
		else
			programs.back().push_back(line);
	}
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
		long expected_lines = n == 1 ? 3 : 9 * n * n - 5 * n + 1;
		ASSERT_EQ(static_cast<long>(program.size()), expected_lines) << "case " << c;
		ASSERT_EQ(program.back(), "END");
		for (const Point &p : points) {
			RunResult result = execute(program, p.in);
			ASSERT_EQ(result.fault, "") << "case " << c << " at x = " << p.in;
			ASSERT_TRUE(result.value == wide(p.out))
			    << "case " << c << " at x = " << p.in;
		}
	}
}

TEST(Program, NegativeCountLeavesAnEmptyStack)
{
	Outcome got = generate("-2147483648 0");
	ASSERT_EQ(got.status, 0);
	auto programs = split_programs(got.out);
	ASSERT_EQ(programs.size(), 1u);
	EXPECT_EQ(execute(programs[0], 5).fault, "left 0 values");
}

class ProgramFailure : public testing::TestWithParam<FailureCase>
{
};

TEST_P(ProgramFailure, KeepsEarlierProgramsAndExitsOne)
{
	expect_failure(generate(GetParam().input), GetParam());
}

const std::string one_program = lines({"POP", "NUM 9", "END", ""});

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

TEST(Program, AnswersEachCaseBeforeTheNextArrives)
{
	Launch launch;
	Child child = spawn(tool, launch);
	ASSERT_TRUE(send(child, "2 1 3 2 5\n"));
	EXPECT_EQ(receive(child, worked_example.size(), 10000), worked_example);
	ASSERT_TRUE(send(child, "1 -2 -8"));
	ASSERT_TRUE(send(child, "\n"));
	std::string constant = lines({"POP", "NUM -8", "END", ""});
	EXPECT_EQ(receive(child, constant.size(), 10000), constant);
	ASSERT_TRUE(send(child, "0\n"));
	Outcome rest;
	finish(child, rest);
	EXPECT_EQ(rest.out, "");
	EXPECT_EQ(rest.status, 0);
}

} // namespace
