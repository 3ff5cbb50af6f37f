// The solver's answers as SMT-LIB questions for an outside prover: random
// programs of 4 to 7 instructions over random cases, each decided, a
// fixed-seed sample of the refuted and of the found written to standard
// output for tests/check_proofs.py to put to z3.  A refuted shape asks
// for constants that give every output, which must not exist (unsat);
// a found one asks the same, which must (sat), and carries its program.
//
// Values are 64-bit bit-vectors computed in 128 bits, each asserted to fit
// in 64, a divisor asserted not 0, division truncating toward 0 as bvsdiv
// does: the least value divided by -1 leaves 64 bits and so is excluded.
#include "../generator/search_types.hpp"
#include "../generator/solver/solver.hpp"
#include "../generator/solving.hpp"
#include "plain_programs.hpp"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{

const char *const op_names[] = {"POP", "DUP", "SWP", "ADD", "SUB", "MUL", "DIV", "NUM"};
const char *const smt_ops[] = {"", "", "", "bvadd", "bvsub", "bvmul", "bvsdiv"};

std::string
literal(int64_t v)
{
	uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
	std::string bits = std::string("(_ bv") + std::to_string(m) + " 128)";
	return v < 0 ? "(bvneg " + bits + ")" : bits;
}

void
mark(const node *nodes, int n, std::vector<bool> *needed)
{
	if ((*needed)[n])
		return;
	(*needed)[n] = true;
	if (nodes[n].kind == N_OP) {
		mark(nodes, nodes[n].left, needed);
		mark(nodes, nodes[n].right, needed);
	}
}

// v<n>_<i>: node n's value at input i, 128 bits.
std::string
value_name(int n, int i)
{
	std::string name = "v";
	name += std::to_string(n);
	name += '_';
	name += std::to_string(i);
	return name;
}

std::string
query(const node *nodes, int top, const int64_t *y, int points)
{
	std::vector<bool> needed(NODES_MAX);
	mark(nodes, top, &needed);
	std::string q = "(set-logic QF_BV)\n";
	for (int n = 0; n <= top; n++)
		if (needed[n] && nodes[n].kind == N_SYMBOL)
			q += "(declare-const k" + std::to_string(nodes[n].symbol) +
			     " (_ BitVec 64))\n";
	const std::string low = literal(INT64_MIN), high = literal(INT64_MAX);
	for (int i = 0; i < points; i++)
		for (int n = 0; n <= top; n++) {
			if (!needed[n])
				continue;
			const node &d = nodes[n];
			std::string name = value_name(n, i), left, right, value;
			if (d.kind == N_OP) {
				left = value_name(d.left, i);
				right = value_name(d.right, i);
			}
			if (d.kind == N_KNOWN) {
				value = literal(d.value[i]);
			} else if (d.kind == N_SYMBOL) {
				value = "((_ sign_extend 64) k" + std::to_string(d.symbol) + ")";
			} else if (d.op == S_DIV) {
				/* Operands that fit in 64 bits divide there as in 128, bar the
				 * least by -1. */
				value = "((_ sign_extend 64) (bvsdiv ((_ extract 63 0) " + left +
				        ") ((_ extract 63 0) " + right + ")))";
			} else {
				value = "(";
				value += smt_ops[d.op];
				value += " " + left + " " + right + ")";
			}
			q += "(define-fun " + name + " () (_ BitVec 128) " + value + ")\n";
			if (d.kind != N_OP)
				continue;
			q += "(assert (and (bvsle " + low + " " + name + ") (bvsle " + name + " " +
			     high + ")))\n";
			if (d.op == S_DIV)
				q += "(assert (not (= " + right + " " + literal(0) +
				     ")))\n(assert (not (and (= " + left + " " + low +
				     ") (= " + right + " " + literal(-1) + "))))\n";
		}
	for (int i = 0; i < points; i++)
		q += "(assert (= " + value_name(top, i) + " " + literal(y[i]) + "))\n";
	q += "(check-sat)\n";
	return q;
}

// Whether some instruction multiplies or divides two values that both hold symbols.
bool
two_sided(const node *nodes, int top)
{
	std::vector<bool> needed(NODES_MAX);
	mark(nodes, top, &needed);
	for (int n = 0; n <= top; n++)
		if (needed[n] && nodes[n].kind == N_OP &&
		    (nodes[n].op == S_MUL || nodes[n].op == S_DIV) &&
		    nodes[nodes[n].left].symbols && nodes[nodes[n].right].symbols)
			return true;
	return false;
}

long long
random_constant(std::mt19937_64 &rng)
{
	if (rng() % 2)
		return static_cast<long long>(rng() % 41) - 20;
	int bits = static_cast<int>(rng() % 64);
	uint64_t m = bits == 0 ? 0 : (rng() >> (64 - bits)) | uint64_t{1} << (bits - 1);
	return rng() % 2 ? static_cast<long long>(m) : -static_cast<long long>(m);
}

} // namespace

