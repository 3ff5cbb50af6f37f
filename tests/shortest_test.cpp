// program --shortest against an enumerator of its own: every instruction
// sequence up to a small length, run on a plain stack machine, no merging
// and no pruning.
#include "cases.hpp"
#include "harness.hpp"
#include "plain_programs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <random>
#include <regex>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

using namespace plain;

const std::string program = PROGRAM_PATH;

// The constants of a case by default: 0 to 9 and its values, in order.
std::vector<long long>
default_constants(const std::vector<Point> &points)
{
	std::set<long long> all;
	for (long long k = 0; k <= 9; k++)
		all.insert(k);
	for (const Point &p : points) {
		all.insert(p.x);
		all.insert(p.y);
	}
	return {all.begin(), all.end()};
}

struct Shortest {
	int length = -1;                        // -1: none up to the bound
	std::vector<std::vector<int>> programs; // every program of that length that works
};

// Every sequence of 0, 1, ... up to `most` instructions, in turn.
Shortest
enumerate(const std::vector<Point> &points, int most, std::vector<long long> constants = {})
{
	if (constants.empty())
		constants = default_constants(points);
	int codes = NUM + static_cast<int>(constants.size());
	Shortest found;
	for (int length = 0; length <= most && found.length < 0; length++) {
		std::vector<int> sequence(length, 0);
		for (;;) {
			if (gives_all(sequence, constants, points)) {
				found.length = length;
				found.programs.push_back(sequence);
			}
			int at = length - 1;
			while (at >= 0 && ++sequence[at] == codes)
				sequence[at--] = 0;
			if (at < 0)
				break;
		}
	}
	return found;
}

// `count` points of different inputs 0 ... 10 and outputs 0 ... 20.
std::vector<Point>
small_points(std::mt19937 &random, int count)
{
	std::vector<Point> points;
	std::set<long long> used;
	while (static_cast<int>(points.size()) < count) {
		long long x = random() % 11;
		if (used.insert(x).second)
			points.push_back({x, static_cast<long long>(random() % 21)});
	}
	return points;
}

std::string
case_text(const std::vector<Point> &points)
{
	std::string text = std::to_string(points.size());
	for (const Point &p : points)
		text += "  " + std::to_string(p.x) + " " + std::to_string(p.y);
	return text + "\n";
}

// The instructions of the first program in program's output, END left out.
std::vector<std::string>
instructions_of(const std::string &text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line) && line != "END";)
		lines.push_back(line);
	return lines;
}

Outcome
shortest(const std::vector<std::string> &args, const std::string &input)
{
	Launch launch;
	launch.args = args;
	launch.input = input;
	return run(program, launch);
}

// stackrun's verdict on programs for cases, where stackrun is built.
void
expect_checked(const std::string &cases, const std::string &programs)
{
#ifdef STACKRUN_PATH
	std::string file = temp_file(cases);
	Launch launch;
	launch.args = {"--check", file, "--quiet"};
	launch.input = programs;
	Outcome got = run(STACKRUN_PATH, launch);
	EXPECT_EQ(got.status, 0) << got.out << cases;
	EXPECT_EQ(got.out, "");
#else
	(void)cases;
	(void)programs;
#endif
}

// What a report line claims: the program's length and how many
// instructions no program with any constants has (length - 1 where it
// says shortest).
struct Claim {
	int length = -1, none_of = -1;
	bool shortest = false;
};

Claim
claim_of(const std::string &report)
{
	Claim c;
	size_t at = report.find(": ", report.find("case "));
	if (at == std::string::npos)
		return c;
	c.length = std::stoi(report.substr(at + 2));
	c.shortest = report.find(" instructions, shortest (") != std::string::npos ||
	             report.find(" instruction, shortest (") != std::string::npos;
	size_t none = report.find("; none of ");
	c.none_of = c.shortest                  ? c.length - 1
	            : none == std::string::npos ? -1
	                                        : std::stoi(report.substr(none + 10));
	return c;
}

// Random cases of small values, lines and polynomials among them: plain
// enumeration over -12 ... 12 and the case's values to four instructions,
// and over -100 ... 100 to three, never finds a program within what the
// report claims none has; where it finds one of the length written, and
// the program written uses its constants, the two are the same program,
// so that ties are broken as documented.  Every program passes stackrun.
TEST(Shortest, NoPlainEnumerationBeatsTheClaims)
{
#ifdef __SANITIZE_ADDRESS__
	// Unoptimized and instrumented, the enumerator takes thirty times as long.
	const int rounds = 30, deepest = 3, deepest_wide = 2;
#else
	const int rounds = 120, deepest = 4, deepest_wide = 3;
#endif
	std::mt19937 random(20270103);
	std::string all_cases, all_programs;
	int shortest_seen = 0, tied = 0;
	for (int round = 0; round < rounds; round++) {
		std::vector<Point> points =
		    small_points(random, 1 + static_cast<int>(random() % 5));
		if (round % 4 == 0) {
			long long a = static_cast<long long>(random() % 121) - 60;
			long long b = static_cast<long long>(random() % 401) - 200;
			// Every other line through 0, a product alone.
			for (Point &p : points)
				p.y = a * p.x + (round % 8 == 0 ? 0 : b);
		} else if (round % 4 == 1) {
			long long a = random() % 5 - 2, b = random() % 7 - 3, c = random() % 9 - 4;
			for (Point &p : points)
				p.y = a * p.x * p.x + b * p.x + c;
		} else if (round % 4 == 2) {
			for (Point &p : points)
				p.x -= 5, p.y -= 10;
		}
		std::string input = case_text(points);
		Outcome got =
		    shortest({"--shortest", "--report", "--max-length", "6"}, input + "0\n");
		ASSERT_EQ(got.status, 0) << input << got.err;
		Claim claim = claim_of(got.err);
		ASSERT_GE(claim.length, 0) << got.err;
		ASSERT_GE(claim.none_of, claim.length == 0 ? -1 : 0) << got.err;
		std::vector<std::string> written = instructions_of(got.out);
		EXPECT_EQ(static_cast<int>(written.size()), claim.length) << input << got.err;
		shortest_seen += claim.shortest;

		std::vector<long long> near;
		for (long long k = -12; k <= 12; k++)
			near.push_back(k);
		for (const Point &p : points)
			near.push_back(p.x), near.push_back(p.y);
		near = in_magnitude_order(near);
		FirstProgram plain = enumerate_in_order(
		    points, std::min(deepest, std::max(claim.none_of, claim.length)), near);
		if (plain.length >= 0) {
			EXPECT_GT(plain.length, claim.none_of) << input << got.err;
		}
		bool within = true;
		for (const std::string &line : written)
			within = within && (line.rfind("NUM ", 0) != 0 ||
			                    std::find(near.begin(), near.end(),
			                              std::stoll(line.substr(4))) != near.end());
		if (claim.shortest && plain.length == claim.length && within) {
			EXPECT_EQ(written, plain.text) << input;
			tied++;
		}
		if (round % 12 == 0 && claim.none_of >= 1) {
			std::vector<long long> wide;
			for (long long k = -100; k <= 100; k++)
				wide.push_back(k);
			FirstProgram far =
			    enumerate_in_order(points, std::min(deepest_wide, claim.none_of),
			                       in_magnitude_order(wide));
			EXPECT_EQ(far.length, -1) << input << got.err;
		}
		all_cases += input;
		all_programs += got.out;
	}
	// Lines and small polynomials are shortest within milliseconds: most cases are.
	EXPECT_GT(shortest_seen, rounds / 2);
	EXPECT_GT(tied, rounds / 4);
	expect_checked(all_cases + "0\n", all_programs);
}

