// Fuzzes stackrun against a model: program text accepted or refused as
// documented, with the documented messages, and every run's result, in
// both modes, against a plain interpreter over GMP integers that knows
// nothing of machine words.
//
// After the control byte of harness.hpp, one more byte picks the arguments:
// bits 0-2 the --bits value (or none), bits 3-5 the x's of a run, bit 6
// --quiet; bit 7 appends programs of more than 1 KiB to the text, so that
// the fuzzer's own lines meet the reader that takes whole lines straight
// from the buffer. With the control byte's bit 7, the rest is a cases file
// up to the first NUL and the programs after it, for --check; there bit 7
// of the second byte adds --trace.  In run mode, bit 6 is --trace with the
// first x alone.
#include "gmp_blocks.hpp"
#include "harness.hpp"
#include "model_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gmp.h>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>

#include "../lib/input.hpp"
#include "../lib/output.hpp"
#include "../machine/stackrun.hpp"

namespace
{

// The model.  A value is too wide for an N-bit machine when it lies
// outside -2^(N-1) .. 2^(N-1)-1; without --bits, past 4096 bits.
struct Machine {
	int limit = 4096;
	const char *limit_word = "toobig";
};

int
width(const mpz_t value)
{
	mpz_t spread;
	mpz_init(spread);
	if (mpz_sgn(value) < 0) {
		mpz_neg(spread, value);
		mpz_sub_ui(spread, spread, 1);
	} else {
		mpz_set(spread, value);
	}
	int bits = mpz_sgn(spread) == 0 ? 0 : static_cast<int>(mpz_sizeinbase(spread, 2));
	mpz_clear(spread);
	return bits + 1;
}

struct Instruction {
	std::string word;   // the mnemonic
	std::string number; // NUM's operand as written
	long long line;     // of the input
};

// A line of a trace, as documented: the input line right-aligned in six
// columns, two spaces, the instruction padded to fourteen, a space, the
// mark ('|' before the stack, '=' before the result, '!' before the word).
std::string
trace_line(const std::string &line, const std::string &instruction, char mark,
           const std::string &after)
{
	std::string head =
	    std::string(line.size() < 6 ? 6 - line.size() : 0, ' ') + line + "  " + instruction;
	if (instruction.size() < 14)
		head += std::string(14 - instruction.size(), ' ');
	return head + " " + mark + (after.empty() ? "" : " " + after) + "\n";
}

struct Run {
	std::string shown; // the value, or the word in its place
	bool value;
	int widest;
};

// Runs the program at x; with trace, writes there a line after each step
// and one for the end, the stack's top eight values after a count of the rest.
Run
run_program(const std::vector<Instruction> &program, const std::string &x, const Machine &m,
            std::string *trace = nullptr)
{
	std::vector<__mpz_struct> stack(program.size() + 1);
	size_t depth = 0;
	int widest = 0;
	std::string line = "-", instruction = "x";
	auto finish = [&](std::string shown, bool value) {
		for (size_t i = 0; i < depth; i++)
			mpz_clear(&stack[i]);
		if (trace)
			*trace += trace_line(line, instruction, value ? '=' : '!', shown);
		return Run{shown, value, widest};
	};
	auto step = [&]() {
		if (!trace)
			return;
		std::string values;
		size_t from = depth > 8 ? depth - 8 : 0;
		if (from > 0)
			values = "[" + std::to_string(from) + " hidden]";
		for (size_t i = from; i < depth; i++)
			values += (values.empty() ? "" : " ") + fuzz::text_of(&stack[i]);
		*trace += trace_line(line, instruction, '|', values);
	};
	auto push = [&](const std::string &text) {
		mpz_init_set_str(&stack[depth++], text[0] == '+' ? text.c_str() + 1 : text.c_str(),
		                 10);
	};
	auto fits = [&](mpz_srcptr v) {
		int bits = width(v);
		widest = std::max(widest, bits);
		return bits <= m.limit;
	};
	push(x);
	if (!fits(&stack[0]))
		return finish(m.limit_word, false);
	step();
	for (const Instruction &in : program) {
		const std::string &w = in.word;
		line = std::to_string(in.line);
		instruction = w == "NUM" ? "NUM " + in.number : w;
		if (w == "NUM") {
			push(in.number);
			if (!fits(&stack[depth - 1]))
				return finish(m.limit_word, false);
			step();
			continue;
		}
		if (w == "END") {
			if (depth == 0)
				return finish("empty", false);
			return finish(fuzz::text_of(&stack[depth - 1]), true);
		}
		size_t needs = w == "POP" || w == "DUP" ? 1 : 2;
		if (depth < needs)
			return finish("underflow", false);
		if (w == "POP") {
			mpz_clear(&stack[--depth]);
		} else if (w == "DUP") {
			mpz_init_set(&stack[depth], &stack[depth - 1]);
			depth++;
		} else if (w == "SWP") {
			mpz_swap(&stack[depth - 1], &stack[depth - 2]);
		} else {
			mpz_ptr a = &stack[depth - 2];
			mpz_srcptr b = &stack[depth - 1];
			if (w == "DIV" && mpz_sgn(b) == 0)
				return finish("divzero", false);
			if (w == "ADD")
				mpz_add(a, a, b);
			else if (w == "SUB")
				mpz_sub(a, a, b);
			else if (w == "MUL")
				mpz_mul(a, a, b);
			else
				mpz_tdiv_q(a, a, b); // toward zero
			mpz_clear(&stack[--depth]);
			if (!fits(a))
				return finish(m.limit_word, false);
		}
		step();
	}
	abort(); // every program ends with END
}

// The programs of a text, one at a time, as documented: one instruction a
// line, each program closed by END, one empty line between programs.
struct Programs {
	std::string text;
	size_t at = 0;
	long long line = 0;
	bool after_end = false;
	std::string error; // set once the text is found bad

