// Fuzzes deckperiod against a model: the dealer's permutation for any deal,
// its cycles walked in a plain vector, the period as decimal text, the decks
// dealt round by round, and the documented arguments and messages.  With the target's bit clear,
// the input is the pile counts on standard input; with it set, the input is the arguments,
// separated by zero bytes.
#include "../tests/dealer.hpp"
#include "gmp_blocks.hpp"
#include "harness.hpp"
#include "model_reader.hpp"

#include <algorithm>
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
#include <sys/mman.h>
#include <unistd.h>

#include "../lib/system.hpp"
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
	kept.keep = {fuzz::whole(tool::out_buf)};
	return kept;
}();

// The model keeps to decks it can deal quickly.
const long MODEL_CARDS = 15000;

// A number's value, as deckperiod spells numbers (an optional sign, then
// digits): -1 for no whole number, else the value, saturated past 10^7.
long
number_value(const std::string &text, bool *negative = nullptr)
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
	if (negative)
		*negative = text[0] == '-' && value != 0;
	return value;
}

// A number from 1 to most, or the message about it: "pile count", say.
long
number_in_range(const std::string &text, const std::string &what, long most, std::string *problem)
{
	bool negative = false;
	long value = number_value(text, &negative);
	if (value < 0)
		*problem = what + " '" + model::shown(text) + "' is not a whole number";
	else if (negative || value == 0 || value > most)
		*problem =
		    what + " '" + model::shown(text) + "' is not from 1 to " + std::to_string(most);
	else
		return value;
	return 0;
}

long
most_piles(const Deal &deal)
{
	if (deal.cards)
		return deal.cards;
	return 5000000 / std::accumulate(deal.pattern.begin(), deal.pattern.end(), 0L);
}