// Random programs of up to six instructions, their constants small, of 32
// bits or anywhere in 64, kept where their outputs at a few inputs fit 32
// bits: each is a program the report's claims must allow.  No claim of
// "none of M" reaches its length, and a program called shortest is no
// longer than it.
TEST(Shortest, RandomProgramsAreNeverShorterThanTheClaims)
{
	std::mt19937_64 random(20270103);
	std::string all_cases, all_programs;
	int kept = 0;
	for (int round = 0; round < 8000 && kept < 200; round++) {
		// Every other program is one of the shapes the solver takes apart
		// (NUM as 7), with random constants; the rest are any the stack
		// allows, a NUM often, so that shapes of two and three constants come.
		static const std::vector<std::vector<int>> shapes = {
		    {7, 3, 7, 6},       {7, 5, 7, 6},       {7, 2, 6, 7, 3},    {7, 2, 6, 7, 4},
		    {7, 2, 7, 3, 6},    {7, 2, 7, 4, 6},    {7, 2, 7, 5, 6},    {7, 2, 6, 7, 6},
		    {7, 3, 1, 5, 7, 3}, {7, 3, 1, 7, 3, 5}, {7, 4, 1, 7, 4, 5}, {7, 6, 7, 3},
		    {1, 7, 3, 5, 7, 4}, {7, 5, 7, 3},       {7, 2, 4, 7, 5},    {7, 3, 1, 7, 3, 6},
		    {7, 4, 1, 7, 6, 6}, {1, 7, 3, 6, 7, 3}, {1, 7, 4, 6, 7, 6}, {7, 3, 7, 5, 7, 6},
		    {7, 3, 1, 5, 7, 6}, {7, 2, 7, 2, 6, 6}, {7, 3, 1, 1, 5, 6},
		};
		std::vector<int> codes;
		std::vector<long long> constants;
		auto constant = [&]() {
			codes.push_back(NUM + static_cast<int>(constants.size()));
			int kind = static_cast<int>(random() % 4);
			long long k64 = static_cast<long long>(random());
			constants.push_back(kind < 2    ? static_cast<long long>(random() % 41) - 20
			                    : kind == 2 ? static_cast<int32_t>(k64) % 100000
			                                : k64);
		};
		if (round % 2 == 0) {
			for (int code : shapes[random() % shapes.size()])
				if (code == NUM)
					constant();
				else
					codes.push_back(code);
		} else {
			int length = 2 + static_cast<int>(random() % 5), depth = 1;
			for (int k = 0; k < length; k++) {
				int code = static_cast<int>(random() % 11);
				if (code >= NUM || (depth < 2 && code != 1)) {
					constant();
					depth++;
				} else {
					codes.push_back(code);
					depth += code == 1 ? 1 : code == 2 ? 0 : -1;
				}
			}
		}
		int length = static_cast<int>(codes.size());
		std::vector<Point> points;
		std::set<long long> used;
		int count = 2 + static_cast<int>(random() % 4);
		bool fits = true;
		while (static_cast<int>(points.size()) < count && fits) {
			long long x = static_cast<long long>(random() % 41) - 20;
			if (!used.insert(x).second)
				continue;
			long long y = 0;
			fits =
			    run_plain(codes, constants, x, &y) && y >= INT32_MIN && y <= INT32_MAX;
			points.push_back({x, y});
		}
		if (!fits)
			continue;
		kept++;
		std::string input = case_text(points);
		Outcome got =
		    shortest({"--shortest", "--report", "--max-length", "6"}, input + "0\n");
		ASSERT_EQ(got.status, 0) << input << got.err;
		Claim claim = claim_of(got.err);
		std::string program_text;
		for (const std::string &line : text_of(codes, constants))
			program_text += line + "\n";
		EXPECT_LT(claim.none_of, length) << input << got.err << program_text;
		if (claim.shortest) {
			EXPECT_LE(claim.length, length) << input << got.err << program_text;
		}
		all_cases += input;
		all_programs += got.out;
	}
	EXPECT_EQ(kept, 200);
	expect_checked(all_cases + "0\n", all_programs);
}