int
main(int argc, char **argv)
{
	// The sample's sizes: refuted at each length, refuted through a product
	// or quotient of two sides, refuted through each exact step, found.
	int per_length = argc > 1 ? atoi(argv[1]) : 300, per_step = argc > 2 ? atoi(argv[2]) : 50,
	    found_wanted = argc > 3 ? atoi(argv[3]) : 200;
	std::mt19937_64 rng(20270104);
	int refuted_at[8] = {}, two = 0, found = 0;
	const uint32_t steps[] = {BY_POLYNOMIAL, BY_GROUP,       BY_DIVISORS,
	                          BY_BANDS,      BY_DIFFERENCES, BY_MONOTONE};
	const char *const step_names[] = {"polynomial", "group",       "divisors",
	                                  "bands",      "differences", "monotone"};
	const int step_count = sizeof steps / sizeof steps[0];
	int by_step[step_count] = {};
	solver_work *work = new_solver_work();
	for (long tries = 0; tries < 3000000; tries++) {
		bool wanted = found < found_wanted || two < per_length;
		for (int L = 4; L <= 7; L++)
			wanted = wanted || refuted_at[L] < per_length;
		for (int k = 0; k < step_count; k++)
			wanted = wanted || by_step[k] < per_step;
		if (!wanted)
			break;
		int length = 4 + static_cast<int>(rng() % 4);
		std::vector<int> codes;
		std::vector<long long> constants;
		uint8_t op[MAX_SEARCH_LENGTH];
		for (int k = 0; k < length; k++) {
			int code = rng() % 3 == 0 ? plain::NUM : static_cast<int>(rng() % 8);
			op[k] = static_cast<uint8_t>(code);
			if (code == plain::NUM) {
				codes.push_back(plain::NUM + static_cast<int>(constants.size()));
				constants.push_back(random_constant(rng));
			} else {
				codes.push_back(code);
			}
		}
		int points = 2 + static_cast<int>(rng() % (SEARCH_POINTS - 1));
		bool wide = rng() % 3 == 0, made = rng() % 3 == 0;
		int64_t x[SEARCH_POINTS], y[SEARCH_POINTS];
		bool runs = true;
		for (int i = 0; i < points && runs; i++) {
			long long v;
			do
				v = wide ? static_cast<long long>(rng() % (uint64_t{1} << 32)) -
				               (1ll << 31)
				         : static_cast<long long>(rng() % 21) - 5;
			while (std::count(x, x + i, v));
			x[i] = v;
			long long out =
			    wide ? static_cast<long long>(rng() % (uint64_t{1} << 32)) - (1ll << 31)
			         : static_cast<long long>(rng() % 41) - 10;
			if (made)
				runs = plain::run_plain(codes, constants, v, &out);
			y[i] = out;
		}
		if (!runs)
			continue;
		node nodes[NODES_MAX] = {};
		int top = shape_of_program(op, length, x, points, nodes);
		if (top < 0 || nodes[top].symbols == 0)
			continue;
		shape_problem p = question(work, nodes, top, points, y, 20000);
		verdict v = decide_shape(&p);
		std::string label;
		if (v == REFUTED) {
			bool take = refuted_at[length] < per_length;
			bool sides = two_sided(nodes, top);
			take = take || (sides && two < per_length);
			for (int k = 0; k < step_count; k++)
				take = take || ((p.emptied & steps[k]) && by_step[k] < per_step);
			if (!take)
				continue;
			refuted_at[length]++;
			two += sides;
			label = std::string("refuted length=") + std::to_string(length) +
			        (sides ? " two-sided" : "");
			for (int k = 0; k < step_count; k++)
				if (p.emptied & steps[k]) {
					by_step[k]++;
					label += std::string(" ") + step_names[k];
				}
		} else if (v == FOUND && found < found_wanted) {
			/* Kept where the whole program runs so, for stackrun to confirm. */
			std::vector<long long> run_with = constants;
			int num = 0;
			for (int k = 0; k < length; k++)
				if (op[k] == plain::NUM) {
					if (p.assigned[k])
						run_with[num] = p.constant[k];
					num++;
				}
			bool confirmed = true;
			for (int i = 0; i < points && confirmed; i++) {
				long long out;
				confirmed =
				    plain::run_plain(codes, run_with, x[i], &out) && out == y[i];
			}
			if (!confirmed)
				continue;
			found++;
			label = std::string("found length=") + std::to_string(length);
		} else {
			continue;
		}
		std::string program;
		int num = 0;
		for (int k = 0; k < length; k++) {
			program += op_names[op[k]];
			if (op[k] == plain::NUM) {
				long long c = p.assigned[k] ? p.constant[k] : constants[num];
				program += std::string(" ") + std::to_string(c);
				num++;
			}
			program += "|";
		}
		std::string points_text = std::to_string(points);
		for (int i = 0; i < points; i++)
			points_text += std::string(" ") + std::to_string(x[i]) + std::string(" ") +
			               std::to_string(y[i]);
		printf("; ==== %s\n; program %s\n; case %s\n%s", label.c_str(), program.c_str(),
		       points_text.c_str(), query(nodes, top, y, points).c_str());
	}
	fprintf(stderr, "proof_queries: refuted at 4..7: %d %d %d %d, two-sided %d, steps",
	        refuted_at[4], refuted_at[5], refuted_at[6], refuted_at[7], two);
	for (int k = 0; k < step_count; k++)
		fprintf(stderr, " %s %d", step_names[k], by_step[k]);
	fprintf(stderr, ", found %d\n", found);
	return 0;
}
