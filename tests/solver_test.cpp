// The solver of program --shortest, linked: random programs with
// constants drawn across 64 bits, run on the plain machine for their
// outputs, are never refuted, and what is found runs; a larger budget
// decides the same shapes the same way, and every case of the search
// proves as much or more with it.
#include "../generator/search_types.hpp"
#include "../generator/solver/solver.hpp"
#include "../generator/solving.hpp"
#include "plain_programs.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{

// A constant: small, or log-uniform over 64 bits, of either sign.
long long
random_constant(std::mt19937_64 &rng)
{
	if (rng() % 3 == 0)
		return static_cast<long long>(rng() % 21) - 10;
	int bits = static_cast<int>(rng() % 64);
	uint64_t magnitude = bits == 0 ? 0 : (rng() >> (64 - bits)) | uint64_t{1} << (bits - 1);
	long long v = static_cast<long long>(magnitude);
	return rng() % 2 ? v : -v;
}

struct shape_case {
	std::vector<int> codes;
	std::vector<long long> constants;
	int points;
	int64_t inputs[SEARCH_POINTS], outputs[SEARCH_POINTS];
};

// The case's program run at c->points distinct inputs drawn from the
// `spread` values around 0, into its inputs and outputs; false where it
// does not run at one.
bool
run_at_inputs(std::mt19937_64 &rng, shape_case *c, uint64_t spread)
{
	for (int i = 0; i < c->points; i++) {
		long long x;
		do
			x = static_cast<long long>(rng() % spread) -
			    static_cast<long long>(spread / 2);
		while (std::count(c->inputs, c->inputs + i, x));
		c->inputs[i] = x;
		long long y;
		if (!plain::run_plain(c->codes, c->constants, x, &y))
			return false;
		c->outputs[i] = y;
	}
	return true;
}

// A program of 2 to 8 instructions that runs at every input, or false.
bool
random_case(std::mt19937_64 &rng, shape_case *c)
{
	int length = 2 + static_cast<int>(rng() % 7);
	c->codes.clear();
	c->constants.clear();
	for (int k = 0; k < length; k++) {
		// NUM as often as the six others together, so that most shapes hold
		// constants; DIV as often as the other five, for the bands.
		int code = rng() % 2 ? plain::NUM : rng() % 2 ? 6 : static_cast<int>(rng() % 6);
		if (code == plain::NUM) {
			c->codes.push_back(plain::NUM + static_cast<int>(c->constants.size()));
			c->constants.push_back(random_constant(rng));
		} else {
			c->codes.push_back(code);
		}
	}
	c->points = 2 + static_cast<int>(rng() % (SEARCH_POINTS - 1));
	return run_at_inputs(rng, c, uint64_t{1} << 32);
}

// A program of one of the shapes whose quotients turn and bend as x
// rises (K / (x + b) + c and its kin), small constants, close inputs
// around the pole: where a sound narrowing by a node's direction or bend
// is likeliest to be tried and wrong ones to show.  False where it does
// not run at every input.
bool
quotient_case(std::mt19937_64 &rng, shape_case *c)
{
	const char *const shapes[][8] = {
	    {"NUM", "SWP", "NUM", "ADD", "DIV", "NUM", "ADD"},
	    {"NUM", "SWP", "NUM", "SUB", "DIV", "NUM", "SUB"},
	    {"NUM", "SUB", "DUP", "MUL", "NUM", "DIV"},
	    {"NUM", "SUB", "NUM", "DIV", "NUM", "DIV"},
	    {"NUM", "ADD", "NUM", "SWP", "DIV", "NUM", "MUL"},
	    {"DUP", "NUM", "ADD", "DIV", "NUM", "ADD"},
	    {"NUM", "SWP", "NUM", "ADD", "DIV", "NUM", "DIV"},
	};
	const char *const *shape = shapes[rng() % (sizeof shapes / sizeof shapes[0])];
	c->codes.clear();
	c->constants.clear();
	for (int k = 0; k < 8 && shape[k]; k++) {
		std::string name = shape[k];
		if (name == "NUM") {
			c->codes.push_back(plain::NUM + static_cast<int>(c->constants.size()));
			long long small = static_cast<long long>(rng() % 61) - 30;
			c->constants.push_back(rng() % 2 ? small
			                                 : random_constant(rng) % (1 << 20));
			continue;
		}
		int code = 0;
		while (name != plain::op_names[code])
			code++;
		c->codes.push_back(code);
	}
	c->points = 3 + static_cast<int>(rng() % (SEARCH_POINTS - 2));
	return run_at_inputs(rng, c, 41);
}

std::string
text_of(const shape_case &c)
{
	std::string text;
	for (const std::string &line : plain::text_of(c.codes, c.constants))
		text += line + " ";
	text += "at";
	for (int i = 0; i < c.points; i++)
		text += std::string(" (") + std::to_string(c.inputs[i]) + std::string(", ") +
		        std::to_string(c.outputs[i]) + ")";
	return text;
}

// The shape of the case's program, into nodes: its top, or -1 where it
// has none or its top holds no constant.
int
shape_of_case(const shape_case &c, node *nodes)
{
	uint8_t op[MAX_SEARCH_LENGTH];
	for (size_t k = 0; k < c.codes.size(); k++)
		op[k] = static_cast<uint8_t>(std::min(c.codes[k], plain::NUM));
	int top = shape_of_program(op, static_cast<int>(c.codes.size()), c.inputs, c.points, nodes);
	return top < 0 || nodes[top].symbols == 0 ? -1 : top;
}