// Programs of six and seven instructions that divide by a value with
// constants on both sides, with divisors of either sign, quotients through 0 and
// divisors truncated themselves, and that add a constant to a quotient or
// raise one to a power: no claim passes them.  Each was missed once by a
// fault of the solving, planted to see that it is found.
TEST(Shortest, QuotientsAreNeverClaimedAway)
{
	const struct {
		std::vector<Point> points;
		std::vector<int> codes; // NUM + k pushes constants[k]
		std::vector<long long> constants;
	} table[] = {
	    // (x + 14) / ((x + 14) / 17): the divisor truncated.
	    {{{-616, 17}, {719, 17}, {-64, 25}, {50, 21}, {972, 17}},
	     {NUM, 3, 1, NUM + 1, 6, 6},
	     {14, 17}},
	    // (x - 227) / ((x - 227) / -318)
	    {{{-839, -355}, {-661, -444}, {648, -421}, {-161, -388}},
	     {NUM, 3, 1, NUM + 1, 6, 6},
	     {-227, -318}},
	    // a / (b / x), b / x of either sign.
	    {{{-3, -4101911}, {2, 2734607}, {3, 4101911}, {-2, -2734607}, {-1, -1365325}},
	     {NUM, 2, NUM + 1, 2, 6, 6},
	     {-943439591, -691}},
	    // (x - 5) / (x - 1), the divisor through 0.
	    {{{-18, 1}, {15, 0}, {17, 0}, {6, 0}, {0, 5}}, {NUM, 4, 1, NUM + 1, 4, 6}, {5, -4}},
	    // (x - 9) / (x + 4), quotients of 0 from either side.
	    {{{4, 0}, {-5, 14}, {3, 0}, {0, -2}, {-3, -12}}, {NUM, 3, 1, NUM + 1, 3, 6}, {-9, 13}},
	    // 3883934 / (-8 / x): the divisor's truncation is the answer.
	    {{{3, -1941967}, {5, -3883934}, {1, -485491}, {-5, 3883934}},
	     {NUM, 2, 6, NUM + 1, 2, 6},
	     {-8, 3883934}},
	    // (x - 14) / ((x - 14) / 9): quotients above 9 only where |x - 14| < 81.
	    {{{-5, 9}, {-3, 17}, {2, 12}, {1, 13}, {-1, 15}}, {NUM, 3, 1, NUM + 1, 6, 6}, {-14, 9}},
	    // (x + 8)^2 / -98 and (x + 13)^2 / 245: the divisor bounded by the band of its
	    // inverse, to the last value.
	    {{{-597, -3540}, {804, -6728}, {-430, -1817}, {-683, -4649}, {-170, -267}},
	     {NUM, 4, 1, 5, NUM + 1, 6},
	     {-8, -98}},
	    {{{587, 1469}, {51, 16}, {-672, 1772}, {-2, 0}},
	     {NUM, 4, 1, 5, NUM + 1, 6},
	     {-13, 245}},
	    // (x + 6) / (-14 / (x + 6)): a larger output needs a larger |x + 6|, which
	    // puts the constant on the right side of each midpoint.
	    {{{2, -8}, {0, -3}, {-12, -3}, {6, -12}, {-3, 0}},
	     {NUM, 4, 1, NUM + 1, 2, 6, 6},
	     {-6, -14}},
	    // (x + 5) / 2 + 3 and (x + 9) + (x + 9) / -3: 1 / c is at most 1 either way.
	    {{{-7, 2}, {0, 5}, {3, 7}, {8, 9}, {11, 11}},
	     {NUM, 3, NUM + 1, 6, NUM + 2, 3},
	     {5, 2, 3}},
	    {{{-20, -8}, {-4, 4}, {0, 6}, {5, 10}, {17, 18}}, {NUM, 3, 1, NUM + 1, 6, 3}, {9, -3}},
	    // 7 x / 3 + 11: at x = 0 the quotient is 0, which leaves the last constant one value.
	    {{{0, 11}, {2, 15}, {5, 22}, {-4, 2}}, {NUM, 5, NUM + 1, 6, NUM + 2, 3}, {7, 3, 11}},
	    // (x / 3)^3 and x / 5 - (x / 5)^2: the roots of a polynomial in x / a.
	    {{{7, 8}, {-10, -27}, {13, 64}, {30, 1000}}, {NUM, 6, 1, 1, 5, 5}, {3}},
	    {{{12, -2}, {-20, -20}, {33, -30}, {-7, -2}}, {NUM, 6, 1, 1, 5, 4}, {5}},
	    // x / (x / -200) + 6
	    {{{1000, -194}, {-1500, -208}, {2300, -203}, {-3100, -200}, {650, -210}},
	     {1, NUM, 6, 6, NUM + 1, 3},
	     {-200, 6}},
	};
	std::string all_cases, all_programs;
	for (const auto &row : table) {
		std::string program_text;
		for (const std::string &line : text_of(row.codes, row.constants))
			program_text += line + "\n";
		for (const Point &p : row.points) {
			long long y = 0;
			ASSERT_TRUE(run_plain(row.codes, row.constants, p.x, &y)) << program_text;
			ASSERT_EQ(y, p.y) << program_text;
		}
		std::string input = case_text(row.points);
		int length = static_cast<int>(row.codes.size());
		Outcome got =
		    shortest({"--shortest", "--report", "--max-length", std::to_string(length)},
		             input + "0\n");
		ASSERT_EQ(got.status, 0) << input << got.err;
		Claim claim = claim_of(got.err);
		EXPECT_LT(claim.none_of, length) << input << got.err << program_text;
		all_cases += input;
		all_programs += got.out;
	}
	expect_checked(all_cases + "0\n", all_programs);
}

// A case and the program --shortest must write for it, to length 7.
struct first_program {
	const char *input;
	const char *program;
};

void
expect_first_program(const first_program &row)
{
	std::string input = std::string(row.input) + "  0\n";
	Outcome got = shortest({"--shortest", "--max-length", "7"}, input);
	std::string written;
	for (const std::string &line : instructions_of(got.out))
		written += (written.empty() ? "" : " ") + line;
	EXPECT_EQ(written, row.program) << row.input;
	expect_checked(input, got.out);
}

// Cases whose shortest programs the search over every constant solves in
// ways of its own: the program written is the first of them in the order
// of instructions, then of constants.  Each was another once, under a
// fault of those ways planted to see that it is found.
TEST(Shortest, WritesTheFirstOfTheShortest)
{
	const first_program table[] = {
	    // 7 x / -4 + 3: at x = 0 the quotient is 0 whatever the constants, which
	    // leaves the last one value; 7 x / -4 - -3 comes after it.
	    {"4  0 3  1 2  -1 4  18 -28", "NUM 7 MUL NUM -4 DIV NUM 3 ADD"},
	    // Quotients of large inputs by a NUM, whose divisors are too many to
	    // walk and go by ranges, the lower half of each first: under a fault
	    // that took the upper half first, the fourth came with 49937; the
	    // second is a ratio, 1168061 / 88, which a fault in its bounds lost.
	    {"5  1000000000 625012345  -850000000 451574845  734567890 337248841  "
	     "-487654321 148632826  255555555 40818889",
	     "NUM 40000 DIV DUP MUL NUM 12345 ADD"},
	    {"5  2000000000 47619047  -1700000000 48571428  1234567890 44091710  "
	     "-987654321 47031158  655555555 46825396",
	     "DUP NUM 285714286 DIV DIV NUM 7 DIV"},
	    {"5  3000000 179999223  -2700000 145799223  1234567 29628831  -987654 18764649  "
	     "2555555 130332528",
	     "DUP NUM 49383 DIV MUL NUM -777 ADD"},
	    {"5  100000000 1109722236  -97000000 1046748542  81234567 732107886  "
	     "-67654321 509472192  35555555 139960310",
	     "NUM 3000 DIV DUP NUM -41 ADD MUL"},
	};
	for (const first_program &row : table)
		expect_first_program(row);
}

