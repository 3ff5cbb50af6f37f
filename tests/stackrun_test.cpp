/*
 * Runs the stackrun tool as a child process and compares its standard output, standard error and
 * exit status with exact text. Tables of cases feed parameterized suites for running, checking,
 * tracing and refused arguments, while single tests build their own launches for memory limits,
 * closed descriptors, pipes and timing. Expected values come from literals, from digit doubling
 * done here, from the generator tool, or from dc, so the machine's own arithmetic is not its only
 * witness. Shared strings such as the worked example are built at namespace scope, and the ones
 * derived from others must stay below them, because initialization follows the order of
 * definition.
 */
#include "cases.hpp"
#include "harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// What stackrun says after an unknown instruction: the ones it knows.
#define INSTRUCTIONS "; the instructions are NUM k, POP, DUP, SWP, ADD, SUB, MUL, DIV and END"

namespace
{

// The paths come from macros that the build defines. This one is the tool under test; the one
// below writes programs for cases and serves as a source of inputs.
const std::string tool = STACKRUN_PATH;
const std::string generator = PROGRAM_PATH;

// Leaves the other launch settings at their defaults. Tests that need a closed descriptor, a
// resource limit or input in pieces fill in a Launch themselves and call run directly.
Outcome
stackrun(const std::vector<std::string> &args, const std::string &input)
{
	Launch launch;
	launch.args = args;
	launch.input = input;
	return run(tool, launch);
}

// Ends each item with a line feed, the last one too, so a final "" in the list becomes the empty
// line that separates programs. The worked example relies on this: it ends in "END\n\n" and can be
// joined directly to a following program.
std::string
lines(std::initializer_list<std::string> text)
{
	std::string joined;
	for (const std::string &line : text)
		joined += line + "\n";
	return joined;
}

// A line of a trace: the input line, the instruction, then '|' and the
// stack, or '=' and the result, or '!' and the word.
std::string
traced(const std::string &line, const std::string &instruction, char mark, const std::string &after)
{
	// The usual head is 24 characters: 6 for the line, 2 blanks, 14 for the instruction, a blank
	// and the mark, which so lands at index 23. An instruction longer than 14 pushes the mark to
	// the right, and snprintf would cut the head at 63 characters, so much longer literals need a
	// larger buffer.
	char head[64];
	snprintf(head, sizeof head, "%6s  %-14s %c", line.c_str(), instruction.c_str(), mark);
	// An empty stack leaves no blank after the mark: the line ends at '|' itself, and the
	// comparison is exact about that.
	return head + (after.empty() ? "" : " " + after) + "\n";
}

// The program for the points (1, 3) and (2, 5), as program writes it.
const std::string worked_example =
    lines({"DUP", "NUM 2", "SUB", "NUM 3", "MUL", "NUM 1", "NUM 1", "NUM 2", "SUB",   "MUL",
           "DIV", "SWP",   "DUP", "NUM 1", "SUB", "NUM 5", "MUL",   "NUM 1", "NUM 2", "NUM 1",
           "SUB", "MUL",   "DIV", "SWP",   "POP", "ADD",   "END",   ""});

// n squarings of x: x^(2^n).
std::string
squarings(int n)
{
	// With n = 0 the program is a bare END, which returns x unchanged; the trace split test uses
	// that. From x = 3 the value after 11 squarings is 3^2048, about 3247 bits, and the 12th would
	// need about 6500, beyond the 4096-bit limit, while 1 and -1 stay at 1 however many follow.
	std::string text;
	for (int i = 0; i < n; i++)
		text += "DUP\nMUL\n";
	return text + "END\n";
}

// One input with the exact output it must give. The suites that use this type also demand an empty
// standard error and status 0, so inputs that must fail belong in the other case types. The run
// suite passes args as they are; the trace suite puts --trace before them.
struct RunCase {
	const char *name;
	std::vector<std::string> args;
	std::string input;
	std::string output;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be shown as the raw bytes of the struct.
void
PrintTo(const RunCase &c, std::ostream *os)
{
	*os << c.name;
}

// An empty fixture that carries the parameter. Both TEST_P bodies below run over the one table, so
// a case added there is tried as written and again in its lengthened form.
class StackrunRun : public testing::TestWithParam<RunCase>
{
};

// Runs the case as it stands. Standard error is compared as well as the output, so a stray warning
// fails the case even when the results are right.
TEST_P(StackrunRun, WritesEachProgramsResults)
{
	const RunCase &c = GetParam();
	Outcome got = stackrun(c.args, c.input);
	EXPECT_EQ(got.out, c.output);
	EXPECT_EQ(got.err, "");
	EXPECT_EQ(got.status, 0);
}

// No programs, no lines, at any number of X's, and with --check against
// no cases.
TEST(StackrunRun, WritesNothingForNoPrograms)
{
	// A count of 0 ends the list of cases, so this file holds none, and with no programs on
	// standard input the two sides agree: nothing is written and the status is 0.
	const std::string no_cases = temp_file("0\n");
	for (const std::vector<std::string> &args :
	     {std::vector<std::string>{"1"}, std::vector<std::string>{"1", "-2", "3"},
	      std::vector<std::string>{"--check", no_cases}}) {
		Outcome got = stackrun(args, "");
		EXPECT_EQ(got.out, "");
		EXPECT_EQ(got.err, "");
		EXPECT_EQ(got.status, 0);
	}
}

// Lines are read straight from the buffer while more than the longest line
// lies in it; short inputs take the careful way, so each case runs long too.
TEST_P(StackrunRun, GivesTheSameWhenTheInputIsLong)
{
	const RunCase &c = GetParam();
	// The run of line-end bytes that closes the input. It decides what must go between two copies
	// so that exactly one empty line separates them.
	std::string tail = c.input.substr(c.input.find_last_not_of("\r\n") + 1);
	auto line_feeds = std::count(tail.begin(), tail.end(), '\n');
	// Two line feeds mean the empty line is already there; one means the last line is ended but
	// the empty line is lacking; none means both are needed. For the input that ends in "END\r"
	// the tail is "\r" with no line feed, so "\n\n" is added and the joint reads "END\r\n\n".
	std::string separator = line_feeds >= 2 ? "" : line_feeds == 1 ? "\n" : "\n\n";
	std::string input = c.input, output = c.output;
	// Input and output grow in step, one copy each, until the input passes 5000 bytes, well over
	// the longest line of 1024. A case that is already longer, such as the 4000 squarings at 32004
	// bytes, runs once more unchanged.
	while (input.size() < 5000) {
		input += separator + c.input;
		output += c.output;
	}
	Outcome got = stackrun(c.args, input);
	// Comparing inside EXPECT_TRUE keeps a failure to the first 200 bytes of the output, where
	// EXPECT_EQ would print both long strings in full.
	EXPECT_TRUE(got.out == output) << got.out.substr(0, 200);
	EXPECT_EQ(got.err, "");
	EXPECT_EQ(got.status, 0);
}

// One more than the largest signed 64-bit value. With a "-" in front it is the smallest one, so
// the same digits serve on both sides of the word's edge.
const std::string two_pow_63 = "9223372036854775808";

// Output has one line for each program and one word for each x. Two results worth tracing: in
// LiteralsOfAnyForm the stack is 0, 5, 0, 7, -100, and three ADDs make -93, -93 and -88, leaving x
// underneath; in BitsCoverTransientValues x is 2^32, whose square 2^64 overflows 64 bits although
// the following DUP and DIV would bring it back to 1. The width limit therefore applies to every
// intermediate value, not just to the result.
INSTANTIATE_TEST_SUITE_P(
    Cases, StackrunRun,
    testing::Values(
        RunCase{"WorkedExample", {"1", "2"}, worked_example, "3 5\n"},
        RunCase{"WorkedExampleElsewhere",
                {"0", "3", "-7", "100000000000000000000000"},
                worked_example,
                "1 7 -13 200000000000000000000001\n"},
        RunCase{"SeveralProgramsLastWithoutEmptyLine",
                {"4"},
                "POP\nNUM 9\nEND\n\nPOP\nEND\n\n" + worked_example + "NUM -8\nEND",
                "9\nempty\n9\n-8\n"},
        RunCase{"CrBeforeLineFeed",
                {"1", "2"},
                "DUP\r\nADD\r\nEND\r\n\r\nNUM 5\r\nEND\r\n",
                "2 4\n5 5\n"},
        RunCase{"CrAtTheVeryEnd", {"1"}, "NUM 5\r\nEND\r\n\r\nDUP\r\nEND\r", "5\n1\n"},
        RunCase{"Underflow",
                {"1"},
                "ADD\nEND\n\nPOP\nPOP\nEND\n\nPOP\nDUP\nEND\n\nSWP\nEND\n",
                "underflow\nunderflow\nunderflow\nunderflow\n"},
        RunCase{"DivideByZero", {"0", "1"}, "NUM 7\nSWP\nDIV\nEND\n", "divzero 7\n"},
        RunCase{"EmptyAtEnd", {"1"}, "POP\nEND\n", "empty\n"},
        RunCase{"TopValueIsTheResult", {"1"}, "NUM 2\nNUM 3\nEND\n", "3\n"},
        RunCase{"DivisionTruncatesTowardZero",
                {"7", "-7"},
                "NUM 2\nDIV\nEND\n\nNUM -2\nDIV\nEND\n",
                "3 -3\n-3 3\n"},
        RunCase{"WideDivisionTruncatesTowardZero",
                {"-" + two_pow_63 + "000000000007"},
                "NUM 2000000000000\nDIV\nEND\n",
                "-4611686018427387904\n"},
        RunCase{"WordEdges",
                {"-" + two_pow_63, "9223372036854775807"},
                "NUM -1\nDIV\nEND\n\nNUM 1\nADD\nEND\n\nNUM -1\nSUB\nEND\n\nDUP\nMUL\nEND\n",
                two_pow_63 + " -9223372036854775807\n-9223372036854775807 " + two_pow_63 +
                    "\n-9223372036854775807 " + two_pow_63 +
                    "\n85070591730234615865843651857942052864 "
                    "85070591730234615847396907784232501249\n"},
        RunCase{"WideValuesComeBackToWords",
                {"3"},
                "NUM 100000000000000000000\nMUL\nNUM 100000000000000000000\nDIV\nNUM 1\nADD\nEND\n",
                "4\n"},
        RunCase{
            "LiteralsOfAnyForm",
            {"0"},
            "NUM +5\nNUM -0\nNUM 007\nNUM -00000000000000000000000000000100\nADD\nADD\nADD\nEND\n",
            "-88\n"},
        RunCase{"BitsEdgesOfX",
                {"--bits", "32", "2147483647", "2147483648", "-2147483648", "-2147483649"},
                "END\n",
                "2147483647 overflow -2147483648 overflow\n"},
        RunCase{"BitsEdgesOfComputedValues",
                {"--bits", "32", "2147483646", "2147483647"},
                "NUM 1\nADD\nEND\n\nNUM -1\nMUL\nNUM 1\nSUB\nEND\n\nNUM -1\nMUL\nNUM 2\nSUB\nEND\n",
                "2147483647 overflow\n-2147483647 -2147483648\n-2147483648 overflow\n"},
        RunCase{"BitsEdgesOfLiterals",
                {"--bits", "8", "0"},
                "NUM 127\nEND\n\nNUM 128\nEND\n",
                "127\noverflow\n"},
        RunCase{"BitsCoverTransientValues",
                {"--bits", "64", "4294967296"},
                "DUP\nMUL\nDUP\nDIV\nEND\n",
                "overflow\n"},
        RunCase{"BitsAboveAWord",
                {"--bits", "65", "-18446744073709551616", "18446744073709551616"},
                "END\n",
                "-18446744073709551616 overflow\n"},
        RunCase{"OneBitMachine", {"--bits", "1", "0", "-1", "1"}, "END\n", "0 -1 overflow\n"},
        RunCase{"GrowthStopsAtTheLimit", {"3", "-1", "1"}, squarings(4000), "toobig 1 1\n"},
        RunCase{"LiteralsAtTheWordsEdge",
                {"0"},
                "NUM 9223372036854775807\nNUM 9223372036854775808\nNUM 9999999999999999999\n"
                "NUM -999999999999999999\nADD\nADD\nADD\nEND\n",
                "27446744073709551615\n"},
        RunCase{"OptionsEnd", {"--", "-5"}, "NUM 1\nADD\nEND\n", "-4\n"}),
    CaseName());

// 2^k in decimal, by doubling digits: apart from the machine's own arithmetic.
std::string
power_of_two(int k)
{
	// Keeping the lowest digit first lets the carry run forward through the string and lets a new
	// top digit be appended at the end; the return value reverses it.
	std::string digits = "1"; // lowest digit first
	for (int i = 0; i < k; i++) {
		int carry = 0;
		for (char &d : digits) {
			// At most 9 * 2 + 1 = 19, so the carry is 0 or 1 and a single appended '1' is enough
			// after the loop. Doubling 16, held as "61": 6 gives 12, so 2 carry 1, then 1 gives 3,
			// and "23" reads backwards as 32.
			int twice = (d - '0') * 2 + carry;
			d = static_cast<char>('0' + twice % 10);
			carry = twice / 10;
		}
		if (carry)
			digits += '1';
	}
	return std::string(digits.rbegin(), digits.rend());
}

// 2^4095 - 1 and -2^4095 are the widest values of 4096 bits; one further is too big.
TEST(Stackrun, ValueLimitEdges)
{
	// A program prefix that works its way up to the value by 4094 doublings, leaving x beneath it.
	// It takes 8189 instructions, which leaves room for the few that follow under the limit of
	// 10000.
	std::string power = "NUM 1\n"; // 2^4094
	for (int i = 0; i < 4094; i++)
		power += "NUM 2\nMUL\n";
	// Four programs around the two edges. The first adds 2^4094 and 2^4094 - 1, reaching 2^4095 -
	// 1 without passing through 2^4095, which would already be too big. The second multiplies by
	// -2 to land exactly on -2^4095. The third reaches 2^4095 and the fourth -2^4095 - 1, each one
	// step outside.
	Outcome got = stackrun({"0"}, power + "DUP\nNUM 1\nSUB\nADD\nEND\n\n" + power +
	                                  "NUM -2\nMUL\nEND\n\n" + power + "NUM 2\nMUL\nEND\n\n" +
	                                  power + "NUM -2\nMUL\nNUM 1\nSUB\nEND\n");
	ASSERT_EQ(got.status, 0) << got.err;
	std::string largest = power_of_two(4095);
	largest.back() -= 1; // 2^4095 ends in 8, never in 0
	EXPECT_EQ(got.out, largest + "\n-" + power_of_two(4095) + "\ntoobig\ntoobig\n");
}

// The most a program can hold, 9999 values of 4096 bits, and values that
// grow without bound: both within 64 MiB of address space, a few times what
// the fullest stack takes.
TEST(Stackrun, MemoryStaysBounded)
{
	// As x this needs 4095 bits and a sign, so it fills the 4096 allowed and every copy on the
	// stack is as wide as a value can be.
	std::string widest = power_of_two(4094);
	std::string copies;
	// With x itself, 9998 DUPs leave 9999 values of 512 bytes each, about 5 MB of digits. The
	// second program squares the same x, which is too big at its first MUL, so its remaining
	// instructions must not cost memory.
	for (int i = 0; i < 9998; i++)
		copies += "DUP\n";
	Launch launch;
	launch.input = copies + "END\n\n" + squarings(4999);
	launch.args = {widest};
	// The limit binds the tool itself; an emulator's or the sanitizers' own
	// memory would not fit it.
#ifndef __SANITIZE_ADDRESS__
	if (std::string(TOOLS_EMULATOR).empty()) {
		// ulimit counts in KiB, so 65536 is 64 MiB. The shell sets the limit on itself and then
		// becomes the tool through exec, which inherits it; "$0" is the tool's path and "$@" the
		// arguments after it. The exit status is then the tool's own.
		launch.args = {"-c", "ulimit -v 65536 && exec \"$0\" \"$@\"", tool, widest};
		launch.native = true;
	}
#endif
	// Where the limit cannot be applied the same two programs still run, so their results are
	// checked in every configuration and just the bound on memory is left out.
	Outcome got = run(launch.native ? "sh" : tool, launch);
	EXPECT_EQ(got.err, "");
	EXPECT_EQ(got.out, widest + "\ntoobig\n");
}

// Inputs that must stop the tool: a case names the text, the output expected before the fault, and
// the whole message with its line number.
class StackrunBadText : public testing::TestWithParam<FailureCase>
{
};

// The second run adds 3000 bytes, more than the longest line, after the fault. That is possible
// just where the input ends in a line feed, as otherwise the added text would join the faulty
// line, and where the fault is not the end of the input itself, which more text would turn into a
// different error. Both runs must give the same message and the same earlier output.
TEST_P(StackrunBadText, StopsWithTheLineAfterEarlierPrograms)
{
	const FailureCase &c = GetParam();
	expect_failure(stackrun({"1"}, c.input), c);
	// Again with more text after the fault, which puts whole lines in the
	// buffer and so takes them the quick way.
	if (c.input.back() == '\n' && c.message.find("the input ends") == std::string::npos)
		expect_failure(stackrun({"1"}, c.input + std::string(3000, 'x')), c);
}

const std::string good = "NUM 9\nEND\n\n";

// Quoted text is cut to 37 characters and "...", and control bytes appear as \x escapes. The case
// with a zero byte builds its string with an explicit length of 10, since the constructor without
// one would stop at that byte. A lone CR at the end of the input counts as an empty line, as
// LoneCrAtTheEnd shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, StackrunBadText,
    testing::Values(
        FailureCase{"UnknownWord", good + "DUP\nJMP\nEND\n", "9\n",
                    "stackrun: line 5: unknown instruction 'JMP'" INSTRUCTIONS "\n"},
        FailureCase{"LowerCase", "DUP\ndup\nEND\n", "",
                    "stackrun: line 2: unknown instruction 'dup'" INSTRUCTIONS "\n"},
        FailureCase{"SpaceBefore", good + " DUP\n", "9\n",
                    "stackrun: line 4: unknown instruction ' DUP' (a blank before it)" INSTRUCTIONS
                    "\n"},
        FailureCase{"SpaceAfter", "DUP\nPOP \nEND\n", "",
                    "stackrun: line 2: unknown instruction 'POP ' (a blank after it)" INSTRUCTIONS
                    "\n"},
        FailureCase{"NumWithoutNumber", good + good + "DUP\nNUM\nEND\n", "9\n9\n",
                    "stackrun: line 8: NUM needs a number: 'NUM'\n"},
        FailureCase{"NumWithSpaceOnly", "DUP\nNUM \nEND\n", "",
                    "stackrun: line 2: NUM needs a number: 'NUM '\n"},
        FailureCase{"NumWithTwoSpaces", "DUP\nNUM  5\nEND\n", "",
                    "stackrun: line 2: NUM needs a number: 'NUM  5'\n"},
        FailureCase{"NumWithLoneSign", "DUP\nNUM -\nEND\n", "",
                    "stackrun: line 2: NUM needs a number: 'NUM -'\n"},
        FailureCase{"NumWithTextAfter", "DUP\nNUM 5 6\nEND\n", "",
                    "stackrun: line 2: text after NUM's number: 'NUM 5 6'\n"},
        FailureCase{"NumWithCrInside", "DUP\nNUM 5\r\rEND\n", "",
                    "stackrun: line 2: text after NUM's number: 'NUM 5\\x0d\\x0dEND'\n"},
        FailureCase{"NumGluedToWord", "DUP\nNUM5\nEND\n", "",
                    "stackrun: line 2: unknown instruction 'NUM5'" INSTRUCTIONS "\n"},
        FailureCase{"NoEndAtEndOfInput", good + "DUP\nADD\n", "9\n",
                    "stackrun: line 5: the input ends inside a program, before its END\n"},
        FailureCase{"NoEndWithoutLineFeed", "DUP", "",
                    "stackrun: line 1: the input ends inside a program, before its END\n"},
        FailureCase{"EmptyLineInside", "DUP\n\nEND\n", "",
                    "stackrun: line 2: an empty line inside a program\n"},
        FailureCase{"TwoEmptyLinesBetween", good + "\nNUM 1\nEND\n", "9\n",
                    "stackrun: line 4: an empty line where a program should begin\n"},
        FailureCase{"EmptyLineFirst", "\nNUM 1\nEND\n", "",
                    "stackrun: line 1: an empty line where a program should begin\n"},
        FailureCase{"TrailingEmptyLines", good + "\n", "9\n",
                    "stackrun: line 4: an empty line where a program should begin\n"},
        FailureCase{"LoneCrAtTheEnd", good + "\r", "9\n",
                    "stackrun: line 4: an empty line where a program should begin\n"},
        FailureCase{"NoEmptyLineAfterEnd", "NUM 9\nEND\nNUM 8\nEND\n", "9\n",
                    "stackrun: line 3: 'NUM 8' follows END without the empty line between "
                    "programs\n"},
        FailureCase{"ControlBytesEscaped", "DUP\n" + std::string("DUP\x1b[2J\0x\n", 10), "",
                    "stackrun: line 2: unknown instruction 'DUP\\x1b[2J\\0x'" INSTRUCTIONS "\n"},
        FailureCase{"LongWordShortened", "DUP\n" + std::string(50, 'A') + "\n", "",
                    "stackrun: line 2: unknown instruction '" + std::string(37, 'A') +
                        "...'" INSTRUCTIONS "\n"},
        FailureCase{"LineTooLong", good + "DUP\nNUM " + std::string(1021, '7') + "\nEND\n", "9\n",
                    "stackrun: line 5: longer than 1024 bytes\n"},
        FailureCase{"ProgramTooLong",
                    good +
                        [] {
	                        std::string text;
	                        for (int i = 0; i < 10001; i++)
		                        text += "DUP\n";
	                        return text;
                        }(),
                    "9\n",
                    "stackrun: line 10004: a program may hold at most 10000 instructions\n"}),
    CaseName());

// The longest line and the longest program still go.
TEST(Stackrun, LongestLineAndProgramAreTaken)
{
	// Four bytes of "NUM " and 1020 digits make exactly 1024. The line is sent with a CR before
	// its line feed, so the test also holds that neither of them counts toward the length.
	std::string longest_line = "NUM " + std::string(1020, '1');
	ASSERT_EQ(longest_line.size(), 1024u);
	std::string longest_program;
	// 9999 DUPs and the END make 10000 instructions, so END counts toward the limit as well. The
	// answer is the top copy of x, 7.
	for (int i = 0; i < 9999; i++)
		longest_program += "DUP\n";
	Outcome got = stackrun({"7"}, longest_line + "\r\nEND\n\n" + longest_program + "END\n");
	EXPECT_EQ(got.err, "");
	EXPECT_EQ(got.out, std::string(1020, '1') + "\n7\n");
}

// A failing generator is recorded by EXPECT and does not stop the caller, which goes on with
// whatever was written; the later comparison may then fail too, so look at the first message.
std::string
generate(const std::string &cases)
{
	Outcome got = run_on(generator, cases);
	EXPECT_EQ(got.status, 0) << got.err;
	return got.out;
}

// A file of cases is a list of counts with their x and y pairs: 0 ends it, and a negative count
// stands for a case whose expected result is "empty", run at x = 0. The options follow the path on
// the command line, and status is 1 as soon as one case fails or the numbers of cases and programs
// differ.
struct CheckCase {
	const char *name;
	std::string cases;
	std::string programs; // empty: program's own output for the cases
	std::vector<std::string> options;
	std::string output;
	int status;
};

void
PrintTo(const CheckCase &c, std::ostream *os)
{
	*os << c.name;
}

class StackrunCheck : public testing::TestWithParam<CheckCase>
{
};

TEST_P(StackrunCheck, SaysForEachCaseWhetherItsProgramHolds)
{
	// The order matters for the arguments: the path has to follow --check directly, because it is
	// that option's value, and the case's own options come after it.
	const CheckCase &c = GetParam();
	std::string path = temp_file(c.cases);
	std::vector<std::string> args = {"--check", path};
	args.insert(args.end(), c.options.begin(), c.options.end());
	// An empty programs string selects the generator's output, so those cases hold the two tools
	// against each other. A literal string is needed to test wrong programs or a wrong number of
	// them.
	Outcome got = stackrun(args, c.programs.empty() ? generate(c.cases) : c.programs);
	EXPECT_EQ(got.out, c.output);
	EXPECT_EQ(got.err, "");
	EXPECT_EQ(got.status, c.status);
}

// 2^31 - 1 against -2^31: a difference of 2^32 - 1, whose products need 64 bits.
const std::string extremes = "2 2147483647 -2147483648 -2147483648 2147483647\n";
// The worked example with the output of x = 2 changed from 5 to 6.
const std::string wrong_example = [] {
	// Just the second point's value changes. Its term is multiplied by x - 1, so at x = 1 it is
	// still 0 and the result stays 3, while at x = 2 it becomes 6. The failure must therefore be
	// reported at x = 2 and not at the first point. The replaced "NUM 5" occurs once in the
	// example.
	std::string text = worked_example;
	text.replace(text.find("NUM 5"), 5, "NUM 6");
	return text;
}();

// The width in an OK line covers every value of the runs: the case 7 to 9 needs 5 bits for 9 and
// its sign. The worked example passes at 4 bits and fails at 3, where 3 is the largest value,
// because its literal 5 does not fit even at x = 1, whose answer 3 would. In MorePrograms the
// count 0 ends the list, so the "1 1 1" after it is not a case and programs 2 and 3 are left over.
INSTANTIATE_TEST_SUITE_P(
    Cases, StackrunCheck,
    testing::Values(
        CheckCase{"RightPrograms",
                  "1 7 9\n2 1 3 2 5\n-4\n" + extremes +
                      "5 -2147483648 2147483647 -1 0 0 1 2147483647 -2147483648 3 -7\n0\n",
                  "",
                  {},
                  "case 1: OK, 5 bits\ncase 2: OK, 4 bits\ncase 3: OK, 1 bit\n"
                  "case 4: OK, 64 bits\ncase 5: OK, 158 bits\n",
                  0},
        CheckCase{
            "WidthOfTheWorkedExample", "2 1 3 2 5", "", {"--bits", "4"}, "case 1: OK, 4 bits\n", 0},
        CheckCase{"TooNarrowAMachine",
                  "2 1 3 2 5 0",
                  "",
                  {"--bits", "3"},
                  "case 1: FAILED, x=1 gives overflow, expected 3\n",
                  1},
        CheckCase{"SixtyThreeBitsAreTooFewForExtremes",
                  extremes,
                  "",
                  {"--bits", "63"},
                  "case 1: FAILED, x=2147483647 gives overflow, expected -2147483648\n",
                  1},
        CheckCase{"WrongProgram",
                  "1 7 9\n2 1 3 2 5\n1 4 0\n",
                  "POP\nNUM 9\nEND\n\n" + wrong_example + "POP\nNUM 1\nEND\n",
                  {},
                  "case 1: OK, 5 bits\ncase 2: FAILED, x=2 gives 6, expected 5\n"
                  "case 3: FAILED, x=4 gives 1, expected 0\n",
                  1},
        CheckCase{"WrongProgramQuiet",
                  "1 7 9\n2 1 3 2 5\n",
                  "POP\nNUM 9\nEND\n\n" + wrong_example,
                  {"--quiet"},
                  "case 2: FAILED, x=2 gives 6, expected 5\n",
                  1},
        CheckCase{"QuietWhenAllIsWell", "1 7 9\n2 1 3 2 5\n", "", {"--quiet"}, "", 0},
        CheckCase{"TraceOfTheFailingRun",
                  "1 7 9\n2 1 3 2 5\n1 4 0\n",
                  "POP\nNUM 9\nEND\n\nPOP\nNUM 1\nEND\n\nDUP\nNUM 0\nDIV\nEND\n",
                  {"--trace"},
                  "case 1: OK, 5 bits\ncase 2: FAILED, x=1 gives 1, expected 3\n"
                  "program 2, x=1\n" +
                      traced("-", "x", '|', "1") + traced("5", "POP", '|', "") +
                      traced("6", "NUM 1", '|', "1") + traced("7", "END", '=', "1") +
                      "case 3: FAILED, x=4 gives divzero, expected 0\n"
                      "program 3, x=4\n" +
                      traced("-", "x", '|', "4") + traced("9", "DUP", '|', "4 4") +
                      traced("10", "NUM 0", '|', "4 4 0") + traced("11", "DIV", '!', "divzero"),
                  1},
        CheckCase{"TraceQuietAndANegativeCount",
                  "1 7 9\n-1\n",
                  "POP\nNUM 9\nEND\n\nNUM 5\nEND\n",
                  {"--quiet", "--trace"},
                  "case 2: FAILED, x=0 gives 5, expected empty\nprogram 2, x=0\n" +
                      traced("-", "x", '|', "0") + traced("5", "NUM 5", '|', "0 5") +
                      traced("6", "END", '=', "5"),
                  1},
        CheckCase{"FailureWords",
                  "2 4 1 4 2\n1 1 1\n1 1 1\n-1\n",
                  "DUP\nNUM 4\nSUB\nNUM 1\nMUL\nNUM 1\nNUM 4\nNUM 4\nSUB\nMUL\nDIV\nSWP\n"
                  "POP\nEND\n\nADD\nEND\n\nPOP\nEND\n\nNUM 5\nEND\n",
                  {},
                  "case 1: FAILED, x=4 gives divzero, expected 1\n"
                  "case 2: FAILED, x=1 gives underflow, expected 1\n"
                  "case 3: FAILED, x=1 gives empty, expected 1\n"
                  "case 4: FAILED, x=0 gives 5, expected empty\n",
                  1},
        CheckCase{"EqualInputsDivideByZero",
                  "2 4 1 4 2\n",
                  "",
                  {},
                  "case 1: FAILED, x=4 gives divzero, expected 1\n",
                  1},
        CheckCase{"FewerPrograms",
                  "1 7 9\n1 1 1\n-3\n1 2 2\n0\n",
                  "POP\nNUM 9\nEND\n",
                  {},
                  "case 1: OK, 5 bits\nFAILED: cases 2 to 4 have no program\n",
                  1},
        CheckCase{"OneProgramTooFew",
                  "1 7 9\n1 1 1\n",
                  "POP\nNUM 9\nEND\n",
                  {"--quiet"},
                  "FAILED: case 2 has no program\n",
                  1},
        CheckCase{"MorePrograms",
                  "1 7 9\n0\n1 1 1\n",
                  "POP\nNUM 9\nEND\n\nEND\n\nEND\n",
                  {},
                  "case 1: OK, 5 bits\nFAILED: programs 2 to 3 have no case\n",
                  1},
        CheckCase{"OneProgramTooMany", "", "END\n", {}, "FAILED: program 1 has no case\n", 1},
        CheckCase{"NothingAtAll", "", "", {}, "", 0}),
    CaseName());

// A fault in the file of cases is met while checking is under way, not before it: where the first
// case is sound its OK line must already be written, and then the message names the file, the case
// and the pair.
TEST(Stackrun, CheckStopsAtBadCasesAsProgramDoes)
{
	struct {
		std::string cases;
		std::string written;
		std::string message;
	} table[] = {
	    {"1 7 9\n2 1 3 2", "case 1: OK, 5 bits\n",
	     "case 2, pair 2 of 2: the input ends before the output value"},
	    {"1 7 9\n2 1 3 x 5", "case 1: OK, 5 bits\n",
	     "case 2, pair 2 of 2: the input value is not a number"},
	    {"6 1 1 2 2 3 3 4 4 5 5 6 6", "",
	     "case 1: count 6 is more than the 5 points a case can hold"},
	    {"-2147483649", "", "case 1: count -2147483649 is outside the 32-bit range"},
	    {"1 2147483648 1", "",
	     "case 1, pair 1 of 1: input value 2147483648 is outside the 32-bit range"},
	    {"1 7 " + std::string(60, '9'), "",
	     "case 1, pair 1 of 1: output value " + std::string(37, '9') +
	         "... is outside the 32-bit range"},
	};
	for (const auto &c : table) {
		// The path is part of the expected message, so it is kept for the comparison below as well
		// as for the argument.
		std::string path = temp_file(c.cases);
		// The programs of a right stream, for as many cases as can be read.
		Outcome got = stackrun({"--check", path}, generate("1 7 9 2 1 3 2 5 0"));
		EXPECT_EQ(got.out, c.written) << c.cases;
		EXPECT_EQ(got.err, "stackrun: '" + path + "': " + c.message + "\n") << c.cases;
		EXPECT_EQ(got.status, 1) << c.cases;
	}
}

// Under a limit on its memory, stackrun ends a run whose values or x's do
// not fit with its own message and status 1, in every mode, after what it
// wrote before; it never aborts in GMP's words.
TEST(Stackrun, RunsOutOfMemoryWithItsOwnMessage)
{
#ifdef __SANITIZE_ADDRESS__
	GTEST_SKIP() << "AddressSanitizer's shadow memory needs more than the limit";
#endif
	// The skip ends the test here; the launches below count on the shell's limit reaching the tool
	// directly.
	if (!std::string(TOOLS_EMULATOR).empty())
		GTEST_SKIP() << "the limit would bind the emulator, not the tool";
	// Each literal has 1019 digits, about 3385 bits, so none is too big by itself and each line is
	// under 1024 bytes. The 8000 of them stay on the stack at once, over 3 MB of digits, and with
	// END they are still within the limit on instructions. Memory is thus the one thing that can
	// run out.
	std::string wide;
	for (int i = 0; i < 8000; i++)
		wide += "NUM " + std::string(1019, '9') + "\n";
	wide += "END\n";
	std::string cases = temp_file("1 1 1\n");
	const struct {
		std::vector<std::string> args;
		std::string input;
	} table[] = {
	    {{"1"}, wide},
	    {{"--trace", "1"}, wide},
	    {{"--check", cases}, wide},
	    {{"--check", cases, "--trace"}, wide},
	};
	for (const auto &c : table) {
		Launch launch;
		launch.native = true;
		// The limit is 8000 KiB, much tighter than in the test of bounded memory, and it passes
		// through exec to the tool in the same way. The rows' own arguments are appended after the
		// path and arrive as "$@".
		launch.args = {"-c", "ulimit -v 8000 && exec \"$0\" \"$@\"", STACKRUN_PATH};
		launch.args.insert(launch.args.end(), c.args.begin(), c.args.end());
		launch.input = c.input;
		Outcome got = run("sh", launch);
		std::string name = c.args[0].substr(0, 20);
		EXPECT_EQ(got.status, 1) << name;
		// Comparing the first 200 bytes still catches extra text, since the message is far
		// shorter, and keeps a flood of errors out of the report.
		EXPECT_EQ(got.err.substr(0, 200), "stackrun: out of memory\n") << name;
		// Without the limit, the same run works.
		Outcome free = stackrun(c.args, c.input);
		// The status is left unchecked here on purpose of the table: the two --check rows expect 1
		// at x = 1, the program gives the long literal, and so they end with status 1 even when
		// memory suffices.
		EXPECT_EQ(free.err, "") << name;
	}
}

// The control byte in the name must come out escaped in the message, so a file name cannot send
// raw bytes to the terminal. Nothing is written for the valid program that waits on standard
// input.
TEST(Stackrun, CheckOfAMissingFileSaysWhy)
{
	Outcome got = stackrun({"--check", "/nonexistent/cases\x1b.txt"}, "END\n");
	EXPECT_EQ(got.out, "");
	EXPECT_EQ(got.err, "stackrun: '/nonexistent/cases\\x1b.txt': No such file or directory\n");
	EXPECT_EQ(got.status, 1);
}

// Holds just the part of the message that differs; the test adds the "stackrun: " before it and
// the pointer to --help after it.
struct ArgumentCase {
	const char *name;
	std::vector<std::string> args;
	std::string err;
};

void
PrintTo(const ArgumentCase &c, std::ostream *os)
{
	*os << c.name;
}

class StackrunArguments : public testing::TestWithParam<ArgumentCase>
{
};

// x's given with --check: the programs were meant to come from a file.
const std::string check_with_xs =
    "--check takes its x's from the cases, not from arguments, and the programs from standard "
    "input, as in 'stackrun --check cases.txt < programs.txt'";

// Status 2 sets a misuse of the command line apart from status 1 for a failed run or check. The
// input is a valid program, so the empty output shows that the arguments were refused before
// anything was run.
TEST_P(StackrunArguments, AreRefusedWithStatusTwo)
{
	Outcome got = stackrun(GetParam().args, "END\n");
	EXPECT_EQ(got.out, "");
	EXPECT_EQ(got.err, "stackrun: " + GetParam().err + "; see 'stackrun --help'\n");
	EXPECT_EQ(got.status, 2);
}

// Several rows fix which complaint wins. "--" is not accepted as the value of --bits or --check,
// so both report a value that is needed. After a "--" of its own, "--help" is read as an x. With
// --check, a leftover argument gives the message about x's even when it is no integer, as with
// 1.5, or looks like an option after "--".
INSTANTIATE_TEST_SUITE_P(
    Cases, StackrunArguments,
    testing::Values(
        ArgumentCase{"NoX", {}, "no x to run the programs at, as in 'stackrun 1 2 3 < programs'"},
        ArgumentCase{"OnlyBits",
                     {"--bits", "32"},
                     "no x to run the programs at, as in 'stackrun 1 2 3 < programs'"},
        ArgumentCase{"XNotAnInteger", {"1", "1.5"}, "'1.5' is not an integer x"},
        ArgumentCase{"XWithSpace", {" 1"}, "' 1' is not an integer x"},
        ArgumentCase{"XHex", {"0x10"}, "'0x10' is not an integer x"},
        ArgumentCase{"XEmpty", {""}, "'' is not an integer x"},
        ArgumentCase{"XControlBytes", {"\x1b[0m"}, "'\\x1b[0m' is not an integer x"},
        ArgumentCase{"ShortOption", {"-h"}, "unknown option '-h'"},
        ArgumentCase{"ShortOptionAmongXs", {"1", "-x"}, "unknown option '-x'"},
        ArgumentCase{"ValueOfAFlag", {"--trace=1", "1"}, "--trace takes no value"},
        ArgumentCase{"UnknownOptionWithValue", {"--bit=8", "1"}, "unknown option '--bit'"},
        ArgumentCase{"UnknownOption", {"--verbose", "1"}, "unknown option '--verbose'"},
        ArgumentCase{"HelpAfterOptionsEnd", {"1", "--", "--help"}, "'--help' is not an integer x"},
        ArgumentCase{"BitsZero", {"--bits", "0", "1"}, "--bits takes 1 to 4096 bits, not '0'"},
        ArgumentCase{
            "BitsTooMany", {"--bits", "4097", "1"}, "--bits takes 1 to 4096 bits, not '4097'"},
        ArgumentCase{
            "BitsNotANumber", {"--bits", "32x", "1"}, "--bits takes 1 to 4096 bits, not '32x'"},
        ArgumentCase{"BitsMissing", {"1", "--bits"}, "--bits needs a number of bits"},
        ArgumentCase{"CheckMissing", {"--check"}, "--check needs the file of cases"},
        ArgumentCase{"CheckWithX", {"--check", "cases.txt", "1"}, check_with_xs},
        ArgumentCase{"QuietWithoutCheck", {"--quiet", "1"}, "--quiet goes with --check"},
        ArgumentCase{"TraceWithoutX", {"--trace"}, "--trace takes exactly one x"},
        ArgumentCase{"TraceTwoXs", {"--trace", "1", "2"}, "--trace takes exactly one x"},
        ArgumentCase{"TooManyXs", std::vector<std::string>(1001, "1"), "more than 1000 x's"},
        ArgumentCase{
            "BitsNegative", {"--bits", "-8", "1"}, "--bits takes 1 to 4096 bits, not '-8'"},
        ArgumentCase{
            "BitsLeadingSpace", {"--bits", " 8", "1"}, "--bits takes 1 to 4096 bits, not ' 8'"},
        ArgumentCase{"BitsHuge",
                     {"--bits", "99999999999999999999", "1"},
                     "--bits takes 1 to 4096 bits, not '99999999999999999999'"},
        ArgumentCase{"BitsTwice", {"--bits", "8", "--bits", "16", "1"}, "--bits is given twice"},
        ArgumentCase{"CheckTwice", {"--check", "a", "--check", "b"}, "--check is given twice"},
        ArgumentCase{
            "QuietTwice", {"--check", "a", "--quiet", "--quiet"}, "--quiet is given twice"},
        ArgumentCase{"TraceTwice", {"--trace", "--trace", "1"}, "--trace is given twice"},
        ArgumentCase{
            "BitsValueIsTheEndOfOptions", {"--bits", "--", "1"}, "--bits needs a number of bits"},
        ArgumentCase{"CheckValueIsTheEndOfOptions",
                     {"--check", "--", "--help"},
                     "--check needs the file of cases"},
        ArgumentCase{"CheckWithAnOptionAfterTheEnd",
                     {"--check", "cases.txt", "--", "--trace"},
                     check_with_xs},
        ArgumentCase{"CheckWithABadX", {"1.5", "--check", "cases.txt"}, check_with_xs}),
    CaseName());

TEST(Stackrun, HelpAndVersion)
{
	Outcome help = stackrun({"--help"}, "");
	EXPECT_EQ(help.status, 0);
	// The first usage line is 43 characters with its line feed; the rest of the help can change
	// without touching this test.
	EXPECT_EQ(help.out.substr(0, 43), "usage: stackrun [--bits N] X... < programs\n");
	Outcome version = stackrun({"--version"}, "");
	EXPECT_EQ(version.status, 0);
	EXPECT_EQ(version.out, "stackrun " PROJECT_VERSION "\n");
}

TEST(Stackrun, ReadAndWriteErrorsAreReported)
{
	Launch directory;
	directory.args = {"1"};
	// A directory can be opened but not read, which gives a read error at the first attempt, with
	// a known text.
	directory.stdin_path = "/";
	Outcome got = run(tool, directory);
	EXPECT_EQ(got.err, "stackrun: read error: Is a directory\n");
	EXPECT_EQ(got.status, 1);

	// Each copy answers with the 4 bytes "3 5\n", 800000 bytes in all, so the output cannot fit in
	// a pipe's usual buffer and the tool is still writing when the error comes.
	std::string many;
	for (int i = 0; i < 200000; i++)
		many += worked_example;
	// /dev/full refuses writes with "No space left on device". In the other pass nobody reads the
	// pipe: the message and status 1 can appear just when the write returns an error, so the tool
	// must not be ended by SIGPIPE.
	for (bool closed_pipe : {false, true}) {
		Launch launch;
		launch.args = {"1", "2"};
		launch.input = many;
		launch.stdout_path = closed_pipe ? nullptr : "/dev/full";
		launch.stdout_closed = closed_pipe;
		got = run(tool, launch);
		EXPECT_EQ(got.err, closed_pipe
		                       ? "stackrun: write error: Broken pipe\n"
		                       : "stackrun: write error: No space left on device\n");
		EXPECT_EQ(got.status, 1);
	}
}

// The child's input stays open between the steps, so an answer held back until the end of the
// input would not arrive. The first program is sent with its empty line and the second without,
// which requires an answer at END itself. The counts passed to receive are the lengths of the
// answers, 4 and 6 bytes.
TEST(Stackrun, AnswersEachProgramBeforeTheNextArrives)
{
	Launch launch;
	launch.args = {"1", "2"};
	Child child = spawn(tool, launch);
	ASSERT_TRUE(send(child, worked_example));
	EXPECT_EQ(receive(child, 4, 10000), "3 5\n");
	// The last program, without its empty line, is answered at its END.
	ASSERT_TRUE(send(child, "NUM -8\nEND\n"));
	EXPECT_EQ(receive(child, 6, 10000), "-8 -8\n");
	Outcome rest;
	finish(child, rest);
	EXPECT_EQ(rest.out, "");
	EXPECT_EQ(rest.status, 0);
}

TEST(Stackrun, PiecesAndNonBlockingDescriptorsGiveTheSameOutput)
{
	std::string cases;
	// A fixed seed makes the same 3000 cases on each run. The inputs are divided by 8 before p is
	// added, which keeps the sum far from the edge of an int.
	std::mt19937 gen(5);
	for (int i = 0; i < 3000; i++) {
		cases += "5";
		for (int p = 0; p < 5; p++)
			cases.append(" ")
			    .append(std::to_string(static_cast<int>(gen()) / 8 + p))
			    .append(" ")
			    .append(std::to_string(static_cast<int>(gen())));
		cases += "\n";
	}
	std::string programs = generate(cases);
	// The plain run is the reference for the two below. The check on its 3000 lines, one for each
	// program, guards against comparing two equally short outputs.
	Outcome whole = stackrun({"0", "-1", "123456789012"}, programs);
	ASSERT_EQ(whole.status, 0);
	ASSERT_EQ(std::count(whole.out.begin(), whole.out.end(), '\n'), 3000);
	for (int how = 0; how < 2; how++) {
		Launch launch;
		launch.args = {"0", "-1", "123456789012"};
		launch.input = programs;
		// The first pass limits the pieces of input to 1500; the second uses non-blocking
		// descriptors with pauses on the output side, so that both partial reads and writes that
		// cannot proceed are likely to occur.
		launch.piece_max = how == 0 ? 1500 : 0;
		launch.nonblocking = how == 1;
		launch.output_pause_us = how == 1 ? 200 : 0;
		Outcome got = run(tool, launch);
		EXPECT_EQ(got.err, "");
		EXPECT_TRUE(got.out == whole.out) << (how == 0 ? "pieces" : "non-blocking");
	}
}

// Runs dc on a script and returns its standard output, or its first message.
struct DcResult {
	std::string out;
	std::string err;
};

DcResult
dc(const std::string &script)
{
	Launch launch;
	launch.input = script;
	launch.native = true;
	// dc breaks long numbers over several lines by default, and 0 turns that off. Without it
	// results of many digits would not compare equal to stackrun's single words. The setting stays
	// in this process's environment afterwards.
	setenv("DC_LINE_LENGTH", "0", 1);
	Outcome got = run(DC_PATH, launch);
	return {got.out, got.err};
}

// The program word for word in dc: numbers are written _k for -k, "sz" pops,
// and a swap goes through two registers, for dc's own "r" lets a lone value be.
std::string
to_dc(const std::string &program, const std::string &x)
{
	// dc takes "-" as subtraction, so a negative number has to be written with "_". With x = 5 the
	// program NUM -3, ADD, END becomes "5 _3 + p".
	auto number = [](std::string text) {
		std::replace(text.begin(), text.end(), '-', '_');
		return text;
	};
	std::string script = number(x);
	std::istringstream text(program);
	// Stops at END, so what follows the first program in the text is not translated. For SWP on 2
	// 7, "sa" takes the 7 and "sb" the 2, then "la lb" puts back 7 and 2; on a single value "sb"
	// fails with an empty stack, just as stackrun reports underflow. Division needs no adjustment,
	// for dc's default scale of 0 truncates toward zero as well.
	for (std::string line; std::getline(text, line) && line != "END";) {
		if (line.rfind("NUM ", 0) == 0)
			script.append(" ").append(number(line.substr(4)));
		else
			script += line == "POP"   ? " sz"
			          : line == "DUP" ? " d"
			          : line == "SWP" ? " sa sb la lb"
			          : line == "ADD" ? " +"
			          : line == "SUB" ? " -"
			          : line == "MUL" ? " *"
			                          : " /";
	}
	// "p" prints the top without removing it, and on an empty stack it gives the error that stands
	// for stackrun's "empty".
	return script + " p\n";
}

// Random programs: those program writes for random cases, and random words.
std::vector<std::string>
random_programs(unsigned seed, int count)
{
	// The result depends on seed and count and on what the generator writes. The dc test and the
	// trace test pass the same pair, so they work on the same programs.
	std::mt19937_64 gen(seed);
	std::vector<std::string> programs;
	std::string cases;
	for (int i = 0; i < count / 2; i++) {
		int n = static_cast<int>(gen() % 6);
		// A count of 0 would end the list and drop the cases after it, so 0 points are written as
		// -1, a case that expects "empty".
		cases += std::to_string(n == 0 ? -1 : n);
		for (int p = 0; p < n; p++) {
			// One choice for the whole point: both numbers lie in -10 to 10, or both are drawn
			// from 32 bits. The small range makes repeated inputs likely, and those give programs
			// that divide by zero.
			bool small = gen() % 2;
			for (int k = 0; k < 2; k++)
				cases.append(" ").append(
				    std::to_string(small ? static_cast<int>(gen() % 21) - 10
				                         : static_cast<int>(gen())));
		}
		cases += "\n";
	}
	std::string written = generate(cases + "0\n");
	// Cuts the generator's output at the empty lines. A piece runs through "END\n", 4 characters,
	// and the search resumes 5 characters on, past the empty line. The pieces so have the same
	// form as the random ones below, and callers add the empty line back.
	for (size_t at = 0, end; (end = written.find("END\n\n", at)) != std::string::npos;
	     at = end + 5)
		programs.push_back(written.substr(at, end + 4 - at));
	static const char *const words[] = {"POP", "DUP", "SWP", "ADD", "SUB", "MUL", "DIV"};
	// Fills up to count however many pieces were cut above, so the size of the result does not
	// depend on the generator.
	while (static_cast<int>(programs.size()) < count) {
		std::string program;
		int length = 1 + static_cast<int>(gen() % 40);
		for (int i = 0; i < length; i++) {
			// Of 12 picks, 0 to 6 are the words, 7 to 9 a number from -9 to 9, 10 a full 64-bit
			// number, and 11 such a number with up to six more digits written after it, which
			// usually takes it beyond a word. The small numbers include 0, so some programs divide
			// by zero.
			int pick = static_cast<int>(gen() % 12);
			if (pick < 7) {
				program += std::string(words[pick]) + "\n";
				continue;
			}
			int64_t value = pick < 10 ? static_cast<int64_t>(gen() % 19) - 9
			                          : static_cast<int64_t>(gen());
			program += "NUM " + std::to_string(value) +
			           (pick == 11 ? std::to_string(gen() % 1000000) : "") + "\n";
		}
		programs.push_back(program + "END\n");
	}
	return programs;
}

// Every run of a few hundred programs gives what dc gives for the same words.
TEST(Stackrun, AgreesWithDc)
{
	if (std::string(DC_PATH).empty())
		GTEST_SKIP() << "dc was left out when the tests were configured";
	std::vector<std::string> programs = random_programs(20261214, 400);
	std::vector<std::string> xs = {"0", "1", "-3", "2147483647", "-98765432109876543210"};
	std::string input;
	for (const std::string &program : programs)
		input += program + "\n";
	Outcome got = stackrun(xs, input);
	ASSERT_EQ(got.status, 0) << got.err;
	std::istringstream results(got.out);
	// Runs that give a value are checked in one dc, each from a cleared stack.
	std::string batch, expected;
	// Counted so that the test can show at its end that both kinds of run occurred.
	int failures = 0, values = 0;
	for (const std::string &program : programs) {
		// The output has one line for each program in input order, with one word for each x in the
		// order of the arguments. The two loops must follow that same order for a result to be
		// held against the right run.
		std::string line;
		ASSERT_TRUE(std::getline(results, line));
		std::istringstream words(line);
		for (const std::string &x : xs) {
			std::string result;
			ASSERT_TRUE(words >> result);
			if (result == "underflow" || result == "divzero" || result == "empty") {
				// dc goes on after an error; its first message names it.
				DcResult d = dc(to_dc(program, x));
				std::string first = d.err.substr(0, d.err.find('\n'));
				EXPECT_EQ(first, result == "divzero" ? "dc: divide by zero"
				                                     : "dc: stack empty")
				    << program << "at x = " << x;
				failures++;
				continue;
			}
			// The 4096-bit limit is stackrun's own and dc has none like it, so there is nothing to
			// compare.
			if (result == "toobig")
				continue;
			// "c" clears what the previous run left behind, since "p" does not remove the value. A
			// program that reaches too deep would otherwise find old values there.
			batch += "c " + to_dc(program, x);
			expected += result + "\n";
			values++;
		}
	}
	DcResult d = dc(batch);
	EXPECT_EQ(d.err, "");
	EXPECT_TRUE(d.out == expected) << "dc and stackrun differ";
	// Of the 2000 runs, more than 20 must fail and more than 1000 must give a value. A change to
	// the random programs that made one kind rare would be noticed here.
	EXPECT_GT(failures, 20);
	EXPECT_GT(values, 1000);
}

} // namespace

