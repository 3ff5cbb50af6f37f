/*
 * Runs the command-line tools as separate processes and checks their exit status, their two output
 * streams and, in some tests, how far they read an input file. A test fills a Launch, passes it to
 * run with a tool's path, and compares the Outcome with a table row or with a second run that
 * should behave the same. The build must define the paths of program and pileshuffle; the other
 * tools join the tables when theirs are defined. The tables expect status 0 for success, 1 for bad
 * data, lack of memory or failed reading and writing, and 2 for refused arguments, among them the
 * deck that --shuffle names.
 */
#include "cases.hpp"
#include "harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace
{

// One command line and its answer. By default out_start is compared as a prefix, so that the help
// texts can grow without a change here.
struct ArgumentCase {
	const char *name;
	std::string tool;
	std::vector<std::string> args;
	int status;
	std::string out_start; // what standard output begins with
	std::string err;
	bool whole = false; // out_start is all of standard output
};

// gtest finds this by the type's namespace, so it has to stay in the same one as ArgumentCase;
// without it a failure would show the bytes of the struct.
void
PrintTo(const ArgumentCase &c, std::ostream *os)
{
	*os << c.name;
}

// gtest names the instances of this suite "Cases/Arguments...", so a filter of "Arguments.*" picks
// the plain TESTs below and not this table.
class Arguments : public testing::TestWithParam<ArgumentCase>
{
};

TEST_P(Arguments, AnswerLikeAUnixCommand)
{
	const ArgumentCase &c = GetParam();
	Launch launch;
	launch.args = c.args;
	// Every row gets input to work on, so a tool that ignored its arguments and ran as usual would
	// write something and fail the comparison.
	launch.input = "1 7 9 0\n";
	Outcome got = run(c.tool, launch);
	EXPECT_EQ(got.status, c.status);
	EXPECT_EQ(got.out.substr(0, c.out_start.size()), c.out_start);
	// An empty prefix matches whatever was written, so for the refused command lines the whole
	// output is compared, which must then be empty.
	if (c.out_start.empty() || c.whole) {
		EXPECT_EQ(got.out, c.out_start);
	}
	EXPECT_EQ(got.err, c.err);
}

const std::string program = PROGRAM_PATH;
const std::string pileshuffle = PILESHUFFLE_PATH;
// Starts with the quote that closes the argument's text: a row ends its message with the argument
// as shown and appends this.
const std::string program_hint =
    "': cases are read from standard input, as in 'program < cases.txt'\n";
const std::string pileshuffle_hint =
    "': numbers are read from standard input, as in 'pileshuffle < numbers.txt'\n";

// The rows also fix how a message shows an argument. An argument of 41 bytes is cut to its first
// 37 and "...", 40 characters in all. Control bytes and bytes above ASCII become \x and two
// digits, so a tab reads \x09; the string of that row is given its length, 8, which must follow if
// its bytes change.
INSTANTIATE_TEST_SUITE_P(
    Cases, Arguments,
    testing::Values(
        ArgumentCase{"ProgramHelp", program, {"--help"}, 0, "usage: program < cases.txt\n", ""},
        ArgumentCase{
            "ProgramVersion", program, {"--version"}, 0, "program " PROJECT_VERSION "\n", "", true},
        ArgumentCase{"ProgramFileName",
                     program,
                     {"cases.txt"},
                     2,
                     "",
                     "program: unexpected argument 'cases.txt" + program_hint},
        ArgumentCase{"ProgramUnknownOption",
                     program,
                     {"-h"},
                     2,
                     "",
                     "program: unknown option '-h'; see 'program --help'\n"},
        ArgumentCase{"ProgramMistypedOption",
                     program,
                     {"--vesion"},
                     2,
                     "",
                     "program: unknown option '--vesion'; see 'program --help'\n"},
        ArgumentCase{"PileshuffleShortOption",
                     pileshuffle,
                     {"-v"},
                     2,
                     "",
                     "pileshuffle: unknown option '-v'; see 'pileshuffle --help'\n"},
        ArgumentCase{"ProgramOptionsEnd",
                     program,
                     {"--", "--help"},
                     2,
                     "",
                     "program: unexpected argument '--help" + program_hint},
        ArgumentCase{"ProgramOptionsEndTwice",
                     program,
                     {"--", "--"},
                     2,
                     "",
                     "program: unexpected argument '--" + program_hint},
        ArgumentCase{"ProgramEmptyArgument",
                     program,
                     {""},
                     2,
                     "",
                     "program: unexpected argument '" + program_hint},
        ArgumentCase{"PileshuffleHelp",
                     pileshuffle,
                     {"--help"},
                     0,
                     "usage: pileshuffle < numbers.txt\n",
                     ""},
        ArgumentCase{"PileshuffleVersion",
                     pileshuffle,
                     {"--version"},
                     0,
                     "pileshuffle " PROJECT_VERSION "\n",
                     "",
                     true},
        ArgumentCase{"PileshuffleFileName",
                     pileshuffle,
                     {"deck.txt"},
                     2,
                     "",
                     "pileshuffle: unexpected argument 'deck.txt" + pileshuffle_hint},
        ArgumentCase{"ProgramControlBytesEscaped",
                     program,
                     {std::string("\x1b[31m\t\x7f\xff", 8)},
                     2,
                     "",
                     "program: unexpected argument '\\x1b[31m\\x09\\x7f\\xff" + program_hint},
        ArgumentCase{"PileshuffleLongArgumentShortened",
                     pileshuffle,
                     {std::string(41, 'n')},
                     2,
                     "",
                     "pileshuffle: unexpected argument '" + std::string(37, 'n') + "..." +
                         pileshuffle_hint},
        ArgumentCase{"PileshuffleDash",
                     pileshuffle,
                     {"-"},
                     2,
                     "",
                     "pileshuffle: unexpected argument '-" + pileshuffle_hint}),
    CaseName());

// --help or --version anywhere before a "--" is answered, whatever else
// stands there: the first of them, in every tool.
TEST(Arguments, HelpOrVersionAnywhere)
{
	std::vector<std::string> tools = {program, pileshuffle};
#ifdef DECKPICTURE_PATH
	tools.push_back(DECKPICTURE_PATH);
#endif
#ifdef STACKRUN_PATH
	tools.push_back(STACKRUN_PATH);
#endif
#ifdef DECKPERIOD_PATH
	tools.push_back(DECKPERIOD_PATH);
#endif
	for (const std::string &tool : tools) {
		// With no '/' in the path rfind gives npos, and npos + 1 wraps to 0, so the whole path is
		// the name.
		std::string name = tool.substr(tool.rfind('/') + 1);
		// deckpicture's usage shows it at the end of a pipe, after pileshuffle.
		std::string usage = name == "deckpicture"
		                        ? "usage: pileshuffle < numbers.txt | " + name
		                        : "usage: " + name;
		// The rows put something wrong or unfinished before the option, such as --bits without its
		// value: --help is answered and not taken for that value. Where both options stand, the
		// first decides; in the last row --help comes after "--" and so is no option.
		const struct {
			std::vector<std::string> args;
			std::string out_start;
		} table[] = {
		    {{"x", "--help"}, usage},
		    {{"--bits", "--help", "--version"}, usage},
		    {{"-7", "--version", "--help"}, name + " " PROJECT_VERSION "\n"},
		    {{"--version", "--", "--help"}, name + " " PROJECT_VERSION "\n"},
		};
		for (const auto &c : table) {
			Launch launch;
			launch.args = c.args;
			Outcome got = run(tool, launch);
			EXPECT_EQ(got.status, 0) << name << " " << c.args[0];
			EXPECT_EQ(got.err, "") << name;
			EXPECT_EQ(got.out.substr(0, c.out_start.size()), c.out_start) << name;
		}
	}
}

// One grammar for the five tools: "--" ends the options, and whatever
// follows it is no option; every other option may be given once.
TEST(Arguments, OneGrammarForEveryTool)
{
	// args and with_end must give the same output, though stackrun's with_end adds --bits 8:
	// squaring -5 and 7 gives 25 and 49, which 8 signed bits hold. A larger operand there could
	// make the two runs differ. An empty twice skips the last check for that tool.
	const struct {
		std::string tool;
		std::vector<std::string> args, with_end;
		std::string input;
		std::vector<std::string> twice; // an option given twice, refused
	} tools[] = {
	    {program, {}, {"--"}, "1 7 9 0", {}},
	    {pileshuffle, {}, {"--"}, "2 1 1", {}},
#ifdef DECKPICTURE_PATH
	    {DECKPICTURE_PATH, {}, {"--"}, " 0  1 \n 1  0 \n", {}},
#endif
#ifdef STACKRUN_PATH
	    {STACKRUN_PATH,
	     {"-5", "7"},
	     {"--bits", "8", "--", "-5", "7"},
	     "DUP\nMUL\nEND\n",
	     {"--bits", "8", "--bits", "8", "1"}},
#endif
#ifdef DECKPERIOD_PATH
	    {DECKPERIOD_PATH,
	     {"--cycles", "4"},
	     {"--cycles", "--", "4"},
	     "",
	     {"--cycles", "--cycles", "4"}},
#endif
	};
	for (const auto &t : tools) {
		std::string name = t.tool.substr(t.tool.rfind('/') + 1);
		Launch plain;
		plain.args = t.args;
		plain.input = t.input;
		Outcome want = run(t.tool, plain);
		// The run without "--" is the reference for the next one, so if it fails the test stops
		// here rather than compare two failures.
		ASSERT_EQ(want.status, 0) << name << ": " << want.err;
		Launch ended = plain;
		ended.args = t.with_end;
		Outcome got = run(t.tool, ended);
		EXPECT_EQ(got.status, 0) << name;
		// Compared as a bool so that a mismatch does not print both outputs, which for deckpicture
		// are the bytes of a picture.
		EXPECT_TRUE(got.out == want.out) << name;
		// The first element names its type because the list's element type is deduced from it; the
		// bare braces after it then convert to the same type. After "--", --help and --version are
		// ordinary arguments, which none of the tools accepts here.
		for (const std::vector<std::string> &no_option :
		     {std::vector<std::string>{"--", "--help"}, {"--", "--version"}, {"--bogus"}}) {
			Launch bad = plain;
			bad.args = no_option;
			got = run(t.tool, bad);
			EXPECT_EQ(got.status, 2) << name << " " << no_option.back();
			EXPECT_EQ(got.out, "") << name;
			EXPECT_EQ(got.err.substr(0, name.size() + 2), name + ": ") << name;
			// A single newline means one line of message: no usage text follows it.
			EXPECT_EQ(std::count(got.err.begin(), got.err.end(), '\n'), 1) << got.err;
		}
		if (!t.twice.empty()) {
			Launch twice = plain;
			twice.args = t.twice;
			got = run(t.tool, twice);
			EXPECT_EQ(got.status, 2) << name;
			EXPECT_NE(got.err.find(" is given twice; see '" + name + " --help'\n"),
			          std::string::npos)
			    << got.err;
		}
	}
}

// An option's value may follow it in the same argument after "=", as GNU
// programs take it; a value that is itself empty is still a value.
TEST(Arguments, ValueAfterAnEqualsSign)
{
	// A row need not succeed; both spellings have to end alike, errors included. "--cards=x=1"
	// shows that the first "=" splits the argument and the second belongs to the value. The row
	// for program, the same on both sides, does not depend on which tools are built, so the array
	// is not empty.
	const struct {
		std::string tool;
		std::vector<std::string> apart, joined;
		std::string input;
	} table[] = {
#ifdef STACKRUN_PATH
	    {STACKRUN_PATH,
	     {"--bits", "8", "100", "-7"},
	     {"--bits=8", "100", "-7"},
	     "DUP\nMUL\nEND\n"},
	    {STACKRUN_PATH, {"--bits", "", "1"}, {"--bits=", "1"}, "END\n"},
#endif
#ifdef DECKPERIOD_PATH
	    {DECKPERIOD_PATH,
	     {"--round", "3", "--deal", "1", "--cards", "60", "7"},
	     {"--round=3", "--deal=1", "--cards=60", "7"},
	     ""},
	    {DECKPERIOD_PATH, {"--cards", "x=1", "7"}, {"--cards=x=1", "7"}, ""},
#endif
	    {program, {"--", "--x=1"}, {"--", "--x=1"}, "1 1 1 0"},
	};
	for (const auto &c : table) {
		Launch apart;
		apart.args = c.apart;
		apart.input = c.input;
		Launch joined = apart;
		joined.args = c.joined;
		Outcome want = run(c.tool, apart);
		Outcome got = run(c.tool, joined);
		EXPECT_EQ(got.status, want.status) << c.joined[0];
		EXPECT_EQ(got.out, want.out) << c.joined[0];
		EXPECT_EQ(got.err, want.err) << c.joined[0];
	}
}

// A write past a limit on the size of files fails as a write error, with
// its message and exit status 1, in every tool: the signal that would kill
// a tool without a word is ignored.
TEST(Arguments, FileSizeLimitIsAWriteError)
{
	if (!std::string(TOOLS_EMULATOR).empty())
		GTEST_SKIP() << "the limit would bind the emulator, not the tool";
	// The inputs below are long so that the output of each outgrows the limit set further down; a
	// job whose output fitted would succeed and fail the test.
	std::string cases;
	for (int i = 0; i < 200; i++)
		cases += "5 1 1 2 4 3 9 4 16 5 25\n";
	cases += "0\n";
	std::string paces = "50";
	for (int i = 0; i < 200; i++)
		paces += " 1";
	std::string programs;
	for (int i = 0; i < 2000; i++)
		programs += "DUP\nMUL\nEND\n\n";
	// deckpicture reads what pileshuffle writes, so its input is made here by a run of pileshuffle
	// without the limit.
	const struct {
		std::string tool;
		std::vector<std::string> args;
		std::string input;
	} jobs[] = {
	    {program, {}, cases},
	    {pileshuffle, {}, paces},
#ifdef DECKPICTURE_PATH
	    {DECKPICTURE_PATH,
	     {},
	     run(pileshuffle,
	         [&] {
		         Launch l;
		         l.input = paces;
		         return l;
	         }())
	         .out},
#endif
#ifdef STACKRUN_PATH
	    {STACKRUN_PATH, {"12345678901234567890"}, programs},
#endif
#ifdef DECKPERIOD_PATH
	    {DECKPERIOD_PATH, {"--rounds", "100", "50"}, ""},
#endif
	};
	for (const auto &job : jobs) {
		std::string out = temp_file("");
		std::string name = job.tool.substr(job.tool.rfind('/') + 1);
		Launch limited;
		limited.native = true;
		// sh takes the word after the script as $0 and the rest as $@, so the quoted expansions
		// pass the tool's arguments on unchanged, empty ones included. The limit survives exec,
		// and because exec replaces the shell, the status and messages that come back are the
		// tool's own.
		limited.args = {"-c", "ulimit -f 4 && exec \"$0\" \"$@\"", job.tool};
		limited.args.insert(limited.args.end(), job.args.begin(), job.args.end());
		limited.input = job.input;
		// stdout_path holds a bare pointer, so out has to outlive the run.
		limited.stdout_path = out.c_str();
		Outcome got = run("sh", limited);
		EXPECT_EQ(got.status, 1) << name;
		// The system's text for EFBIG, which write returns at the limit once the signal no longer
		// ends the process.
		EXPECT_EQ(got.err, name + ": write error: File too large\n");
	}
}

// Every tool starts, and does its small jobs, under a small limit on its
// address space: memory that only a mode or a large input needs is mapped
// when asked for, and a mapping refused is a message and exit status 1.
TEST(Arguments, SmallJobsRunUnderASmallAddressSpaceLimit)
{
#ifdef __SANITIZE_ADDRESS__
	GTEST_SKIP() << "AddressSanitizer's shadow memory needs more than the limit";
#endif
	if (!std::string(TOOLS_EMULATOR).empty())
		GTEST_SKIP() << "the limit would bind the emulator, not the tool";
	// stackrun's check mode reads its cases from a file: one OK, one FAILED.
	std::string cases = temp_file("1 7 9\n1 7 9\n");
	// In stackrun's check the first program pops 7 and pushes 9, the output its case asks for; the
	// second pushes 1 where 9 is wanted. So the row covers both verdicts, and with --trace, under
	// the limit.
	const struct {
		std::string tool;
		std::vector<std::string> args;
		std::string input;
	} jobs[] = {
	    {program, {}, "2 1 3 2 5 0"},
	    {program, {"--help"}, ""},
	    {pileshuffle, {}, "2 1 1"},
	    {pileshuffle, {"--version"}, ""},
#ifdef DECKPICTURE_PATH
	    {DECKPICTURE_PATH, {"--help"}, ""},
	    {DECKPICTURE_PATH, {}, " 0  1  2  3  4 \n 0  2  3  4  1 \n"},
#endif
#ifdef STACKRUN_PATH
	    {STACKRUN_PATH, {"--help"}, ""},
	    {STACKRUN_PATH, {"3"}, "DUP\nMUL\nEND\n"},
	    {STACKRUN_PATH, {"--trace", "3"}, "DUP\nMUL\nEND\n"},
	    {STACKRUN_PATH, {"--check", cases, "--trace"}, "POP\nNUM 9\nEND\n\nPOP\nNUM 1\nEND\n"},
#endif
#ifdef DECKPERIOD_PATH
	    {DECKPERIOD_PATH, {"--help"}, ""},
	    {DECKPERIOD_PATH, {"5"}, ""},
	    {DECKPERIOD_PATH, {}, "5 10\n"},
	    {DECKPERIOD_PATH, {"--cycles", "5"}, ""},
	    {DECKPERIOD_PATH, {"--round", "99", "5"}, ""},
	    {DECKPERIOD_PATH, {"--rounds", "9", "--deal", "1", "--cards", "60", "7"}, ""},
	    // pileshuffle's round is worked out: the largest deck needs only its marks.
	    {DECKPERIOD_PATH, {"1000000"}, ""},
#endif
	};
	// Each job runs twice, first without the limit to learn the right answer. That run has to be
	// silent on standard error, but its status is just compared with the second run's and not
	// required to be 0.
	for (const auto &job : jobs) {
		Launch free;
		free.args = job.args;
		free.input = job.input;
		Outcome want = run(job.tool, free);
		ASSERT_EQ(want.err, "") << job.tool;
		Launch limited = free;
		limited.native = true;
		// ulimit -v counts in KiB, so the tool, its libraries and its stack share about 8.2
		// million bytes of address space.
		limited.args = {"-c", "ulimit -v 8000 && exec \"$0\" \"$@\"", job.tool};
		limited.args.insert(limited.args.end(), job.args.begin(), job.args.end());
		Outcome got = run("sh", limited);
		EXPECT_EQ(got.status, want.status) << job.tool << " " << got.err;
		EXPECT_EQ(got.err, want.err);
		EXPECT_TRUE(got.out == want.out) << job.tool;
	}
	// Jobs that cannot fit. For deckpicture, two lines of 300000 cards need 2.4 MB of cells at 4
	// bytes a card, 1.2 MB for seen_on_line and 1.8 MB for card_colour: 5.4 MB before the program,
	// libpng and the picture's rows take their share.
	const struct {
		std::string tool;
		std::vector<std::string> args;
		std::string input, message;
	} refused[] = {
#ifdef DECKPERIOD_PATH
	    {DECKPERIOD_PATH,
	     {"--deal", "1", "--cards", "5000000", "7"},
	     "",
	     "deckperiod: not enough memory for a deck of 5000000 cards\n"},
	    {DECKPERIOD_PATH,
	     {"--round", "1", "--deal", "1", "--cards", "2000000", "7"},
	     "",
	     "deckperiod: not enough memory for a deck of 2000000 cards\n"},
#endif
#ifdef DECKPICTURE_PATH
	    {DECKPICTURE_PATH,
	     {},
	     [] {
		     // The same line is given twice, with the cards 0 to 299999 in order, so the input
		     // itself is valid and memory is the one thing that can fail.
		     std::string line;
		     for (int card = 0; card < 300000; card++)
			     line += std::to_string(card) + " ";
		     return line + "\n" + line + "\n";
	     }(),
	     "deckpicture: not enough memory for the picture\n"},
#endif
	};
	for (const auto &job : refused) {
		Launch limited;
		limited.native = true;
		limited.input = job.input;
		limited.args = {"-c", "ulimit -v 8000 && exec \"$0\" \"$@\"", job.tool};
		limited.args.insert(limited.args.end(), job.args.begin(), job.args.end());
		Outcome got = run("sh", limited);
		EXPECT_EQ(got.status, 1) << job.tool;
		// A refusal must leave standard output empty; for deckpicture that rests on output_held,
		// which keeps the first bytes back until memory is secured.
		EXPECT_EQ(got.out, "");
		EXPECT_EQ(got.err, job.message);
	}
}

// Writes to /dev/full fail with ENOSPC. A short text may sit in a buffer until the tool ends, so
// the tool has to check its last write too before it can report success.
TEST(Arguments, HelpCannotBeWritten)
{
	for (const std::string &tool : {program, pileshuffle}) {
		Launch launch;
		launch.args = {"--help"};
		launch.stdout_path = "/dev/full";
		Outcome got = run(tool, launch);
		EXPECT_EQ(got.status, 1) << tool;
		EXPECT_NE(got.err.find(": write error: No space left on device\n"),
		          std::string::npos);
	}
}

TEST(Streams, ReadErrorIsReported)
{
	for (const std::string &tool : {program, pileshuffle}) {
		Launch launch;
		// A directory can be opened for reading, but read on it fails with EISDIR, which gives a
		// read error without special hardware.
		launch.stdin_path = "/";
		Outcome got = run(tool, launch);
		EXPECT_EQ(got.status, 1) << tool;
		std::string name = tool.substr(tool.rfind('/') + 1);
		EXPECT_EQ(got.err, name + ": read error: Is a directory\n");
		EXPECT_EQ(got.out, "");
	}
}

// A token is judged as soon as nothing after it can make it valid, so
// that no input is read for ever: bytes no number has, or more digits
// than any value may have.  What the message shows of it is its first
// bytes, as for a token that ends.
TEST(Streams, NoTokenIsReadForEver)
{
	const std::string ones(65536, '1');
	const std::string nuls(65536, '\0');
	const std::string shown = std::string(37, '1') + "...";
	// The cut at 37 counts bytes of the token and not characters shown: each NUL takes two
	// characters as \0, so this text is 74 characters long before the dots.
	const std::string nuls_shown = [] {
		std::string text;
		for (int i = 0; i < 37; i++)
			text += "\\0";
		return text + "...";
	}();
	// first leads up to the token under test and repeat holds bytes that never end it, so the tool
	// has to give its verdict in the middle of the token.
	struct Endless {
		std::string tool;
		std::vector<std::string> args;
		std::string first;
		std::string repeat;
		int status;
		std::string err;
	};
	std::vector<Endless> table = {
	    {program,
	     {},
	     "1 7 ",
	     ones,
	     1,
	     "program: case 1, pair 1 of 1: output value " + shown +
	         " is outside the 32-bit range\n"},
	    {program,
	     {},
	     "",
	     ones,
	     1,
	     "program: case 1: count " + shown + " is outside the 32-bit range\n"},
	    {pileshuffle,
	     {},
	     "",
	     ones,
	     1,
	     "pileshuffle: pile count " + shown + " is more than the 1010 piles a deck can hold\n"},
	};
#ifdef DECKPERIOD_PATH
	const std::string deckperiod = DECKPERIOD_PATH;
	table.push_back({deckperiod,
	                 {},
	                 "",
	                 nuls,
	                 1,
	                 "deckperiod: pile count '" + nuls_shown + "' is not a whole number\n"});
	table.push_back({deckperiod,
	                 {},
	                 "",
	                 ones,
	                 1,
	                 "deckperiod: pile count '" + shown + "' is not from 1 to 1000000\n"});
	// The deck is read from standard input here as well, but as the value of an option, so it is
	// refused with status 2 where a bad pile count gets 1.
	table.push_back({deckperiod,
	                 {"--shuffle", "-"},
	                 "",
	                 nuls,
	                 2,
	                 "deckperiod: '-': '" + nuls_shown + "' is not a card number\n"});
	// The card 0 before the endless token is a valid one, so the fault found is in the second
	// card.
	table.push_back({deckperiod,
	                 {"--shuffle", "-"},
	                 "0 ",
	                 ones,
	                 2,
	                 "deckperiod: '-': card " + shown + " is not one of 0 to 4999999\n"});
#endif
	for (const Endless &c : table) {
		Launch launch;
		launch.args = c.args;
		launch.input = c.first;
		launch.repeat = c.repeat;
		// A tool that went on reading would not end by itself; the limit of a minute turns that
		// into a failed test.
		launch.timeout_ms = 60000;
		Outcome got = run(c.tool, launch);
		EXPECT_EQ(got.status, c.status) << c.tool << " " << c.err;
		EXPECT_EQ(got.err, c.err);
		EXPECT_EQ(got.out, "") << c.err;
	}
#ifdef STACKRUN_PATH
	// stackrun's cases come from a file: here a pipe that another process fills for ever.
	std::string fifo = temp_file("");
	// mkfifo fails if the name exists, so the file goes first. Its path stays on the list of
	// things to remove, which clears the pipe away when the test ends.
	unlink(fifo.c_str());
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	// Opening a fifo for writing blocks until a reader opens it, so the writer needs a process of
	// its own; in this one it would wait for a tool not yet started.
	pid_t writer = fork();
	if (writer == 0) {
		// When stackrun closes its end, write then returns an error, which ends the loop, instead
		// of the signal killing the child.
		signal(SIGPIPE, SIG_IGN);
		int fd = open(fifo.c_str(), O_WRONLY);
		if (write(fd, "1 7 ", 4) == 4)
			while (write(fd, ones.data(), ones.size()) > 0)
				;
		// Leaves without exit's work, which would flush copies of the parent's buffers and run its
		// handlers a second time.
		_exit(0);
	}
	Launch launch;
	launch.args = {"--check", fifo};
	launch.input = "END\n";
	launch.timeout_ms = 60000;
	Outcome got = run(STACKRUN_PATH, launch);
	// If stackrun never opened the pipe, the writer still waits in open, and waitpid alone would
	// hang. A writer that has already ended keeps its process number until waitpid collects it, so
	// the signal cannot reach another process.
	kill(writer, SIGKILL);
	waitpid(writer, nullptr, 0);
	EXPECT_EQ(got.status, 1);
	EXPECT_EQ(got.err, "stackrun: '" + fifo + "': case 1, pair 1 of 1: output value " + shown +
	                       " is outside the 32-bit range\n");
#endif
}

// A run of zeros is still a number, read to its end however long.
TEST(Streams, LeadingZerosAreReadToTheirEnd)
{
	const std::string zeros(200000, '0');
	// Reads as count 1, input 7, output 9 and then the count 0 that ends the cases: one program is
	// written. A tool that cut the zeros into two numbers would give something else.
	EXPECT_EQ(run_on(program, "1 7 " + zeros + "9 " + zeros + "\n").out, "POP\nNUM 9\nEND\n\n");
	// One pile, then the numbers 0 and 1, each of which gives a line of the five cards.
	Outcome deal = run_on(pileshuffle, zeros + "1 " + zeros + " 1\n");
	EXPECT_EQ(deal.out, " 0  1  2  3  4 \n 0  1  2  3  4 \n");
#ifdef DECKPERIOD_PATH
	// A round given as a deck: the cards 2, 0, 1 send position 1 to 2, 2 to 0 and 0 to 1.
	const std::string deck = temp_file("2 " + zeros + " 0000000001\n");
	Launch shuffle;
	shuffle.args = {"--shuffle", deck};
	Outcome period = run(DECKPERIOD_PATH, shuffle);
	// The three positions form a single cycle, so the deck is back in order after 3 rounds.
	EXPECT_EQ(period.out, "3\n");
	EXPECT_EQ(period.err, "");
#endif
}

// An input large enough to fill the pipes many times over, for each tool.
struct Workload {
	std::string tool;
	std::string input;
};

// Each input has 20000 cases or rounds, and the test below wants more than 4 MiB of output, so one
// must yield at least 210 bytes on average. Keep that in mind when making them shorter.
std::vector<Workload>
large_workloads()
{
	std::string cases;
	for (int i = 0; i < 20000; i++)
		cases += "5 1 -2 2 3 3 -4 4 5 5 " + std::to_string(i) + "\n";
	std::string paces = "40\n";
	for (int i = 0; i < 20000; i++)
		paces += "7\n";
	return {{program, cases + "0\n"}, {pileshuffle, paces}};
}

// On a non-blocking descriptor a read or write that would wait fails with EAGAIN. The tool has to
// wait and try again; taking it for an error or for the end of input would lose data, which the
// comparison with the blocking run shows.
TEST(Streams, NonBlockingDescriptorsGiveTheSameOutput)
{
	for (const Workload &w : large_workloads()) {
		Outcome blocking = run_on(w.tool, w.input);
		ASSERT_EQ(blocking.status, 0) << w.tool;
		// 4 MiB is 64 times the 64 KiB that a Linux pipe holds by default, so with a slow reader
		// the pipe does fill up.
		ASSERT_GT(blocking.out.size(), 4u << 20) << w.tool;
		// A slow writer leaves the tool's input empty between pieces (its
		// output goes to a file, which is never full); a slow reader leaves
		// its output pipe full.
		for (bool slow_reader : {false, true}) {
			std::string file = testing::TempDir() + "nonblocking-output-XXXXXX";
			Launch launch;
			launch.input = w.input;
			launch.nonblocking = true;
			launch.piece_max = slow_reader ? 0 : 65536;
			launch.output_pause_us = slow_reader ? 200 : 0;
			// The pointer is taken before mkstemp fills in the name. That works because mkstemp
			// overwrites the X's in place and the string keeps its storage; anything that made
			// file longer in between would leave the pointer dangling.
			launch.stdout_path = slow_reader ? nullptr : file.c_str();
			if (!slow_reader)
				close(mkstemp(file.data()));
			Outcome got = run(w.tool, launch);
			// The output went to the file, so it is read back into got.out and the checks below
			// serve both ways of running.
			if (!slow_reader) {
				std::ifstream written(file, std::ios::binary);
				got.out.assign(std::istreambuf_iterator<char>(written), {});
				unlink(file.c_str());
			}
			std::string how = slow_reader ? ", slow reader" : ", slow writer";
			EXPECT_EQ(got.err, "") << w.tool << how;
			EXPECT_EQ(got.status, 0) << w.tool << how;
			EXPECT_TRUE(got.out == blocking.out) << w.tool << how;
		}
	}
}

struct LeftoverCase {
	const char *name;
	std::string tool;
	std::string input;
	std::string rest; // what the next reader of the file gets
};

void
PrintTo(const LeftoverCase &c, std::ostream *os)
{
	*os << c.name;
}

class Leftover : public testing::TestWithParam<LeftoverCase>
{
};

// Runs the tool on a file and reads on from where it left the offset.
TEST_P(Leftover, NextReaderGetsWhatFollowsTheLastNumberUsed)
{
	// Tools read ahead in large blocks, so to pass this test a tool must move the offset back to
	// just after the last number it used before it exits.
	const LeftoverCase &c = GetParam();
	std::string path = testing::TempDir() + "leftover-XXXXXX";
	int fd = mkstemp(path.data());
	ASSERT_GE(fd, 0);
	// The open descriptor keeps the nameless file alive, and the system frees it once it is
	// closed, even if an assertion leaves the test early.
	unlink(path.c_str());
	ASSERT_EQ(write(fd, c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
	// Writing left the offset at the end, where the tool would find no input.
	lseek(fd, 0, SEEK_SET);
	Launch launch;
	// The tool inherits this descriptor and with it the same file offset, so where the tool stops
	// is where the reads below go on. Opening the file a second time would give an offset of its
	// own.
	launch.stdin_fd = fd;
	Outcome got = run(c.tool, launch);
	EXPECT_EQ(got.status, 0);
	EXPECT_EQ(got.err, "");
	std::string rest;
	char buf[65536];
	for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
		rest.append(buf, n);
	close(fd);
	EXPECT_TRUE(rest == c.rest) << "got " << rest.size() << " bytes: " << rest.substr(0, 40);
}

// Enough numbers before the end that it lies in a later buffer than the first.
const std::string many_cases = [] {
	// 88890 bytes in all. The text ends in a newline, which is not part of the last number, so it
	// turns up at the head of what ProgramAtNonNumberLongRest expects.
	std::string text;
	for (int i = 0; i < 10000; i++)
		text += "1 7 " + std::to_string(i) + "\n";
	return text;
}();
// 100003 bytes, with no white space after the last 1, so that each row decides for itself what
// follows the last number.
const std::string many_paces = [] {
	std::string text = "2\n";
	for (int i = 0; i < 50000; i++)
		text += "1 ";
	return text + "1";
}();
const std::string long_rest = "rest\n" + std::string(200000, 'r');

// White space before something that is no number stays unread, as in "1 7 9\n  x", but white space
// up to the end of the file is used up. A number ends at its last digit: "3x" leaves "x". A count
// of -1 takes no pairs, so the 0 after it ends the cases. A number of 23 digits is still taken
// whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, Leftover,
    testing::Values(
        LeftoverCase{"ProgramAfterZero", program, "1 7 9 0\nrest 1 2\n", "\nrest 1 2\n"},
        LeftoverCase{"ProgramAfterZeroAtTheEnd", program, "1 7 9 0", ""},
        LeftoverCase{"ProgramAfterZeroLongRest", program, many_cases + "0 " + long_rest,
                     " " + long_rest},
        LeftoverCase{"ProgramZeroRightBeforeText", program, "-1 0x 1 1", "x 1 1"},
        LeftoverCase{"ProgramAtNonNumber", program, "1 7 9\n  x 1 7 9 0", "\n  x 1 7 9 0"},
        LeftoverCase{"ProgramAtNonNumberLongRest", program, many_cases + "\t" + long_rest,
                     "\n\t" + long_rest},
        LeftoverCase{"ProgramNothingUsed", program, "  end 1 7 9 0", "  end 1 7 9 0"},
        LeftoverCase{"ProgramTrailingSpaceAtTheEnd", program, "1 7 9 \n\n", ""},
        LeftoverCase{"PileshuffleAtNonNumber", pileshuffle, "2 1 1 x 1\n", " x 1\n"},
        LeftoverCase{"PileshuffleInsideToken", pileshuffle, "2 1 3x 1", "x 1"},
        LeftoverCase{"PileshuffleLongRest", pileshuffle, many_paces + "\n" + long_rest,
                     "\n" + long_rest},
        LeftoverCase{"PileshuffleAfterLongSpace", pileshuffle, many_paces + "  \t\n\n       x 1",
                     "  \t\n\n       x 1"},
        LeftoverCase{"PileshuffleAfterLongNumber", pileshuffle,
                     many_paces + " 12345678901234567890123 x", " x"},
        LeftoverCase{"PileshuffleFirstTokenNotANumber", pileshuffle, "\nx 1 1", "\nx 1 1"},
        LeftoverCase{"PileshuffleAtTheEnd", pileshuffle, "2 1 1\n", ""}),
    CaseName());

// Output that cannot be written stops the tool at once, with input still
// waiting: read from a file, the tool leaves its offset near the start.
struct WriteErrorCase {
	const char *name;
	std::string tool;
	std::string (*input)(); // made only where it is used: it may be large
	bool closed_pipe;       // a pipe without reader, else /dev/full
	std::string message;
};

void
PrintTo(const WriteErrorCase &c, std::ostream *os)
{
	*os << c.name;
}

class WriteError : public testing::TestWithParam<WriteErrorCase>
{
};

// Expects the system's reason in the message and status 1. For the closed pipe this means that
// SIGPIPE must not end the tool, since a process killed by it could print no message.
TEST_P(WriteError, IsReportedAndStopsTheTool)
{
	const WriteErrorCase &c = GetParam();
	std::string input = c.input();
	std::string path = testing::TempDir() + "write-error-XXXXXX";
	int fd = mkstemp(path.data());
	ASSERT_GE(fd, 0);
	unlink(path.c_str());
	ASSERT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
	lseek(fd, 0, SEEK_SET);
	Launch launch;
	launch.stdin_fd = fd;
	launch.stdout_path = c.closed_pipe ? nullptr : "/dev/full";
	launch.stdout_closed = c.closed_pipe;
	Outcome got = run(c.tool, launch);
	// The offset is shared with the tool, so after its exit it tells how much the tool had read.
	off_t used = lseek(fd, 0, SEEK_CUR);
	close(fd);
	EXPECT_EQ(got.err, c.message);
	EXPECT_EQ(got.status, 1);
	// A short input is read in one go, so its offset proves nothing. The large ones are 9200000
	// and 8000002 bytes, of which less than 575000 and 500000 may have been read by the time the
	// failed write stops the tool.
	if (input.size() > 1000000) {
		EXPECT_LT(used, static_cast<off_t>(input.size() / 16));
	}
}

std::string
endless_cases()
{
	std::string text;
	for (int i = 0; i < 400000; i++)
		text += "5 1 2 3 4 5 6 7 8 9 10\n";
	return text;
}

// 4000000 rounds of two bytes each; the size has to stay above 1000000 bytes for the check on the
// offset to apply.
std::string
endless_paces()
{
	std::string text = "2\n";
	for (int i = 0; i < 4000000; i++)
		text += "1\n";
	return text;
}
const std::string no_space = ": write error: No space left on device\n";
const std::string broken_pipe = ": write error: Broken pipe\n";

// The "AtTheEnd" rows write so little that the failure may not show before the final flush, while
// the endless inputs make it happen with most of the input unread. The lambdas capture nothing,
// which lets them convert to the plain function pointer.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteError,
    testing::Values(
        WriteErrorCase{"ProgramAtTheEnd", program, [] { return std::string("1 7 9 0"); }, false,
                       "program" + no_space},
        WriteErrorCase{"ProgramFull", program, endless_cases, false, "program" + no_space},
        WriteErrorCase{"ProgramClosedPipe", program, endless_cases, true, "program" + broken_pipe},
        WriteErrorCase{"PileshuffleAtTheEnd", pileshuffle, [] { return std::string("2 1"); }, false,
                       "pileshuffle" + no_space},
        WriteErrorCase{"PileshuffleFull", pileshuffle, endless_paces, false,
                       "pileshuffle" + no_space},
        WriteErrorCase{"PileshuffleClosedPipe", pileshuffle, endless_paces, true,
                       "pileshuffle" + broken_pipe}),
    CaseName());

// Input delivered in small pieces, so that numbers of many leading zeros and
// the white space between tokens straddle the reads and the buffers.
TEST(Streams, InputInSmallPiecesGivesTheSameOutput)
{
	// One case with input 12 and output -34, which is why the output must begin with POP and NUM
	// -34.
	std::string cases =
	    "1 " + std::string(3000, '0') + "12 -" + std::string(5000, '0') + "34\n";
	// The counts run from 1 to 5 and the inputs within a case differ, being 1000003 apart. The
	// largest output value is 4999 * 7919 = 39587081, well inside 32 bits.
	for (int i = 0; i < 5000; i++) {
		int count = 1 + i % 5;
		cases += std::to_string(count);
		for (int p = 0; p < count; p++)
			cases.append(" ")
			    .append(std::to_string(p * 1000003 - i))
			    .append(" ")
			    .append(std::to_string(i * 7919 - p));
		cases += i % 3 ? "\n" : "\t\r\n  ";
	}
	// Five piles and a first round of 7, then 30000 rounds from -3 to 3: with a line for each
	// round the output has 30001 lines. The cases above likewise come to 1 + 5000 programs.
	std::string paces = "0000000000000000000000005 " + std::string(9000, '0') + "7 ";
	for (int i = 0; i < 30000; i++)
		paces += std::to_string(i % 7 - 3) + (i % 5 ? "\n" : " \t ");
	struct {
		std::string tool;
		std::string input;
		std::string begins; // the output's start, as worked by hand
		std::string ending; // counted in the output
		long endings;
	} table[] = {
	    {program, cases, "POP\nNUM -34\nEND\n\n", "END\n\n", 5001},
	    {pileshuffle, paces, " 0  1  2  3  4  5  6  7  8  9 10 11", "\n", 30001},
	};
	for (const auto &c : table) {
		Launch whole;
		whole.input = c.input;
		Outcome at_once = run(c.tool, whole);
		// The run in one piece is checked against the start and the count worked out by hand
		// before it serves as the reference; otherwise two equal but wrong outputs would pass.
		ASSERT_EQ(at_once.status, 0) << c.tool;
		ASSERT_EQ(at_once.out.substr(0, c.begins.size()), c.begins) << c.tool;
		long endings = 0;
		for (size_t at = 0; (at = at_once.out.find(c.ending, at)) != std::string::npos;
		     at += c.ending.size())
			endings++;
		ASSERT_EQ(endings, c.endings) << c.tool;
		Launch pieces = whole;
		// Smaller than the runs of 5000 and 9000 zeros, so those numbers cannot arrive in one
		// piece: the longer one is spread over at least three.
		pieces.piece_max = 4096;
		Outcome piecewise = run(c.tool, pieces);
		EXPECT_EQ(piecewise.status, 0) << c.tool;
		EXPECT_EQ(piecewise.err, "") << c.tool;
		EXPECT_TRUE(piecewise.out == at_once.out) << c.tool;
	}
}

#ifdef GROFF_PATH
// groff's -ww turns on its warnings and -z drops the formatted page, so what is left is standard
// error, which must be empty. The pages of the optional tools are checked even in a build without
// those tools.
TEST(ManualPages, RenderWithoutWarnings)
{
	for (const char *page :
	     {"program.1", "pileshuffle.1", "deckpicture.1", "stackrun.1", "deckperiod.1"}) {
		Launch launch;
		launch.args = {"-man", "-ww", "-z", std::string(SOURCE_DIR) + "/docs/" + page};
		launch.native = true;
		Outcome got = run(GROFF_PATH, launch);
		EXPECT_EQ(got.status, 0) << page;
		EXPECT_EQ(got.err, "") << page;
	}
}
#endif

} // namespace