// A shape the solver does not yet decide within the default budget: a
// product of a quotient by a constant with two more, for which a program
// is made; this is the program to reach.
TEST(Shortest, DISABLED_WritesTheFirstOfTheShortestThroughQuotients)
{
	expect_first_program(
	    {"5  647131 7127826  689182 7579123  -322931 -3544003  491252 5402282  "
	     "523042 5760664",
	     "NUM 1205 DIV NUM 1168061 MUL NUM 88 DIV"});
}

// A quotient by x plus a constant, its pole beyond the inputs: the first
// program in order is the ADD shape's, reached once the divisor's sign and
// the quotient's bend are settled (its SUB twin follows it in order).
TEST(Shortest, WritesTheFirstOfTheShortestThroughAShiftedReciprocal)
{
	expect_first_program({"3  1 1  9 20  7 9", "NUM -78 SWP NUM -12 ADD DIV NUM -6 ADD"});
}

// Cases whose every shortest program needs one thing: the enumerator says
// so, and the search finds one of that length that has it.
TEST(Shortest, FindsWhatEachCaseNeeds)
{
	const struct {
		const char *what;
		std::vector<Point> points;
		std::string needs; // an instruction every shortest program has
		int length;
	} table[] = {
	    {"nothing at all", {{4, 4}}, "", 0},
	    {"a value left beneath the result", {{5, 7}, {6, 7}}, "NUM 7", 1},
	    {"a constant of the case", {{1, 13}, {2, 13}, {3, 13}}, "NUM 13", 1},
	    {"SWP", {{1, 8}, {2, 7}, {4, 5}}, "SWP", 3},
	    {"DIV", {{2, 1}, {4, 2}, {7, 3}}, "DIV", 2},
	    {"x squared and 2", {{1, 3}, {2, 6}, {3, 11}}, "MUL", 4},
	};
	for (const auto &c : table) {
		Shortest plain = enumerate(c.points, 4);
		ASSERT_EQ(plain.length, c.length) << c.what;
		if (!c.needs.empty()) {
			std::vector<long long> constants = default_constants(c.points);
			for (const std::vector<int> &codes : plain.programs) {
				std::vector<std::string> lines = text_of(codes, constants);
				EXPECT_NE(std::find(lines.begin(), lines.end(), c.needs),
				          lines.end())
				    << c.what;
			}
		}
		std::string input = case_text(c.points);
		Outcome got = shortest({"--shortest"}, input + "0\n");
		std::vector<std::string> found = instructions_of(got.out);
		EXPECT_EQ(static_cast<int>(found.size()), c.length) << c.what << got.out;
		if (!c.needs.empty()) {
			EXPECT_NE(std::find(found.begin(), found.end(), c.needs), found.end())
			    << c.what;
		}
		expect_checked(input + "0\n", got.out);
	}
	// The README's case: x squared plus 2, in the order the search tries.
	EXPECT_EQ(shortest({"--shortest"}, "3  1 3  2 6  3 11  0").out,
	          "DUP\nMUL\nNUM 2\nADD\nEND\n\n");
}

// Five points across the 32-bit range: the search proves little within a
// small budget, and the program made instead is exact and short.
TEST(Shortest, FallsBackToAShortExactProgram)
{
	std::mt19937 random(7);
	std::string cases;
	for (int round = 0; round < 20; round++) {
		std::vector<Point> points;
		std::set<long long> used;
		while (points.size() < 5) {
			long long x = static_cast<long long>(random()) - 2147483648ll;
			if (used.insert(x).second)
				points.push_back(
				    {x, static_cast<long long>(random()) - 2147483648ll});
		}
		cases += case_text(points);
	}
	Outcome got = shortest({"--shortest", "--max-states", "2000", "--report"}, cases + "0\n");
	EXPECT_EQ(got.status, 0) << got.err;
	std::istringstream programs(got.out);
	int written = 0;
	for (std::string line, text; std::getline(programs, line);) {
		text += line + "\n";
		if (line.empty()) {
			int length = static_cast<int>(instructions_of(text).size());
			EXPECT_LE(length, 4 * 5 - 2) << text;
			EXPECT_GT(length, 4) << text;
			text.clear();
			written++;
		}
	}
	EXPECT_EQ(written, 20);
	EXPECT_NE(got.err.find(" instructions, made"), std::string::npos) << got.err;
	expect_checked(cases + "0\n", got.out);
}

// A case that gives one input two outputs has no program: the interpolation
// program keeps the programs in line with the cases, a message says why,
// and the exit status is 1 once every case is written.
TEST(Shortest, ACaseWithoutAProgram)
{
	Outcome got = shortest({"--shortest"}, "2  1 5  1 6  1 4 4  -1  0\n");
	EXPECT_EQ(got.status, 1);
	EXPECT_EQ(got.err, "program: case 1: no program gives these outputs (input 1 has two)\n");
	Outcome plain = shortest({}, "2  1 5  1 6  0\n");
	EXPECT_EQ(got.out, plain.out + "END\n\nPOP\nEND\n\n");
}

