// Fuzzes program against a model: the numbers read as "%d" reads them, the
// programs written with printf, the documented messages and exit status,
// and the offset left on a file.  With the target's bit set, program runs
// with --shortest, --report and a small search: each program it writes is
// run on a model machine of exact integers at every input of its case, and
// each report's claim is held against a plain enumeration of programs of
// up to two instructions over small constants and the case's values; and
// a program read from the same bytes, its constants anywhere in 64 bits,
// is given to the solver of the search over every constant, which must
// not refute it.
#include "../tests/plain_programs.hpp"
#include "gmp_blocks.hpp"
#include "harness.hpp"
#include "model_reader.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gmp.h>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../generator/operate.hpp"
#include "../generator/program.hpp"
#include "../generator/solver/solver.hpp"
#include "../generator/solving.hpp"
#include "../lib/input.hpp"
#include "../lib/output.hpp"

namespace
{

std::string
printed(const char *format, ...)
{
	char line[64];
	va_list ap;
	va_start(ap, format);
	vsnprintf(line, sizeof line, format, ap);
	va_end(ap);
	return line;
}

// The program for one case, instruction by instruction as documented.
std::string
program_for(const model::Case &c)
{
	if (c.n < 0)
		return "POP\nEND\n\n";
	if (c.n == 1)
		return printed("POP\nNUM %d\nEND\n\n", c.r[0]);
	std::string text;
	for (int j = 0; j < c.n; j++) {
		for (int copy = 0; copy < c.n - 1; copy++)
			text += "DUP\n";
		int factors = 0;
		for (int m = 0; m < c.n; m++) {
			if (m == j)
				continue;
			text += printed("NUM %d\nSUB\n", c.v[m]);
			if (factors > 0)
				text += "MUL\n";
			if (++factors < c.n - 1)
				text += "SWP\n";
		}
		text += printed("NUM %d\nMUL\nNUM 1\n", c.r[j]);
		for (int m = 0; m < c.n; m++)
			if (m != j)
				text += printed("NUM %d\nNUM %d\nSUB\nMUL\n", c.v[j], c.v[m]);
		text += "DIV\nSWP\n";
	}
	text += "POP\n";
	for (int i = 1; i < c.n; i++)
		text += "ADD\n";
	return text + "END\n\n";
}

// Runs a program's text at x on an exact machine, as stackrun does; false
// where a run fails.  The value on top at END is the result.
bool
runs_to(const std::string &text, long x, long want)
{
	// GMP's integers move with the vector as they are: a struct and a pointer.
	std::vector<__mpz_struct> stack(1);
	mpz_init_set_si(&stack[0], x);
	std::istringstream lines(text);
	bool ok = true;
	for (std::string line; ok && std::getline(lines, line) && line != "END";) {
		size_t depth = stack.size();
		if (line.rfind("NUM ", 0) == 0) {
			stack.emplace_back();
			mpz_init(&stack.back());
			ok = mpz_set_str(&stack.back(), line.c_str() + 4, 10) == 0;
		} else if (line == "POP" || line == "DUP") {
			ok = depth >= 1;
			if (ok && line == "POP") {
				mpz_clear(&stack.back());
				stack.pop_back();
			} else if (ok) {
				stack.emplace_back();
				mpz_init_set(&stack.back(), &stack[depth - 1]);
			}
		} else {
			ok = depth >= 2 && (line != "DIV" || mpz_sgn(&stack[depth - 1]) != 0);
			if (!ok)
				break;
			mpz_ptr left = &stack[depth - 2], right = &stack[depth - 1];
			if (line == "SWP")
				mpz_swap(left, right);
			else if (line == "ADD")
				mpz_add(left, left, right);
			else if (line == "SUB")
				mpz_sub(left, left, right);
			else if (line == "MUL")
				mpz_mul(left, left, right);
			else if (line == "DIV")
				mpz_tdiv_q(left, left, right);
			else
				ok = false;
			if (ok && line != "SWP") {
				mpz_clear(&stack.back());
				stack.pop_back();
			}
		}
	}
	ok = ok && !stack.empty() && mpz_cmp_si(&stack.back(), want) == 0;
	for (__mpz_struct &value : stack)
		mpz_clear(&value);
	return ok;
}

// The input of a case that is given an output other than its first, or
// nothing: such a case has no program.
std::optional<int>
given_two_outputs(const model::Case &c)
{
	for (int i = 0; i < c.n; i++)
		for (int first = 0; first < i; first++)
			if (c.v[first] == c.v[i]) {
				if (c.r[first] != c.r[i])
					return c.v[i];
				break;
			}
	return std::nullopt;
}

// No program of up to `most` instructions (two at most here) over -8 ... 8
// and the case's values gives the case's outputs.
bool
none_within(const model::Case &c, int most)
{
	std::vector<plain::Point> points;
	std::vector<long long> constants;
	for (long long k = -8; k <= 8; k++)
		constants.push_back(k);
	for (int i = 0; i < c.n; i++) {
		points.push_back({c.v[i], c.r[i]});
		constants.push_back(c.v[i]);
		constants.push_back(c.r[i]);
	}
	return plain::enumerate_in_order(points, std::min(most, 2),
	                                 plain::in_magnitude_order(constants))
	           .length < 0;
}

// The report's line for a case: its length, and what it says no program
// with any constants has ("shortest": none shorter).
void
check_claim(const std::string &line, long long case_no, int lines, const model::Case &c)
{
	std::string head = printed("program: case %lld: ", case_no);
	fuzz::expect(line.compare(0, head.size(), head) == 0, "a report line for the case", line,
	             head);
	if (c.n < 0) {
		fuzz::expect(line == head + "1 instruction, made for a negative count",
		             "the report of a negative count", line);
		return;
	}
	int length = atoi(line.c_str() + head.size());
	fuzz::expect(length == lines, "the report's length", line);
	size_t none = line.find("; none of ");
	int none_of = line.find(", shortest (") != std::string::npos ? length - 1
	              : none != std::string::npos ? atoi(line.c_str() + none + 10)
	                                          : -2;
	fuzz::expect(none_of >= -1, "a claim in the report", line);
	if (none_of >= 0)
		fuzz::expect(none_within(c, none_of), "no program within the claim", line);
}

// The shortest programs, case by case: each gives its outputs, and is as
// short as the search's bound or the construction's; a case that gives an
// input two outputs gets the interpolation program and a message, every
// other case a report line whose claim holds.
void
check_shortest(const model::Cases &cases, int status)
{
	std::istringstream reports(fuzz::err);
	bool two_outputs = false;
	size_t at = 0;
	long long case_no = 1;
	for (const model::Case &c : cases.cases) {
		size_t end = fuzz::out.find("END\n\n", at);
		fuzz::expect(end != std::string::npos, "a program for each case", fuzz::out);
		std::string text = fuzz::out.substr(at, end + 5 - at);
		at = end + 5;
		std::string line;
		std::getline(reports, line);
		std::optional<int> twice = given_two_outputs(c);
		int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 2;
		if (c.n < 0 || twice) {
			fuzz::expect(text == program_for(c), "the program of a case without one",
			             text, program_for(c));
		} else {
			fuzz::expect(lines <= std::max(3, 4 * c.n - 2), "a short program", text);
			for (int i = 0; i < c.n; i++)
				fuzz::expect(runs_to(text, c.v[i], c.r[i]),
				             "a program that gives the outputs", text,
				             printed("x=%d gives %d", c.v[i], c.r[i]));
		}
		if (twice) {
			std::string message =
			    printed("program: case %lld: no program gives ", case_no) +
			    printed("these outputs (input %d has two)", *twice);
			fuzz::expect(line == message, "the message", line, message);
			two_outputs = true;
		} else {
			check_claim(line, case_no, lines, c);
		}
		case_no++;
	}
	fuzz::expect(at == fuzz::out.size(), "no more than a program a case", fuzz::out);
	if (cases.error.empty()) {
		std::string rest((std::istreambuf_iterator<char>(reports)), {});
		fuzz::expect(rest.empty() && status == (two_outputs ? 1 : 0), "the messages",
		             fuzz::err);
	}
}

// The solver never refutes a shape that some constants fill: a program
// read from the input's bytes, its NUMs small or anywhere in 64 bits, is
// run on the plain machine at a few inputs, made into the solver's nodes
// as its instructions make them, every NUM a symbol, and the solver is
// asked whether some constants give those outputs.
void
check_solver(const uint8_t *data, size_t size)
{
	size_t at = 0;
	auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
	int length = 1 + next() % 8, points = 2 + next() % (SEARCH_POINTS - 1);
	std::vector<int> codes;
	std::vector<long long> constants;
	for (int k = 0; k < length; k++) {
		int code = next() % 11;
		if (code < plain::NUM) {
			codes.push_back(code);
			continue;
		}
		uint64_t bits = next();
		if (next() & 1)
			for (int b = 0; b < 7; b++)
				bits = bits << 8 | next();
		else
			bits =
			    static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(bits)));
		codes.push_back(plain::NUM + static_cast<int>(constants.size()));
		constants.push_back(static_cast<long long>(bits));
	}
	int64_t inputs[SEARCH_POINTS], outputs[SEARCH_POINTS];
	for (int i = 0; i < points; i++) {
		int low = next(), high = next();
		inputs[i] = static_cast<int16_t>(low | high << 8);
		long long y;
		if (std::count(inputs, inputs + i, inputs[i]) ||
		    !plain::run_plain(codes, constants, inputs[i], &y))
			return;
		outputs[i] = y;
	}
	uint8_t op[MAX_SEARCH_LENGTH];
	for (size_t k = 0; k < codes.size(); k++)
		op[k] = static_cast<uint8_t>(codes[k] < plain::NUM ? codes[k] : int{I_NUM});
	node nodes[NODES_MAX] = {};
	int top = shape_of_program(op, length, inputs, points, nodes);
	if (top < 0 || nodes[top].symbols == 0)
		return;
	static solver_work *work = new_solver_work();
	shape_problem problem = question(work, nodes, top, points, outputs, 20000);
	std::string text;
	for (const std::string &line : plain::text_of(codes, constants))
		text += line + "\n";
	fuzz::expect(decide_shape(&problem) != REFUTED, "no refutation of constants that exist",
	             text);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::Setup setup = fuzz::set_up(data, size);
	fuzz::in.bytes.assign(reinterpret_cast<const char *>(setup.rest), setup.rest_size);
	if (setup.target_bit) {
		// Four instructions: one layer made and three checked.  One thread:
		// starting threads would cost more than so small a search.
		int status = fuzz::run(TT, {"program", "--shortest", "--report", "--max-length",
		                            "4", "--max-states", "2000", "--jobs", "1"});
		check_shortest(model::read_cases(fuzz::in.bytes), status);
		check_solver(setup.rest, setup.rest_size);
		return 0;
	}
	int status = fuzz::run(TT, {"program"});

	model::Cases cases = model::read_cases(fuzz::in.bytes);
	std::string want;
	for (const model::Case &c : cases.cases)
		want += program_for(c);
	fuzz::expect(fuzz::out == want, "the programs", fuzz::out, want);
	if (!cases.error.empty()) {
		std::string message = "program: " + cases.error + "\n";
		fuzz::expect(status == 1 && fuzz::err == message, "the message", fuzz::err,
		             message);
		return 0;
	}
	fuzz::expect(status == 0 && fuzz::err.empty(), "a clean run", fuzz::err);
	if (fuzz::in.seekable) {
		size_t offset = cases.ended_at_end ? fuzz::in.bytes.size() : cases.used;
		fuzz::expect(fuzz::in.at == offset, "the offset left", std::to_string(fuzz::in.at),
		             std::to_string(offset));
	}
	return 0;
}
