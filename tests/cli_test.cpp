#include "cases.hpp"
#include "harness.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct ArgumentCase {
	const char *name;
	std::string tool;
	std::vector<std::string> args;
	int status;
	std::string out_start; // what standard output begins with
	std::string err;
};

void
PrintTo(const ArgumentCase &c, std::ostream *os)
{
	*os << c.name;
}

class Arguments : public testing::TestWithParam<ArgumentCase>
{
};

TEST_P(Arguments, AnswerLikeAUnixCommand)
{
	const ArgumentCase &c = GetParam();
	Launch launch;
	launch.args = c.args;
	launch.input = "1 7 9 0\n";
	Outcome got = run(c.tool, launch);
	EXPECT_EQ(got.status, c.status);
	EXPECT_EQ(got.out.substr(0, c.out_start.size()), c.out_start);
	if (c.out_start.empty()) {
		EXPECT_EQ(got.out, "");
	}
	EXPECT_EQ(got.err, c.err);
}

const std::string program = PROGRAM_PATH;
const std::string pileshuffle = PILESHUFFLE_PATH;
const std::string program_hint =
    "': cases are read from standard input, as in 'program < cases.txt'\n";
const std::string pileshuffle_hint =
    "': numbers are read from standard input, as in 'pileshuffle < numbers.txt'\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, Arguments,
    testing::Values(
        ArgumentCase{"ProgramHelp", program, {"--help"}, 0, "usage: program < cases.txt\n", ""},
        ArgumentCase{
            "ProgramVersion", program, {"--version"}, 0, "program " PROJECT_VERSION "\n", ""},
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
                     "program: unexpected argument '-h" + program_hint},
        ArgumentCase{"ProgramHelpAndMore",
                     program,
                     {"--help", "x"},
                     2,
                     "",
                     "program: unexpected argument '--help" + program_hint},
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
                     ""},
        ArgumentCase{"PileshuffleFileName",
                     pileshuffle,
                     {"deck.txt"},
                     2,
                     "",
                     "pileshuffle: unexpected argument 'deck.txt" + pileshuffle_hint},
        ArgumentCase{"PileshuffleDash",
                     pileshuffle,
                     {"-"},
                     2,
                     "",
                     "pileshuffle: unexpected argument '-" + pileshuffle_hint}),
    CaseName());

TEST(Arguments, VersionIsOneLine)
{
	for (const std::string &tool : {program, pileshuffle}) {
		Launch launch;
		launch.args = {"--version"};
		Outcome got = run(tool, launch);
		EXPECT_EQ(got.out.find('\n'), got.out.size() - 1) << tool;
	}
}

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
		launch.stdin_path = "/";
		Outcome got = run(tool, launch);
		EXPECT_EQ(got.status, 1) << tool;
		std::string name = tool.substr(tool.rfind('/') + 1);
		EXPECT_EQ(got.err, name + ": read error: Is a directory\n");
		EXPECT_EQ(got.out, "");
	}
}

TEST(ManualPages, RenderWithoutWarnings)
{
	for (const char *page : {"program.1", "pileshuffle.1"}) {
		Launch launch;
		launch.args = {"-man", "-ww", "-z", std::string(SOURCE_DIR) + "/docs/" + page};
		Outcome got = run("/usr/bin/groff", launch);
		EXPECT_EQ(got.status, 0) << page;
		EXPECT_EQ(got.err, "") << page;
	}
}

} // namespace