TEST(Shortest, BadArgumentsAreRefused)
{
	const struct {
		std::vector<std::string> args;
		std::string message;
	} table[] = {
	    {{"--report"}, "--report goes with --shortest"},
	    {{"--max-length", "3"}, "--max-length goes with --shortest"},
	    {{"--shortest", "--max-length", "0"},
	     "--max-length takes a whole number from 1 to 16, not '0'"},
	    {{"--shortest", "--max-length=17"},
	     "--max-length takes a whole number from 1 to 16, not '17'"},
	    {{"--shortest", "--max-states", "x"},
	     "--max-states takes a whole number from 1 to 100000000, not 'x'"},
	    {{"--shortest", "--constants", "1..x"},
	     "--constants takes 32-bit integers and ranges a..b separated by commas, not '1..x'"},
	    {{"--shortest", "--constants", "5..1"},
	     "--constants takes 32-bit integers and ranges a..b separated by commas, not '5..1'"},
	    {{"--shortest", "--constants", "0..5000"},
	     "--constants names more than 1024 constants"},
	    {{"--shortest", "--constants"}, "--constants needs a list of constants"},
	    {{"--shortest", "--jobs", "0"}, "--jobs takes a whole number from 1 to 64, not '0'"},
	};
	for (const auto &c : table) {
		Outcome got = shortest(c.args, "1 1 1 0\n");
		EXPECT_EQ(got.status, 2) << c.message;
		EXPECT_EQ(got.out, "");
		EXPECT_EQ(got.err, "program: " + c.message + "; see 'program --help'\n");
	}
}

// The threads share out the work, never the choice: the same programs and
// reports on one thread as on several.
TEST(Shortest, SameProgramsOnAnyNumberOfThreads)
{
	std::mt19937 random(3);
	std::string cases;
	for (int round = 0; round < 12; round++) {
		cases += case_text(small_points(random, 2 + round % 4));
	}
	cases += "0\n";
	Outcome one =
	    shortest({"--shortest", "--report", "--max-states", "60000", "--jobs", "1"}, cases);
	ASSERT_EQ(one.status, 0) << one.err;
	for (const char *jobs : {"2", "3", "8", "64"}) {
		Outcome many = shortest({"--shortest", "--report", "--max-states", "60000",
		                         "--jobs=" + std::string(jobs)},
		                        cases);
		EXPECT_EQ(many.out, one.out) << jobs;
		EXPECT_EQ(many.err, one.err) << jobs;
	}
	expect_checked(cases, one.out);
}

// A report line for every case, in each of its forms; the states counted
// are left out.  Programs with any constants: a line's own slope and
// intercept, past 32 bits where they are; with --constants, the programs
// use those alone, and the claim over every constant stays apart.
TEST(Shortest, ReportsEveryCaseInItsForm)
{
	const struct {
		std::vector<std::string> args;
		std::string input, program, report_start, report_end;
	} table[] = {
	    {{}, "-1", "POP\n", "case 1: 1 instruction, made for a negative count", ""},
	    {{},
	     "3  1 50  2 60  3 70",
	     "NUM 4\nADD\nNUM 10\nMUL\n",
	     "case 1: 4 instructions, shortest (",
	     " states)"},
	    {{}, "1  5 5", "", "case 1: 0 instructions, shortest (", " states)"},
	    // x divided by a negative constant: 4 / -2 and 8 / -2.
	    {{},
	     "2  4 -2  8 -4",
	     "NUM -2\nDIV\n",
	     "case 1: 2 instructions, shortest (",
	     " states)"},

	    // (2147483647, 3) and (2147483646, 1000): slope -997, and 3 + 997 * 2147483647.
	    {{},
	     "2  2147483647 3  2147483646 1000",
	     "NUM -997\nMUL\nNUM 2141041196062\nADD\n",
	     "case 1: 4 instructions, shortest (",
	     " states)"},
	    {{},
	     "2  0 2000000000  1 -2000000000",
	     "NUM -4000000000\nMUL\nNUM 2000000000\nADD\n",
	     "case 1: 4 instructions, shortest (",
	     " states)"},
	    // Only 7 may be pushed: x - x - 7, never a POP that leaves nothing to DUP.
	    {{"--constants", "7"},
	     "1  6 -7",
	     "DUP\nSUB\nNUM 7\nSUB\n",
	     "case 1: 4 instructions; none of 0 or fewer (",
	     " states); none of 3 or fewer over the constants 7"},
	    {{"--constants", "4"},
	     "2  1 -4  3 -4",
	     "DUP\nSUB\nNUM 4\nSUB\n",
	     "case 1: 4 instructions; none of 0 or fewer (",
	     " states); none of 3 or fewer over the constants 4"},
	};
	for (const auto &c : table) {
		std::vector<std::string> args = {"--shortest", "--report"};
		args.insert(args.end(), c.args.begin(), c.args.end());
		Outcome got = shortest(args, c.input + "  0\n");
		EXPECT_EQ(got.status, 0) << c.input << got.err;
		EXPECT_EQ(got.out, c.program + "END\n\n") << c.input;
		std::string line = got.err.substr(0, got.err.find('\n'));
		std::string start = "program: " + c.report_start;
		EXPECT_EQ(line.substr(0, start.size()), start) << line;
		EXPECT_GE(line.size(), start.size() + c.report_end.size()) << line;
		EXPECT_EQ(line.substr(line.size() - std::min(line.size(), c.report_end.size())),
		          c.report_end)
		    << line;
		EXPECT_EQ(got.err.find('\n'), got.err.size() - 1) << got.err;
		expect_checked(c.input + "  0\n", got.out);
	}
	// A report line for each case, however many and of whatever kind.
	Outcome got = shortest({"--shortest", "--report"}, "-1  2 1 3 2 5  -7  2 1 5 1 6  0\n");
	EXPECT_EQ(got.status, 1);
	std::istringstream lines(got.err);
	std::vector<std::string> starts;
	for (std::string line; std::getline(lines, line);)
		starts.push_back(line.substr(0, line.find(':', 9)));
	EXPECT_EQ(starts, (std::vector<std::string>{"program: case 1", "program: case 2",
	                                            "program: case 3", "program: case 4"}));
}