struct decided {
	verdict v;
	uint64_t steps;
	bool assigned[MAX_SEARCH_LENGTH];
	int64_t constant[MAX_SEARCH_LENGTH];
};

decided
decide(const shape_case &c, const node *nodes, int top, uint64_t budget)
{
	static solver_work *work = new_solver_work();
	shape_problem p = question(work, nodes, top, c.points, c.outputs, budget);
	decided d = {};
	d.v = decide_shape(&p);
	d.steps = p.steps;
	std::copy(p.assigned, p.assigned + MAX_SEARCH_LENGTH, d.assigned);
	std::copy(p.constant, p.constant + MAX_SEARCH_LENGTH, d.constant);
	return d;
}

TEST(Solver, NeverRefutesConstantsThatExistAndFindsOnlyWhatRuns)
{
	std::mt19937_64 rng(20270104);
	const uint64_t budget = 4000;
	int tried = 0, found = 0, refuted_wrongly = 0;
	while (tried < 4000) {
		shape_case c;
		if (!random_case(rng, &c))
			continue;
		node nodes[NODES_MAX] = {};
		int top = shape_of_case(c, nodes);
		if (top < 0)
			continue;
		tried++;
		decided once = decide(c, nodes, top, budget);
		if (once.v == REFUTED && refuted_wrongly++ < 5)
			ADD_FAILURE() << "refuted, though these constants run: " << text_of(c);
		if (once.v == FOUND) {
			found++;
			// The constants found for the top, the program's own for the rest.
			std::vector<long long> constants = c.constants;
			int num = 0;
			for (size_t k = 0; k < c.codes.size(); k++)
				if (c.codes[k] >= plain::NUM) {
					if (once.assigned[k])
						constants[num] = once.constant[k];
					num++;
				}
			for (int i = 0; i < c.points; i++) {
				long long y;
				EXPECT_TRUE(plain::run_plain(c.codes, constants, c.inputs[i], &y) &&
				            y == c.outputs[i])
				    << "found constants that do not run: " << text_of(c);
			}
		}
		// Twice the budget decides what the budget decides, the same way.
		if (once.v != UNDECIDED) {
			decided twice = decide(c, nodes, top, 2 * budget);
			EXPECT_EQ(twice.v, once.v) << text_of(c);
			EXPECT_EQ(twice.steps, once.steps) << text_of(c);
			for (int k = 0; k < MAX_SEARCH_LENGTH && once.v == FOUND; k++)
				EXPECT_EQ(once.assigned[k] ? once.constant[k] : 0,
				          twice.assigned[k] ? twice.constant[k] : 0)
				    << text_of(c);
		}
	}
	EXPECT_EQ(refuted_wrongly, 0);
	// A harness that finds nothing tests nothing.
	EXPECT_GT(found, tried / 4);
}

// The shapes of quotient_case: never refuted where their constants run,
// and, being short, mostly found.
TEST(Solver, NeverRefutesAQuotientThatTurnsOrBends)
{
	std::mt19937_64 rng(20270105);
	int tried = 0, found = 0, refuted_wrongly = 0;
	while (tried < 1500) {
		shape_case c;
		if (!quotient_case(rng, &c))
			continue;
		node nodes[NODES_MAX] = {};
		int top = shape_of_case(c, nodes);
		if (top < 0)
			continue;
		tried++;
		verdict v = decide(c, nodes, top, 20000).v;
		if (v == REFUTED && refuted_wrongly++ < 5)
			ADD_FAILURE() << "refuted, though these constants run: " << text_of(c);
		found += v == FOUND;
	}
	EXPECT_EQ(refuted_wrongly, 0);
	EXPECT_GT(found, tried / 2);
}

// Bench's hard case and a few of its sets' cases, with a budget and twice
// it: proven at least as far, and the same program where one was found.
TEST(Solver, TwiceTheBudgetProvesAsMuchWithTheSamePrograms)
{
	struct bench_case {
		int points;
		int64_t x[SEARCH_POINTS], y[SEARCH_POINTS];
	} cases[] = {
	    {5, {0, 1, 2, 3, 4}, {7, 3, 19, 4, 11}},
	    {3, {1, 7, 4}, {16, 16, 20}},
	    {3, {8, 2, 3}, {2, 17, 8}},
	    {3, {2, 5, 7}, {500004, 200003, 142860}},
	    {3, {10, 4, 0}, {1909, 115, -1}},
	    {4, {0, 6, 2, 10}, {13, 19, 20, 16}},
	};
	for (const bench_case &c : cases)
		for (uint64_t budget : {20000u, 200000u}) {
			solving_outcome once =
			    solve_every_constant(c.x, c.y, c.points, 7, budget, 1, nullptr);
			solving_outcome twice =
			    solve_every_constant(c.x, c.y, c.points, 7, 2 * budget, 2, nullptr);
			EXPECT_GE(twice.proven, once.proven) << c.y[0] << " at budget " << budget;
			if (once.found) {
				ASSERT_TRUE(twice.found);
				EXPECT_EQ(twice.program.length, once.program.length);
				for (int k = 0; k < once.program.length; k++) {
					EXPECT_EQ(twice.program.op[k], once.program.op[k]);
					EXPECT_EQ(twice.program.constant[k],
					          once.program.constant[k]);
				}
			}
		}
}

} // namespace