// The period: the lengths' lcm, one cycle at a time, as gcd and product.
std::string
period_text(int piles, const Deal &deal)
{
	mpz_t order;
	mpz_init_set_ui(order, 1);
	for (const auto &cycle : cycles_of(piles, deal)) {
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

// The decks after 0 to `last` rounds (only the last when `all` is false):
// the dealer's round done round by round, R mod period times.
std::string
rounds_text(int piles, const Deal &deal, unsigned long last, bool all)
{
	std::vector<int> deck = ordered_deck(cards_of(piles, deal));
	std::string out;
	for (unsigned long k = 0;; k++) {
		if (all || k == last)
			out += deck_line(deck);
		if (k == last)
			return out;
		deck = deal_round(deck, piles, deal);
	}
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
		std::string problem;
		long piles = number_in_range(token, "pile count", 1000000, &problem);
		if (piles == 0) {
			want.message = "deckperiod: " + problem + "\n";
			want.status = 1;
			return want;
		}
		if (5 * piles > MODEL_CARDS)
			return {"", "", 0, true};
		want.out +=
		    std::to_string(piles) + " " + period_text(static_cast<int>(piles), {}) + "\n";
	}
}

// --deal's pattern, or a message about it.
bool
take_pattern(const std::string &text, Deal *deal, std::string *problem)
{
	deal->pattern.clear();
	for (size_t at = 0;;) {
		size_t comma = text.find(',', at);
		std::string size = text.substr(at, comma == std::string::npos ? comma : comma - at);
		if (size.empty()) {
			*problem = "deal '" + model::shown(text) +
			           "' is not pass sizes separated by commas";
			return false;
		}
		long value = number_in_range(size, "pass size", 5000000, problem);
		if (value == 0)
			return false;
		deal->pattern.push_back(static_cast<int>(value));
		if (comma == std::string::npos)
			return true;
		at = comma + 1;
	}
}

bool
whole_rounds(const std::string &text)
{
	bool negative = false;
	return number_value(text, &negative) >= 0 && !negative;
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
	const std::vector<std::string> options = {
	    "--cycles", "--round", "--rounds", "--deal", "--cards", "--face-down", "--last-on-top"};
	const char *missing[] = {"", "--round needs a number of rounds",
	                         "--rounds needs a number of rounds", "--deal needs pass sizes",
	                         "--cards needs a number of cards"};
	std::vector<bool> given(options.size());
	std::string rounds;
	Deal deal;
	std::vector<std::string> counts;
	std::string problem;
	for (size_t i = 0; i < args.size(); i++) {
		const std::string &arg = args[i];
		if (arg.compare(0, 2, "--") != 0) {
			counts.push_back(arg);
			continue;
		}
		if (arg == "--") {
			counts.insert(counts.end(), args.begin() + i + 1, args.end());
			break;
		}
		size_t option = std::find(options.begin(), options.end(), arg) - options.begin();
		if (option == options.size())
			return usage_error("unknown option '" + model::shown(arg) + "'");
		if (given[option])
			return usage_error(arg + " is given twice");
		given[option] = true;
		if (option >= 1 && option <= 4) {
			if (i + 1 == args.size() || args[i + 1] == "--")
				return usage_error(missing[option]);
			const std::string &value = args[++i];
			if (option <= 2) {
				if (!whole_rounds(value))
					return usage_error("round count '" + model::shown(value) +
					                   "' is not a whole number of 0 or more");
				rounds = value;
			} else if (option == 3 && !take_pattern(value, &deal, &problem)) {
				return usage_error(problem);
			} else if (option == 4) {
				deal.cards = static_cast<int>(
				    number_in_range(value, "card count", 5000000, &problem));
				if (deal.cards == 0)
					return usage_error(problem);
			}
		}
	}
	deal.face_down = given[5];
	deal.last_on_top = given[6];
	int mode = given[0] ? 0 : given[1] ? 1 : given[2] ? 2 : -1;
	for (int other = mode + 1; mode >= 0 && other <= 2; other++)
		if (given[other])
			return usage_error(options[mode] + " and " + options[other] +
			                   " do not go together");
	if (mode >= 0 && counts.size() != 1)
		return usage_error(options[mode] + " takes exactly one pile count");
	long pattern_cards = std::accumulate(deal.pattern.begin(), deal.pattern.end(), 0L);
	if (!deal.cards && pattern_cards > 5000000)
		return usage_error("deal gives each pile more than 5000000 cards; give --cards");
	std::vector<int> piles;
	for (const std::string &count : counts) {
		long value = number_in_range(count, "pile count", most_piles(deal), &problem);
		if (value == 0)
			return usage_error(problem);
		piles.push_back(static_cast<int>(value));
	}
	for (int count : piles)
		if (cards_of(count, deal) > MODEL_CARDS)
			return {"", "", 0, true};
	if (mode == 0)
		return {cycles_text(cycles_of(piles[0], deal)), "", 0};
	if (mode >= 1) {
		mpz_t r, period;
		mpz_init_set_str(r, rounds.c_str() + (rounds[0] == '+' || rounds[0] == '-'), 10);
		mpz_init_set_str(period, period_text(piles[0], deal).c_str(), 10);
		if (mode == 1)
			mpz_mod(r, r, period);
		bool small = mpz_cmp_ui(r, 400000 / cards_of(piles[0], deal)) <= 0;
		unsigned long last = mpz_get_ui(r);
		mpz_clear(r);
		mpz_clear(period);
		if (!small)
			return {"", "", 0, true};
		return {rounds_text(piles[0], deal, last, mode == 2), "", 0};
	}
	Expected want{"", "", 0};
	for (int count : piles)
		want.out += std::to_string(count) + " " + period_text(count, deal) + "\n";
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
		for (size_t at = 0; at <= rest.size() && args.size() < 12;) {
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
	// The tables are the tool's to keep until it exits.
	if (tool::walked)
		munmap(tool::walked, tool::walked_room * sizeof *tool::walked);
	for (auto [table, room] : {std::pair{tool::next_at, tool::next_room},
	                           {tool::cycle_at, tool::cycle_room},
	                           {tool::deck_at, tool::deck_room}})
		if (table)
			munmap(table, room * sizeof *table);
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