// A search whose states outgrow the memory the tool may have ends in one
// line and exit status 1, after the programs of the cases before it:
// whether the table of a layer's values fails to grow, or, with a thousand
// constants and less memory, one of the library's allocations.
TEST(Shortest, RunsOutOfMemoryWithItsOwnMessage)
{
#ifdef __SANITIZE_ADDRESS__
	GTEST_SKIP() << "AddressSanitizer's shadow memory needs more than the limit";
#endif
	if (!std::string(TOOLS_EMULATOR).empty())
		GTEST_SKIP() << "the limit would bind the emulator, not the tool";
	// On one thread or on far more than the machine has cores: what a
	// thread costs is too little to change the outcome.
	const struct {
		const char *limit;
		std::vector<std::string> more;
		std::string first;
	} table[] = {
	    {"120000", {"--jobs", "1"}, "DUP\nMUL\nNUM 2\nADD\nEND\n\n"},
	    {"120000", {"--jobs", "64"}, "DUP\nMUL\nNUM 2\nADD\nEND\n\n"},
	    {"120000", {}, "DUP\nMUL\nNUM 2\nADD\nEND\n\n"},
	    {"30000", {"--constants", "-500..500", "--jobs", "1"}, "DUP\nMUL\nNUM 2\nADD\nEND\n\n"},
	    {"30000",
	     {"--constants", "-500..500", "--jobs", "64"},
	     "DUP\nMUL\nNUM 2\nADD\nEND\n\n"},
	};
	for (const auto &c : table) {
		Launch launch;
		launch.native = true;
		launch.args = {
		    "-c",           std::string("ulimit -v ") + c.limit + " && exec \"$0\" \"$@\"",
		    program,        "--shortest",
		    "--max-states", "1000000",
		    "--max-length", "12"};
		launch.args.insert(launch.args.end(), c.more.begin(), c.more.end());
		launch.input = "3  1 3  2 6  3 11\n5  0 7  1 3  2 19  3 4  4 11\n0\n";
		Outcome got = run("sh", launch);
		EXPECT_EQ(got.status, 1) << c.limit;
		EXPECT_EQ(got.out, c.first) << c.limit;
		EXPECT_EQ(got.err, "program: out of memory\n") << c.limit;
	}
}

// The hard case searched by `command`, stopped for more than a second
// once under way (after `after_us`), so that its progress shows on any
// machine, however fast.
Outcome
stopped_a_second(const std::string &command, const Launch &launch, useconds_t after_us)
{
	Child child = spawn(command, launch);
	Outcome got;
	if (!send(child, "5  0 7  1 3  2 19  3 4  4 11\n0\n"))
		ADD_FAILURE() << "the hard case could not be sent";
	close_fd(child.in);
	usleep(after_us);
	kill(child.pid, SIGSTOP);
	usleep(1100000);
	kill(child.pid, SIGCONT);
	finish(child, got);
	return got;
}

// On a terminal, a search shows how far it is after a second, on a line
// that it writes over; a message clears that line first and starts its own.
TEST(Shortest, MessageAfterProgressStartsItsOwnLine)
{
#ifdef __SANITIZE_ADDRESS__
	GTEST_SKIP() << "AddressSanitizer's shadow memory needs more than the limit";
#endif
	if (!std::string(TOOLS_EMULATOR).empty())
		GTEST_SKIP() << "the limit would bind the emulator, not the tool";
	if (!terminal_available())
		GTEST_SKIP() << "no pseudo-terminal can be opened here";
	Launch launch;
	launch.native = true;
	launch.stderr_terminal = true;
	// A search that runs out of memory after some seconds here.
	launch.args = {"-c",           "ulimit -v 200000 && exec \"$0\" \"$@\"",
	               program,        "--shortest",
	               "--max-states", "2000000",
	               "--max-length", "12",
	               "--jobs",       "1"};
	Outcome got = stopped_a_second("sh", launch, 200000);
	EXPECT_EQ(got.status, 1);
	const std::string message = "program: out of memory\n";
	ASSERT_GE(got.err.size(), message.size()) << got.err;
	EXPECT_EQ(got.err.substr(got.err.size() - message.size()), message);
	std::string before = got.err.substr(0, got.err.size() - message.size());
	size_t shown = before.rfind("\rprogram: case 1: searching length ");
	ASSERT_NE(shown, std::string::npos) << before;
	std::string last = before.substr(shown + 1);
	size_t length = last.find('\r');
	ASSERT_NE(length, std::string::npos) << "the progress line is not cleared: " << last;
	EXPECT_EQ(last.substr(length), "\r" + std::string(length, ' ') + "\r");
}

// The progress line says the length of the most searched and the states
// of the budget at which this length stops, counted as the report counts
// them: a search that the budget stops, stops there.
TEST(Shortest, ProgressSaysWhereTheLengthStops)
{
	if (!terminal_available())
		GTEST_SKIP() << "no pseudo-terminal can be opened here";
	Launch launch;
	launch.stderr_terminal = true;
	launch.args = {"--shortest", "--report", "--max-length", "10"};
	Outcome got = stopped_a_second(program, launch, 50000);
	ASSERT_EQ(got.status, 0) << got.err;
	std::regex shown(
	    "\rprogram: case 1: searching length (\\d+) of 10, (\\d+) of (\\d+) states");
	unsigned long long last_stop = 0;
	int lines = 0;
	for (std::sregex_iterator at(got.err.begin(), got.err.end(), shown), end; at != end; ++at) {
		unsigned long long states = std::stoull((*at)[2]), stop = std::stoull((*at)[3]);
		EXPECT_LE(std::stoi((*at)[1]), 10);
		EXPECT_LE(states, stop) << at->str();
		last_stop = stop;
		lines++;
	}
	ASSERT_GT(lines, 0) << got.err;
	std::smatch report;
	ASSERT_TRUE(std::regex_search(
	    got.err, report, std::regex("none of \\d+ or fewer \\((\\d+) states\\); none of")))
	    << got.err;
	EXPECT_EQ(std::stoull(report[1]), last_stop) << got.err;
}

// program, copied where a user without rights can run it (the temporary
// folder must be one that user can reach), for the running test.
std::string
program_for_anyone()
{
	std::string dir = testing::TempDir() + "program-XXXXXX";
	if (!mkdtemp(dir.data()) || chmod(dir.c_str(), 0755) != 0)
		abort();
	remove_when_done(dir);
	std::string copy = dir + "/program";
	std::string command = "cp '" + program + "' '" + copy + "' && chmod 755 '" + copy + "'";
	if (system(command.c_str()) != 0)
		abort();
	remove_when_done(copy);
	return copy;
}