	bool take_line(std::string &got)
	{
		if (at == text.size())
			return false;
		size_t lf = text.find('\n', at);
		size_t end = lf == std::string::npos ? text.size() : lf;
		got = text.substr(at, end - at);
		at = lf == std::string::npos ? text.size() : lf + 1;
		line++;
		if (!got.empty() && got.back() == '\r')
			got.pop_back();
		if (got.size() > 1024)
			return bad("longer than 1024 bytes");
		return true;
	}

	bool bad(const std::string &what)
	{
		error = "stackrun: line " + std::to_string(line) + ": " + what + "\n";
		return false;
	}

	// The next program, or none at the end of the text or at bad text.
	std::optional<std::vector<Instruction>> next()
	{
		std::string got;
		if (!take_line(got))
			return std::nullopt;
		if (after_end) {
			if (!got.empty()) {
				bad("'" + model::shown(got) +
				    "' follows END without the empty line between programs");
				return std::nullopt;
			}
			if (!take_line(got))
				return std::nullopt;
		}
		if (got.empty()) {
			bad("an empty line where a program should begin");
			return std::nullopt;
		}
		std::vector<Instruction> program;
		for (;;) {
			if (!instruction(got, program))
				return std::nullopt;
			if (program.back().word == "END")
				break;
			if (!take_line(got)) {
				if (error.empty())
					bad("the input ends inside a program, before its END");
				return std::nullopt;
			}
			if (program.size() == 10000) {
				bad("a program may hold at most 10000 instructions");
				return std::nullopt;
			}
		}
		after_end = true;
		return program;
	}