namespace
{

// The documented split, awk -F' [|=!] ?', takes every kind of trace line
// into its instruction and the rest: the start, a step, an empty stack, a
// deep stack, a result and a word.
TEST(Stackrun, TraceLinesSplitAsDocumented)
{
	std::string programs =
	    "POP\nNUM 7\nEND\n\n" + squarings(0) + "\nPOP\nEND\n\n" +
	    "DUP\nDUP\nDUP\nDUP\nDUP\nDUP\nDUP\nDUP\nDUP\nEND\n\nDUP\nNUM 0\nDIV\nEND\n";
	std::string trace = stackrun({"--trace", "-3"}, programs).out;
	std::string written = temp_file(trace);
	Launch split;
	split.native = true;
	// The separator is a blank, a mark and an optional blank, so it takes the blank before the
	// mark out of the first field. An empty stack ends the line at the mark and still gives a
	// second, empty field. Headings are passed over, and NF is printed to show that no line splits
	// into more than two parts.
	split.args = {"-F", " [|=!] ?", "/^program/ {next} {print NF \"\\t\" $1 \"\\t\" $2}",
	              written};
	Outcome got = run("awk", split);
	std::string want;
	const struct {
		const char *line, *instruction, *rest;
	} table[] = {
	    {"-", "x", "-3"},
	    {"1", "POP", ""},
	    {"2", "NUM 7", "7"},
	    {"3", "END", "7"},
	    {"-", "x", "-3"},
	    {"5", "END", "-3"},
	    {"-", "x", "-3"},
	    {"7", "POP", ""},
	    {"8", "END", "empty"},
	    {"-", "x", "-3"},
	    {"10", "DUP", "-3 -3"},
	    {"11", "DUP", "-3 -3 -3"},
	    {"12", "DUP", "-3 -3 -3 -3"},
	    {"13", "DUP", "-3 -3 -3 -3 -3"},
	    {"14", "DUP", "-3 -3 -3 -3 -3 -3"},
	    {"15", "DUP", "-3 -3 -3 -3 -3 -3 -3"},
	    {"16", "DUP", "-3 -3 -3 -3 -3 -3 -3 -3"},
	    {"17", "DUP", "[1 hidden] -3 -3 -3 -3 -3 -3 -3 -3"},
	    {"18", "DUP", "[2 hidden] -3 -3 -3 -3 -3 -3 -3 -3"},
	    {"19", "END", "-3"},
	    {"-", "x", "-3"},
	    {"21", "DUP", "-3 -3"},
	    {"22", "NUM 0", "-3 -3 0"},
	    {"23", "DIV", "divzero"},
	};
	for (const auto &c : table) {
		char head[64];
		// The same widths as in a trace line but without the blank and the mark, which awk has
		// removed; the padding after the instruction stays in the field and has to match.
		snprintf(head, sizeof head, "%6s  %-14s", c.line, c.instruction);
		want += std::string("2\t") + head + "\t" + c.rest + "\n";
	}
	EXPECT_EQ(got.out, want) << trace;
}

// The trace cases are run cases whose arguments follow --trace.
class StackrunTrace : public testing::TestWithParam<RunCase>
{
};

// The expected text is the whole trace. A run that ends in a word such as divzero still leaves
// standard error empty and the status 0, since that is a result of the program and not a failure
// of the tool.
TEST_P(StackrunTrace, ShowsEachStepAndTheEnd)
{
	const RunCase &c = GetParam();
	std::vector<std::string> args = {"--trace"};
	args.insert(args.end(), c.args.begin(), c.args.end());
	Outcome got = stackrun(args, c.input);
	EXPECT_EQ(got.out, c.output);
	EXPECT_EQ(got.err, "");
	EXPECT_EQ(got.status, 0);
}

// The worked example's steps, as worked by hand: the stack after each
// instruction at x = 1 and at x = 2.
std::string
worked_trace(const char *x, const std::vector<const char *> &stacks, const char *result)
{
	static const char *const code[] = {
	    "DUP",   "NUM 2", "SUB", "NUM 3", "MUL",   "NUM 1", "NUM 1", "NUM 2", "SUB",
	    "MUL",   "DIV",   "SWP", "DUP",   "NUM 1", "SUB",   "NUM 5", "MUL",   "NUM 1",
	    "NUM 2", "NUM 1", "SUB", "MUL",   "DIV",   "SWP",   "POP",   "ADD"};
	std::string text = std::string("program 1, x=") + x + "\n" + traced("-", "x", '|', x);
	for (size_t i = 0; i < stacks.size(); i++)
		text += traced(std::to_string(i + 1), code[i], '|', stacks[i]);
	return text + traced("27", "END", '=', result);
}

// Zero or fewer times gives an empty string.
std::string
repeated(const std::string &text, int times)
{
	std::string all;
	for (int i = 0; i < times; i++)
		all += text;
	return all;
}

// The trace shows at most the eight topmost values and says how many lie below. After the i-th DUP
// there are i + 1 values: at i = 7 all eight are shown, at i = 8 the line begins "[1 hidden]", and
// at i = 10 "[3 hidden]". The string of sevens stops growing at eight for that reason.
const std::string deep_stack = [] {
	std::string text = "program 1, x=7\n" + traced("-", "x", '|', "7");
	std::string sevens = "7";
	for (int i = 1; i <= 10; i++) {
		std::string shown =
		    i < 8 ? sevens + " 7" : "[" + std::to_string(i - 7) + " hidden] " + sevens;
		if (i < 8)
			sevens += " 7";
		text += traced(std::to_string(i), "DUP", '|', shown);
	}
	return text + traced("11", "END", '=', "7");
}();

// Accepted as x, and doubling it gives 2^4095, the first positive value that is too big.
const std::string two_pow_4094 = power_of_two(4094);

INSTANTIATE_TEST_SUITE_P(
    Cases, StackrunTrace,
    testing::Values(
        RunCase{"WorkedExampleAtOne",
                {"1"},
                worked_example,
                worked_trace("1",
                             {"1 1",       "1 1 2",    "1 -1",       "1 -1 3",    "1 -3",
                              "1 -3 1",    "1 -3 1 1", "1 -3 1 1 2", "1 -3 1 -1", "1 -3 -1",
                              "1 3",       "3 1",      "3 1 1",      "3 1 1 1",   "3 1 0",
                              "3 1 0 5",   "3 1 0",    "3 1 0 1",    "3 1 0 1 2", "3 1 0 1 2 1",
                              "3 1 0 1 1", "3 1 0 1",  "3 1 0",      "3 0 1",     "3 0",
                              "3"},
                             "3")},
        RunCase{"WorkedExampleAtTwo",
                {"2"},
                worked_example,
                worked_trace("2", {"2 2",       "2 2 2",   "2 0",       "2 0 3",     "2 0",
                                   "2 0 1",     "2 0 1 1", "2 0 1 1 2", "2 0 1 -1",  "2 0 -1",
                                   "2 0",       "0 2",     "0 2 2",     "0 2 2 1",   "0 2 1",
                                   "0 2 1 5",   "0 2 5",   "0 2 5 1",   "0 2 5 1 2", "0 2 5 1 2 1",
                                   "0 2 5 1 1", "0 2 5 1", "0 2 5",     "0 5 2",     "0 5",
                                   "5"},
                             "5")},
        RunCase{"EachProgramHeadedLinesCountedOverTheInput",
                {"-3"},
                "NUM 2\nSWP\nDIV\nEND\n\nADD\nEND\n\nPOP\nEND\n\nNUM 0\nDIV\nEND",
                "program 1, x=-3\n" + traced("-", "x", '|', "-3") +
                    traced("1", "NUM 2", '|', "-3 2") + traced("2", "SWP", '|', "2 -3") +
                    traced("3", "DIV", '|', "0") + traced("4", "END", '=', "0") +
                    "program 2, x=-3\n" + traced("-", "x", '|', "-3") +
                    traced("6", "ADD", '!', "underflow") + "program 3, x=-3\n" +
                    traced("-", "x", '|', "-3") + traced("9", "POP", '|', "") +
                    traced("10", "END", '!', "empty") + "program 4, x=-3\n" +
                    traced("-", "x", '|', "-3") + traced("12", "NUM 0", '|', "-3 0") +
                    traced("13", "DIV", '!', "divzero")},
        RunCase{"OverflowAtItsInstruction",
                {"--bits", "8", "3"},
                "NUM 100\nMUL\nNUM 1\nEND\n",
                "program 1, x=3\n" + traced("-", "x", '|', "3") +
                    traced("1", "NUM 100", '|', "3 100") + traced("2", "MUL", '!', "overflow")},
        RunCase{"OverflowOfXItself",
                {"--bits", "4", "8"},
                "END\n",
                "program 1, x=8\n" + traced("-", "x", '!', "overflow")},
        RunCase{"TooBigAtItsInstruction",
                {two_pow_4094},
                "DUP\nADD\nEND\n",
                "program 1, x=" + two_pow_4094 + "\n" + traced("-", "x", '|', two_pow_4094) +
                    traced("1", "DUP", '|', two_pow_4094 + " " + two_pow_4094) +
                    traced("2", "ADD", '!', "toobig")},
        RunCase{
            "NumbersAsWritten",
            {"0"},
            "NUM +007\r\nNUM -0\r\nNUM 000\r\nNUM -00000000000000000000000000012\r\nADD\r\nEND\r\n",
            "program 1, x=0\n" + traced("-", "x", '|', "0") + traced("1", "NUM +007", '|', "0 7") +
                traced("2", "NUM -0", '|', "0 7 0") + traced("3", "NUM 000", '|', "0 7 0 0") +
                traced("4", "NUM -00000000000000000000000000012", '|', "0 7 0 0 -12") +
                traced("5", "ADD", '|', "0 7 0 -12") + traced("6", "END", '=', "-12")},
        RunCase{"DeepStackShowsItsTop", {"7"}, repeated("DUP\n", 10) + "END\n", deep_stack}),
    CaseName());

// With standard input, output or error closed, each mode fails as a closed
// stream does: the cases file never takes its place.
TEST(Stackrun, ClosedStandardDescriptors)
{
	// An opened file gets the lowest free descriptor, so with descriptor 0 closed the file of
	// cases could become standard input. The row with /dev/null shows this best: read as programs
	// it would be empty, match its zero cases and pass with status 0, where a read error is
	// required.
	std::string cases = temp_file("1 7 9\n");
	const std::string failure_text = "ADD\nEND\n";
	const struct {
		int closed;
		bool check;
		std::string cases_path;
		int status;
		std::string out, err;
	} table[] = {
	    {0, false, "", 1, "", "stackrun: read error: Bad file descriptor\n"},
	    {0, true, cases, 1, "", "stackrun: read error: Bad file descriptor\n"},
	    {0, true, "/dev/null", 1, "", "stackrun: read error: Bad file descriptor\n"},
	    {1, false, "", 1, "", "stackrun: write error: Bad file descriptor\n"},
	    {1, true, cases, 1, "", "stackrun: write error: Bad file descriptor\n"},
	    {2, false, "", 0, "9\n", ""},
	    {2, true, cases, 0, "case 1: OK, 5 bits\n", ""},
	};
	for (const auto &c : table) {
		Launch launch;
		launch.closed_fd = c.closed;
		launch.input = "POP\nNUM 9\nEND\n";
		// In run mode x = 3 is popped and makes no difference; in check mode the same program
		// answers the case's 9, so one input serves all rows.
		launch.args = c.check ? std::vector<std::string>{"--check", c.cases_path}
		                      : std::vector<std::string>{"3"};
		Outcome got = run(tool, launch);
		std::string which = "descriptor " + std::to_string(c.closed) +
		                    (c.check ? " closed, check " + c.cases_path : " closed, run");
		EXPECT_EQ(got.status, c.status) << which;
		EXPECT_EQ(got.out, c.out) << which;
		EXPECT_EQ(got.err, c.err) << which;
	}
	// Nothing takes standard error's place either: a failure's message is lost
	// with it, but the status still tells.
	Launch launch;
	// ADD on a single value underflows, which fails the case. The verdict belongs to standard
	// output and therefore survives with descriptor 2 closed, together with status 1.
	launch.closed_fd = 2;
	launch.input = failure_text;
	launch.args = {"--check", cases};
	Outcome got = run(tool, launch);
	EXPECT_EQ(got.status, 1);
	EXPECT_EQ(got.out, "case 1: FAILED, x=7 gives underflow, expected 9\n");
}

// The trace's last line gives what run mode gives, over the programs that
// are held against dc.
TEST(Stackrun, TraceEndsWithRunModesResult)
{
	std::vector<std::string> programs = random_programs(20261214, 400);
	std::string input;
	for (const std::string &program : programs)
		input += program + "\n";
	// Each x needs a run of its own, because --trace takes exactly one. Run mode is given the same
	// single x, so its lines hold one word each and can be compared whole.
	for (std::string x : {"0", "1", "-3", "2147483647", "-98765432109876543210"}) {
		Outcome results = stackrun({x}, input);
		Outcome trace = stackrun({"--trace", x}, input);
		ASSERT_EQ(trace.status, 0) << trace.err;
		std::istringstream result_lines(results.out), trace_lines(trace.out);
		std::string result, line, last;
		size_t headings = 0, steps = 0;
		while (std::getline(trace_lines, line)) {
			if (line.compare(0, 8, "program ") == 0) {
				// A heading closes the program before it, so the result kept in last is compared
				// when the next heading arrives. The first heading has nothing before it and is
				// skipped, and the last program is compared after the loop.
				if (headings++ > 0) {
					ASSERT_TRUE(std::getline(result_lines, result));
					EXPECT_EQ(last, result)
					    << "program " << headings - 1 << " at " << x;
				}
				continue;
			}
			steps++;
			// Index 22 is the blank before the mark for instructions of up to 14 characters, and
			// longer ones push the mark further right, so the search starts beyond the line number
			// in either case. Numbers and instructions contain none of the marks, so the first one
			// found is the line's own.
			size_t mark = line.find_first_of("=!", 22);
			ASSERT_NE(line.find_first_of("|=!", 22), std::string::npos) << line;
			// Lines with '|' are steps and leave last alone; '=' or '!' ends a run. Two characters
			// are skipped, the mark and the blank after it, which leaves "-12" or "divzero" in the
			// form that run mode writes.
			if (mark != std::string::npos && mark == line.find_first_of("|=!", 22))
				last = line.substr(mark + 2);
		}
		ASSERT_TRUE(std::getline(result_lines, result));
		EXPECT_EQ(last, result);
		// A program without a heading, or a heading too many, would shift the pairing of results.
		// The count of steps, which includes the "x" lines, makes sure that the traces hold real
		// work.
		EXPECT_EQ(headings, programs.size());
		EXPECT_GT(steps, 10000u);
	}
}

} // namespace