// Runs program --shortest with its arguments after bash's commands `limits`;
// as root, as a user without rights, whom every limit binds.
Outcome
shortest_under(const std::string &limits, const std::vector<std::string> &args,
               const std::string &input)
{
	Launch launch;
	launch.native = true;
	launch.input = input;
	std::string tool = program;
	if (geteuid() == 0) {
		tool = program_for_anyone();
		launch.args = {"--reuid=65534", "--regid=65534", "--clear-groups", "bash"};
	}
	std::vector<std::string> shell = {"-c", limits + " && exec \"$0\" \"$@\"", tool};
	launch.args.insert(launch.args.end(), shell.begin(), shell.end());
	launch.args.insert(launch.args.end(), args.begin(), args.end());
	return run(geteuid() == 0 ? "setpriv" : "bash", launch);
}

// A thread that cannot be started is no failure: the slices it would have
// taken run on the threads there are, and the programs are the same.
// Each limit is one that 64 threads at the process's own stack size, or
// with an arena of the heap each, would break.
TEST(Shortest, SearchesOnWhateverThreadsItCanStart)
{
	if (!std::string(TOOLS_EMULATOR).empty())
		GTEST_SKIP() << "the limit would bind the emulator, not the tool";
	const std::string input = "3  1 3  2 6  3 11\n5  0 7  1 3  2 19  3 4  4 11\n0\n";
	const std::vector<std::string> search = {"--shortest", "--report", "--max-states", "20000"};
	std::vector<std::string> alone = search;
	alone.insert(alone.end(), {"--jobs", "1"});
	Outcome one = shortest(alone, input);
	ASSERT_EQ(one.status, 0) << one.err;
	const char *limits[] = {
	    // LeakSanitizer's check at the end needs a process of its own.
	    "export ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" && ulimit -u 1",
	    "ulimit -s 30000000",
#ifndef __SANITIZE_ADDRESS__
	    "ulimit -v 400000",
#endif
	};
	for (const char *limit : limits) {
		std::vector<std::string> many = search;
		many.insert(many.end(), {"--jobs", "64"});
		Outcome got = shortest_under(limit, many, input);
		EXPECT_EQ(got.status, 0) << limit << ": " << got.err;
		EXPECT_EQ(got.out, one.out) << limit;
		EXPECT_EQ(got.err, one.err) << limit;
	}
}

// A worker costs little, and its tables are had before it starts: under a
// limit on memory that one thread's search fits well within, 24 and 64
// threads write the same bytes (each once took some 4 MiB).
TEST(Shortest, WritesTheSameUnderAMemoryLimitWithAnyJobs)
{
#ifdef __SANITIZE_ADDRESS__
	GTEST_SKIP() << "AddressSanitizer's shadow memory needs more than the limit";
#endif
	if (!std::string(TOOLS_EMULATOR).empty())
		GTEST_SKIP() << "the limit would bind the emulator, not the tool";
	const std::string input = "5 0 7 1 3 2 19 3 4 4 11\n3 1 3 2 6 3 11\n"
	                          "5 46340 720720 -2 1073741824 65536 735134400 2147483647 "
	                          "-2095133040 -720720 -735134400\n0\n";
	Outcome alone;
	for (const char *jobs : {"1", "24", "64"}) {
		Outcome got =
		    shortest_under("ulimit -v 300000", {"--shortest", "--jobs", jobs}, input);
		EXPECT_EQ(got.status, 0) << jobs << ": " << got.err;
		EXPECT_EQ(got.err, "") << jobs;
		if (std::string(jobs) == "1")
			alone = got;
		EXPECT_EQ(got.out, alone.out) << jobs;
	}
	int programs = 0;
	for (size_t at = 0; (at = alone.out.find("END\n", at)) != std::string::npos; at++)
		programs++;
	EXPECT_EQ(programs, 3) << alone.out;
}

// The search runs on a stack the tool sizes, not the process's: under a
// limit of a few kilobytes it writes what it writes with the default one;
// where no thread can be started either, it says so and fails.
TEST(Shortest, SearchesUnderASmallStackLimit)
{
	if (!std::string(TOOLS_EMULATOR).empty())
		GTEST_SKIP() << "the limit would bind the emulator, not the tool";
	const std::string input = "5 0 7 1 3 2 19 3 4 4 11\n3 1 3 2 6 3 11\n0\n";
	const std::vector<std::string> args = {"--shortest", "--report", "--jobs", "1"};
	Outcome normal = shortest(args, input);
	ASSERT_EQ(normal.status, 0) << normal.err;
#ifdef __SANITIZE_ADDRESS__
	// The sanitizers' runtime takes some of the process's own stack before
	// the tool runs: at 16 KB a third of runs die before main does.
	const std::string smallest = "32";
#else
	const std::string smallest = "16";
#endif
	for (const std::string &limit :
	     {"ulimit -s " + smallest, std::string("ulimit -s 32"), std::string("ulimit -s 48")}) {
		Outcome got = shortest_under(limit, args, input);
		EXPECT_EQ(got.status, 0) << limit << ": " << got.err;
		EXPECT_EQ(got.out, normal.out) << limit;
		EXPECT_EQ(got.err, normal.err) << limit;
	}
	Outcome neither = shortest_under(
	    "export ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" && ulimit -u 1 && ulimit -s " +
	        smallest,
	    args, input);
	EXPECT_EQ(neither.out, "");
	EXPECT_EQ(neither.err,
	          "program: the stack is too small for the search (see ulimit -s), and "
	          "no thread with a stack of its own could be started\n");
	EXPECT_EQ(neither.status, 1);
}

// The most threads a process has at once, seen in /proc until it ends or
// `ms` have passed; then it is stopped.
int
most_threads_seen(const std::string &command, const std::vector<std::string> &args,
                  const std::string &input, int ms)
{
	Launch launch;
	launch.args = args;
	Child child = spawn(command, launch);
	send(child, input);
	close_fd(child.in);
	std::string task = "/proc/" + std::to_string(child.pid) + "/task";
	int most = 0;
	auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
	while (std::chrono::steady_clock::now() < until) {
		DIR *dir = opendir(task.c_str());
		if (!dir)
			break;
		int threads = 0;
		while (dirent *entry = readdir(dir))
			threads += entry->d_name[0] != '.';
		closedir(dir);
		most = std::max(most, threads);
		usleep(500);
	}
	kill(child.pid, SIGKILL);
	Outcome ignored;
	finish(child, ignored);
	return most;
}