	bool instruction(const std::string &got, std::vector<Instruction> &program)
	{
		static const char *const words[] = {"POP", "DUP", "SWP", "ADD",
		                                    "SUB", "MUL", "DIV", "END"};
		if (got.empty())
			return bad("an empty line inside a program");
		for (const char *word : words)
			if (got == word) {
				program.push_back({word, "", line});
				return true;
			}
		if (got.compare(0, 3, "NUM") != 0 || (got.size() > 3 && got[3] != ' ')) {
			std::string note = !got.empty() && (got.back() == ' ' || got.back() == '\t')
			                       ? " (a blank after it)"
			                   : !got.empty() && (got[0] == ' ' || got[0] == '\t')
			                       ? " (a blank before it)"
			                       : "";
			return bad(
			    "unknown instruction '" + model::shown(got) + "'" + note +
			    "; the instructions are NUM k, POP, DUP, SWP, ADD, SUB, MUL, DIV and "
			    "END");
		}
		std::string number = got.size() > 4 ? got.substr(4) : "";
		size_t digits = !number.empty() && (number[0] == '-' || number[0] == '+');
		if (digits == number.size() || !model::is_digit(number[digits]))
			return bad("NUM needs a number: '" + model::shown(got) + "'");
		while (digits < number.size() && model::is_digit(number[digits]))
			digits++;
		if (digits < number.size())
			return bad("text after NUM's number: '" + model::shown(got) + "'");
		program.push_back({"NUM", number, line});
		return true;
	}
};

const char *const x_sets[8][4] = {
    {"0"},
    {"1", "2"},
    {"-1", "7", "0"},
    {"2147483647", "-2147483648"},
    {"9223372036854775807", "-9223372036854775808", "4294967296"},
    {"123456789012345678901234567890", "-5"},
    {"3", "-3", "1000000007", "-65536"},
    {"-0", "+4", "0007"},
};
const int bit_choices[8] = {0, 1, 8, 32, 63, 64, 65, 4096};

struct Expected {
	std::string out, err;
	int status;
};

// The heading of a trace: the program and x, as its value.
std::string
trace_heading(long long program_no, const std::string &x)
{
	mpz_t value;
	mpz_init_set_str(value, x[0] == '+' ? x.c_str() + 1 : x.c_str(), 10);
	std::string heading =
	    "program " + std::to_string(program_no) + ", x=" + fuzz::text_of(value);
	mpz_clear(value);
	return heading + "\n";
}

Expected
model_run(const std::string &programs_text, const std::vector<std::string> &xs, const Machine &m,
          bool trace)
{
	Programs programs;
	programs.text = programs_text;
	std::string out;
	for (long long program_no = 1; auto program = programs.next(); program_no++) {
		if (trace) {
			out += trace_heading(program_no, xs[0]);
			run_program(*program, xs[0], m, &out);
			continue;
		}
		for (size_t i = 0; i < xs.size(); i++)
			out += (i > 0 ? " " : "") + run_program(*program, xs[i], m).shown;
		out += "\n";
	}
	if (!programs.error.empty())
		return {out, programs.error, 1};
	return {out, "", 0};
}

Expected
model_check(const std::string &cases_text, const std::string &label,
            const std::string &programs_text, const Machine &m, bool quiet, bool trace)
{
	model::Cases cases = model::read_cases(cases_text);
	Programs programs;
	programs.text = programs_text;
	std::string out;
	bool all_right = true;
	std::string case_error =
	    cases.error.empty() ? "" : "stackrun: '" + label + "': " + cases.error + "\n";
	size_t known = cases.cases.size();
	for (size_t k = 0;; k++) {
		long long case_no = static_cast<long long>(k) + 1;
		if (k == known) {
			if (!case_error.empty())
				return {out, case_error, 1};
			long long extra = 0;
			while (programs.next())
				extra++;
			if (!programs.error.empty())
				return {out, programs.error, 1};
			if (extra == 1)
				out +=
				    "FAILED: program " + std::to_string(case_no) + " has no case\n";
			else if (extra > 1)
				out += "FAILED: programs " + std::to_string(case_no) + " to " +
				       std::to_string(case_no + extra - 1) + " have no case\n";
			return {out, "", all_right && extra == 0 ? 0 : 1};
		}
		auto program = programs.next();
		if (!programs.error.empty())
			return {out, programs.error, 1};
		if (!program) {
			if (!case_error.empty())
				return {out, case_error, 1};
			long long last = static_cast<long long>(known);
			if (last == case_no)
				out +=
				    "FAILED: case " + std::to_string(case_no) + " has no program\n";
			else
				out += "FAILED: cases " + std::to_string(case_no) + " to " +
				       std::to_string(last) + " have no program\n";
			return {out, "", 1};
		}
		const model::Case &c = cases.cases[k];
		int widest = 1;
		bool right = true;
		int points = c.n < 0 ? 1 : c.n;
		for (int i = 0; i < points && right; i++) {
			int x = c.n < 0 ? 0 : c.v[i];
			Run got = run_program(*program, std::to_string(x), m);
			right = c.n < 0 ? got.shown == "empty"
			                : got.value && got.shown == std::to_string(c.r[i]);
			if (!right) {
				out += "case " + std::to_string(case_no) +
				       ": FAILED, x=" + std::to_string(x) + " gives " + got.shown +
				       ", expected " +
				       (c.n < 0 ? std::string("empty") : std::to_string(c.r[i])) +
				       "\n";
				if (trace) {
					out += trace_heading(case_no, std::to_string(x));
					run_program(*program, std::to_string(x), m, &out);
				}
			}
			widest = std::max(widest, got.widest);
		}
		if (right && !quiet)
			out += "case " + std::to_string(case_no) + ": OK, " +
			       std::to_string(widest) + (widest == 1 ? " bit\n" : " bits\n");
		all_right = all_right && right;
	}
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::free_gmp_blocks();
	fuzz::Setup setup = fuzz::set_up(data, size);
	uint8_t choice = setup.rest_size > 0 ? setup.rest[0] : 0;
	std::string text(reinterpret_cast<const char *>(setup.rest), setup.rest_size);
	if (!text.empty())
		text.erase(0, 1);
	Machine machine;
	std::vector<std::string> args = {"stackrun"};
	if (int bits = bit_choices[choice & 7]) {
		args.push_back("--bits");
		args.push_back(std::to_string(bits));
		machine = {bits, "overflow"};
	}
	bool quiet = choice & 64;

	Expected want;
	int cases_fd = -1;
	if (setup.target_bit) {
		size_t split = text.find('\0');
		std::string cases_text = text.substr(0, split);
		fuzz::in.bytes = split == std::string::npos ? "" : text.substr(split + 1);
		cases_fd = memfd_create("cases", 0);
		if (cases_fd < 0 || ::write(cases_fd, cases_text.data(), cases_text.size()) !=
		                        static_cast<ssize_t>(cases_text.size()))
			abort();
		std::string path = "/proc/self/fd/" + std::to_string(cases_fd);
		args.push_back("--check");
		args.push_back(path);
		if (quiet)
			args.push_back("--quiet");
		bool trace = choice & 128;
		if (trace)
			args.push_back("--trace");
		want = model_check(cases_text, path, fuzz::in.bytes, machine, quiet, trace);
	} else {
		if (choice & 128) {
			text += "\n";
			for (int i = 0; i < 100; i++)
				text += "NUM 1\nEND\n\n";
		}
		fuzz::in.bytes = text;
		std::vector<std::string> xs;
		for (const char *x : x_sets[(choice >> 3) & 7])
			if (x)
				xs.push_back(x);
		bool trace = choice & 64;
		if (trace) {
			xs.resize(1);
			args.push_back("--trace");
		}
		args.push_back("--");
		args.insert(args.end(), xs.begin(), xs.end());
		want = model_run(text, xs, machine, trace);
	}

	int status = fuzz::run(TT, args);
	if (TT.cases)
		fclose(TT.cases);
	if (cases_fd >= 0)
		close(cases_fd);
	fuzz::expect(fuzz::out == want.out, "the results", fuzz::out, want.out);
	fuzz::expect(fuzz::err == want.err, "the message", fuzz::err, want.err);
	fuzz::expect(status == want.status, "the exit status", std::to_string(status),
	             std::to_string(want.status));
	return 0;
}
