// Fuzzes deckperiod against a model: the dealer's permutation, its cycles
// walked in a plain vector, the period as decimal text, and the documented
// arguments and messages.  With the target's bit clear, the input is the
// pile counts on standard input; with it set, the input is the arguments,
// separated by zero bytes.
#include "../tests/dealer.hpp"
#include "gmp_blocks.hpp"
#include "harness.hpp"
#include "model_reader.hpp"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gmp.h>
#include <numeric>
#include <poll.h>
#include <unistd.h>

#include "tool_begin.hpp"
#pragma clang section bss = "deckperiod_bss" data = "deckperiod_data"
namespace tool
{
#include "../deck/deckperiod.cpp"
}
#pragma clang section bss = "" data = ""
#include "tool_end.hpp"

extern "C" __attribute__((weak)) char __start_deckperiod_data[], __stop_deckperiod_data[],
    __start_deckperiod_bss[], __stop_deckperiod_bss[];

namespace
{

fuzz::Globals globals = [] {
	fuzz::Globals kept = {__start_deckperiod_data, __stop_deckperiod_data,
	                      __start_deckperiod_bss, __stop_deckperiod_bss};
	// The deck is written before it is read; the walk's marks are cleared by the tool.
	kept.keep = {fuzz::whole(tool::walked), fuzz::whole(tool::deck),
	             fuzz::whole(tool::out_buf)};
	std::sort(kept.keep.begin(), kept.keep.end());
	return kept;
}();

// The model keeps to decks it can deal quickly.
const long MODEL_PILES = 3000;

// A pile count's value, -1 for no whole number, 0 for one out of range.
long
pile_count(const std::string &text)
{
	size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-');
	if (digits == text.size())
		return -1;
	long value = 0;
	for (size_t i = digits; i < text.size(); i++) {
		if (text[i] < '0' || text[i] > '9')
			return -1;
		value = std::min(value * 10 + (text[i] - '0'), 10000000L);
	}
	return text[0] == '-' || value > 1000000 ? 0 : value;
}

std::string
count_problem(const std::string &text)
{
	long value = pile_count(text);
	if (value < 0)
		return "pile count '" + model::shown(text) + "' is not a whole number";
	return "pile count '" + model::shown(text) + "' is not from 1 to 1000000";
}

// The period: the lengths' lcm, one cycle at a time, as gcd and product.
std::string
period_text(int piles)
{
	mpz_t order;
	mpz_init_set_ui(order, 1);
	for (const auto &cycle : cycles_of(piles)) {
		mpz_t length, g;
		mpz_init_set_ui(length, cycle.size());
		mpz_init(g);
		mpz_gcd(g, order, length);
		mpz_divexact(order, order, g);
		mpz_mul(order, order, length);
		mpz_clear(length);
		mpz_clear(g);
	}
	std::string out = fuzz::text_of(order);
	mpz_clear(order);
	return out;
}

std::string
cycles_text(int piles)
{
	std::string out;
	for (const auto &cycle : cycles_of(piles)) {
		out += std::to_string(cycle.size());
		for (int p : cycle)
			out += " " + std::to_string(p);
		out += "\n";
	}
	return out;
}

// The deck after R rounds: the dealer's round done R mod period times.
std::string
round_text(int piles, const std::string &digits)
{
	mpz_t rounds, period;
	mpz_init_set_str(rounds, digits.c_str(), 10);
	mpz_init_set_str(period, period_text(piles).c_str(), 10);
	mpz_mod(rounds, rounds, period);
	std::vector<int> deck(5 * piles);
	std::iota(deck.begin(), deck.end(), 0);
	// Only small periods are dealt round by round; the caller sees to that.
	for (unsigned long k = mpz_get_ui(rounds); k > 0; k--)
		deck = deal_round(deck, piles);
	mpz_clear(rounds);
	mpz_clear(period);
	return deck_line(deck);
}

struct Expected {
	std::string out, message;
	int status;
	bool skip = false; // too large for the model
};

Expected
usage_error(const std::string &what)
{
	return {"", "deckperiod: " + what + "; see 'deckperiod --help'\n", 2};
}

Expected
model_stdin(const std::string &text)
{
	Expected want{"", "", 0};
	size_t at = 0;
	for (;;) {
		while (at < text.size() && model::is_space(text[at]))
			at++;
		if (at == text.size())
			return want;
		size_t end = at;
		while (end < text.size() && !model::is_space(text[end]))
			end++;
		std::string token = text.substr(at, end - at);
		at = end;
		long piles = pile_count(token);
		if (piles <= 0) {
			want.message = "deckperiod: " + count_problem(token) + "\n";
			want.status = 1;
			return want;
		}
		if (piles > MODEL_PILES)
			return {"", "", 0, true};
		want.out +=
		    std::to_string(piles) + " " + period_text(static_cast<int>(piles)) + "\n";
	}
}

Expected
model_arguments(const std::vector<std::string> &args)
{
	for (size_t i = 0; i < args.size() && args[i] != "--"; i++) {
		if (args[i] == "--help")
			return {"usage: deckperiod", "", 0};
		if (args[i] == "--version")
			return {"deckperiod " VERSION "\n", "", 0};
	}
	bool cycles = false, options_end = false, have_rounds = false;
	std::string rounds;
	std::vector<long> counts;
	for (size_t i = 0; i < args.size(); i++) {
		const std::string &arg = args[i];
		if (options_end || arg.compare(0, 2, "--") != 0) {
			long piles = pile_count(arg);
			if (piles <= 0)
				return usage_error(count_problem(arg));
			counts.push_back(piles);
		} else if (arg == "--") {
			options_end = true;
		} else if (arg == "--cycles") {
			cycles = true;
		} else if (arg == "--round") {
			if (i + 1 == args.size())
				return usage_error("--round needs a number of rounds");
			if (have_rounds)
				return usage_error("--round is given twice");
			rounds = args[++i];
			have_rounds = true;
			std::string digits = rounds.substr(!rounds.empty() &&
			                                   (rounds[0] == '+' || rounds[0] == '-'));
			bool whole = !digits.empty() &&
			             digits.find_first_not_of("0123456789") == std::string::npos;
			if (!whole || (rounds[0] == '-' &&
			               digits.find_first_not_of('0') != std::string::npos))
				return usage_error("round count '" + model::shown(rounds) +
				                   "' is not a whole number of 0 or more");
			rounds = digits;
		} else {
			return usage_error("unknown option '" + model::shown(arg) + "'");
		}
	}
	if (cycles && have_rounds)
		return usage_error("--cycles and --round do not go together");
	if ((cycles || have_rounds) && counts.size() != 1)
		return usage_error(std::string(cycles ? "--cycles" : "--round") +
		                   " takes exactly one pile count");
	for (long piles : counts)
		if (piles > MODEL_PILES)
			return {"", "", 0, true};
	if (cycles)
		return {cycles_text(static_cast<int>(counts[0])), "", 0};
	if (have_rounds) {
		std::string period = period_text(static_cast<int>(counts[0]));
		if (period.size() > 6 || std::stol(period) * counts[0] > 400000)
			return {"", "", 0, true};
		return {round_text(static_cast<int>(counts[0]), rounds), "", 0};
	}
	Expected want{"", "", 0};
	for (long piles : counts)
		want.out +=
		    std::to_string(piles) + " " + period_text(static_cast<int>(piles)) + "\n";
	return want;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::free_gmp_blocks();
	fuzz::Setup setup = fuzz::set_up(data, size);
	std::string rest(reinterpret_cast<const char *>(setup.rest), setup.rest_size);
	std::vector<std::string> args = {"deckperiod"};
	Expected want;
	if (setup.target_bit) {
		for (size_t at = 0; at <= rest.size() && args.size() < 8;) {
			size_t end = rest.find('\0', at);
			if (end == std::string::npos)
				end = rest.size();
			args.push_back(rest.substr(at, end - at));
			at = end + 1;
		}
		want = model_arguments({args.begin() + 1, args.end()});
		// With no pile count among them, the counts come from standard input: none.
	} else {
		fuzz::in.bytes = rest;
		want = model_stdin(rest);
	}
	if (want.skip)
		return 0;
	int status = fuzz::run(globals, tool::tool_main, args);
	if (want.out == "usage: deckperiod")
		fuzz::expect(fuzz::out.compare(0, want.out.size(), want.out) == 0, "the usage text",
		             fuzz::out, want.out);
	else
		fuzz::expect(fuzz::out == want.out, "the output", fuzz::out, want.out);
	fuzz::expect(fuzz::err == want.message, "the message", fuzz::err, want.message);
	fuzz::expect(status == want.status, "the exit status", std::to_string(status),
	             std::to_string(want.status));
	return 0;
}