// By default a search runs on as many threads as the CPUs it may use, not
// as the machine has: on one CPU, on the main thread alone.
TEST(Shortest, RunsOnTheCpusItMayUse)
{
	if (!std::string(TOOLS_EMULATOR).empty())
		GTEST_SKIP() << "an emulator has threads of its own";
	cpu_set_t allowed;
	ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
	int cpu = 0;
	while (!CPU_ISSET(cpu, &allowed))
		cpu++;
	// The search over every constant, on the main thread, leaves this case
	// at 5 in milliseconds; the list's search, on the threads, then runs long.
	const std::string hard = "5  7 5  3 12  4 11  6 5  1 15\n0\n";
	const std::vector<std::string> search = {"--shortest", "--max-states", "100000000",
	                                         "--max-length", "12"};
	std::vector<std::string> alone = search, four = search,
	                         pinned = {"-c", std::to_string(cpu), program};
	alone.insert(alone.end(), {"--jobs", "1"});
	four.insert(four.end(), {"--jobs", "4"});
	pinned.insert(pinned.end(), search.begin(), search.end());
	int main_alone = most_threads_seen(program, alone, hard, 1500);
	// That four threads are seen shows that threads are seen at all.
	EXPECT_GT(most_threads_seen(program, four, hard, 1500), main_alone);
	EXPECT_EQ(most_threads_seen("taskset", pinned, hard, 1500), main_alone);
}

// Where every output is -c, c a constant and neither 0 nor -c one, the
// shortest program first takes x away: DUP SUB, never POP then DUP on the
// empty stack, which would stop the machine.
TEST(Shortest, NeverDuplicatesOnAnEmptyStack)
{
	const struct {
		long long constant;
		std::vector<Point> points;
	} table[] = {{7, {{6, -7}}},
	             {4, {{3, -4}}},
	             {3, {{1, -3}, {2, -3}}},
	             {9, {{0, -9}, {5, -9}, {-4, -9}}}};
	for (const auto &c : table) {
		std::string input = case_text(c.points) + "0\n";
		Outcome got =
		    shortest({"--shortest", "--constants", std::to_string(c.constant)}, input);
		ASSERT_EQ(got.status, 0) << got.err;
		Shortest plain = enumerate(c.points, 4, {c.constant});
		EXPECT_EQ(static_cast<int>(instructions_of(got.out).size()), plain.length)
		    << got.out;
		expect_checked(input, got.out);
	}
}

// --constants replaces the default set// --constants replaces the default set: without 2, x + 2
// takes longer.
TEST(Shortest, ConstantsAreTheOnesGiven)
{
	std::string input = "3  1 3  2 4  5 7  0\n";
	EXPECT_EQ(shortest({"--shortest"}, input).out, "NUM 2\nADD\nEND\n\n");
	Outcome got = shortest({"--shortest", "--constants", "0..1,100"}, input);
	std::vector<std::string> found = instructions_of(got.out);
	EXPECT_EQ(found.size(), 4u) << got.out;
	expect_checked(input, got.out);
}

} // namespace

// Each program is handed to standard output once its case is decided and
// before its report line: a run stopped by a signal while it searches keeps
// every program it reported, whole, though its input was all there at once.
TEST(Shortest, KeepsTheProgramsReportedWhenASignalStopsIt)
{
	const std::string quick = "1 7 9\n2  1 2  3 4\n";
	const std::string slow = "5 0 7 1 3 2 19 3 4 4 11\n0\n";
	Outcome alone = shortest({"--shortest"}, quick + "0\n");
	ASSERT_EQ(alone.status, 0);
	for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
		// A signal ignored here would be ignored by the tool as well.
		signal(sig, SIG_DFL);
		Launch launch;
		launch.args = {"--shortest", "--report", "--max-states", "100000000"};
		Child child = spawn(program, launch);
		ASSERT_TRUE(send(child, quick + slow));
		close_fd(child.in);
		std::string err;
		while (std::count(err.begin(), err.end(), '\n') < 2 && child.err >= 0) {
			pollfd fd = {child.err, POLLIN, 0};
			if (poll(&fd, 1, ms_left(child)) <= 0)
				break;
			drain(child.err, err);
		}
		kill(child.pid, sig);
		Outcome rest;
		finish(child, rest);
		EXPECT_EQ(rest.out, alone.out) << strsignal(sig);
		EXPECT_EQ(rest.status, 128 + sig);
		EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
	}
}

// A closed standard output is found at the first program, not after every
// search has run.
TEST(Shortest, FindsAClosedOutputAtTheFirstProgram)
{
	Launch launch;
	launch.args = {"--shortest", "--report"};
	launch.input = "1 7 9\n5 0 7 1 3 2 19 3 4 4 11\n0\n";
	launch.stdout_closed = true;
	Outcome got = run(program, launch);
	EXPECT_EQ(got.err, "program: write error: Broken pipe\n");
	EXPECT_EQ(got.status, 1);
}

// A made program is exact on stackrun's machine of any width; where it needs
// more than 64 bits, past the machine the claims are over, its report line
// says how many, as stackrun --check finds them.
TEST(Shortest, SaysHowWideAMachineAMadeProgramNeeds)
{
#ifdef STACKRUN_PATH
	const char *table[] = {
	    "3 545183705 1845305817 26253510 -1846517171 -1523697270 -1745658690",
	    "4 -2147483648 2147483647 2147483647 -2147483648 0 1 1 0",
	    "4 -3 1000000007 5 -999999999 100 77 -100 2147483647",
	    "5 0 7 1 3 2 19 3 4 4 11",
	};
	bool wide_seen = false, narrow_seen = false;
	for (const char *c : table) {
		std::string cases = std::string(c) + "\n";
		Outcome made = shortest({"--shortest", "--report"}, cases);
		ASSERT_EQ(made.status, 0) << made.err;
		Launch launch;
		launch.args = {"--check", temp_file(cases)};
		launch.input = made.out;
		Outcome checked = run(STACKRUN_PATH, launch);
		int bits = 0;
		ASSERT_EQ(sscanf(checked.out.c_str(), "case 1: OK, %d bits", &bits), 1)
		    << checked.out;
		std::string said =
		    bits > 64 ? ", made, " + std::to_string(bits) + " bits;" : ", made;";
		EXPECT_NE(made.err.find(said), std::string::npos) << c << "\n" << made.err;
		(bits > 64 ? wide_seen : narrow_seen) = true;
	}
	EXPECT_TRUE(wide_seen && narrow_seen);
#endif
}
