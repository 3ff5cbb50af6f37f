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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gmp.h>
#include <numeric>

#include "../deck/deckperiod.hpp"
#include "../lib/input.hpp"
#include "../lib/output.hpp"

// The linker defines these as the bounds of sections named deckperiod_data and deckperiod_bss.
// They are weak so that a link without such sections still succeeds, the addresses then being
// null.
extern "C" __attribute__((weak)) char __start_deckperiod_data[], __stop_deckperiod_data[],
    __start_deckperiod_bss[], __stop_deckperiod_bss[];

namespace
{

// The model keeps to decks it can deal quickly.
const long MODEL_CARDS = 15000;

// A number's value, as deckperiod spells numbers (an optional sign, then
// digits): -1 for no whole number, else the value, saturated past 10^7.
long
number_value(const std::string &text, bool *negative = nullptr)
{
	// The index of the first digit: 1 after a sign, else 0. An empty text and a lone sign both
	// leave no digits and are refused.
	size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-');
	if (digits == text.size())
		return -1;
	long value = 0;
	for (size_t i = digits; i < text.size(); i++) {
		if (text[i] < '0' || text[i] > '9')
			return -1;
		// The cap keeps a long number from overflowing yet stays above the limit of 5,000,000, so
		// it is still judged too large. The loop runs on past the cap because a later byte may
		// spoil the number: 99999999x gives -1.
		value = std::min(value * 10 + (text[i] - '0'), 10000000L);
	}
	// -0 does not count as negative. A return of -1 leaves the flag unset, so callers start it at
	// false.
	if (negative)
		*negative = text[0] == '-' && value != 0;
	return value;
}

// What of a token read from a stream judges it: it is read no further
// than the first byte at which it cannot be a number of at most `limit`,
// a byte no number has or a value past the limit, once its first 41 bytes
// are read, as many as its message needs; the rest cannot change a word.
std::string
judged_part(const std::string &token, long limit)
{
	long value = 0;
	bool bad = false;
	for (size_t i = 0; i < token.size(); i++) {
		char c = token[i];
		// A sign counts only as the first byte. The value sticks at limit + 1, which is enough to
		// know that it is past the limit.
		if (!(i == 0 && (c == '+' || c == '-'))) {
			if (c < '0' || c > '9')
				bad = true;
			else
				value = std::min(value * 10 + (c - '0'), limit + 1);
		}
		// A token is cut no earlier than its 41st byte. An x followed by 60 digits keeps 41 bytes,
		// while 45 zeros and then x9 are cut after the x, at 46, since zeros alone never pass the
		// limit.
		if ((bad || value > limit) && i + 1 > 40)
			return token.substr(0, i + 1);
	}
	return token;
}

// A number from 1 to most, or the message about it: "pile count", say.
long
number_in_range(const std::string &text, const std::string &what, long most, std::string *problem)
{
	bool negative = false;
	long value = number_value(text, &negative);
	// Zero can stand for failure because the range begins at 1. So x is no whole number, while -5
	// and 0 are whole numbers out of range, with the other message. On success the problem is left
	// as it was.
	if (value < 0)
		*problem = what + " '" + model::shown(text) + "' is not a whole number";
	else if (negative || value == 0 || value > most)
		*problem =
		    what + " '" + model::shown(text) + "' is not from 1 to " + std::to_string(most);
	else
		return value;
	return 0;
}

// With a card count there may be as many piles as cards. Otherwise the piles share 5,000,000
// cards: a pattern of 2, 2, 1 allows 1,000,000 piles. The sum starts from 0L since several large
// pass sizes could overflow an int. A pattern given without --cards must already be known to add
// up to at most 5,000,000, or the result would be 0.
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
		// Dividing by the gcd before multiplying gives the least common multiple exactly: with an
		// order of 4 and a length of 6, g is 2, and 4 / 2 * 6 is 12.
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

// What a run must write to standard output and standard error, and its exit status. Both texts are
// compared whole, except that the output for --help is only the start of the usage text. Where
// skip is set, the other members mean nothing and the tool is not run.
struct Expected {
	std::string out, message;
	int status;
	bool skip = false; // too large for the model
};

// A mistake in the arguments writes nothing to standard output and exits with 2, unlike a bad pile
// count on standard input, which exits with 1.
Expected
usage_error(const std::string &what)
{
	return {"", "deckperiod: " + what + "; see 'deckperiod --help'\n", 2};
}

// Answers the counts one by one, so the lines of good counts before a bad one stay in the expected
// output: for "2 x" the line for 2 is written, then the message about x, and nothing after it is
// read.
Expected
model_stdin(const std::string &text, const Deal &deal = {})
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
		// The token is cut at the fixed limit of 5,000,000, even where the deal allows fewer
		// piles, so the message quotes the cut token.
		long piles = number_in_range(judged_part(token, 5000000), "pile count",
		                             most_piles(deal), &problem);
		if (piles == 0) {
			want.message = "deckperiod: " + problem + "\n";
			want.status = 1;
			return want;
		}
		if (cards_of(static_cast<int>(piles), deal) > MODEL_CARDS)
			return {"", "", 0, true};
		want.out +=
		    std::to_string(piles) + " " + period_text(static_cast<int>(piles), deal) + "\n";
	}
}

// --deal's pattern, or a message about it.
bool
take_pattern(const std::string &text, Deal *deal, std::string *problem)
{
	// The sizes given replace the default pattern rather than adding to it.
	deal->pattern.clear();
	for (size_t at = 0;;) {
		size_t comma = text.find(',', at);
		std::string size = text.substr(at, comma == std::string::npos ? comma : comma - at);
		// An empty text, two commas in a row and a comma at the end all come here: after "2," the
		// next size starts at the text's end and is empty.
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

// Only the sign and the digits matter here, so the saturated value does no harm: a round count may
// have any number of digits, and GMP reads it again later. -0 passes as 0.
bool
whole_rounds(const std::string &text)
{
	bool negative = false;
	return number_value(text, &negative) >= 0 && !negative;
}

// A deck line as deckperiod reads one: cards of digits, any white space
// between; the problem with it, or "" and the deck.
std::string
model_deck(const std::string &label, const std::string &text, std::vector<int> *deck)
{
	deck->clear();
	size_t at = 0, first_line = 0;
	for (;;) {
		// first_line becomes the number of cards on the first line that has any. Blank lines
		// before it leave it at 0, so they do not count as a deck.
		for (; at < text.size() && model::is_space(text[at]); at++)
			if (text[at] == '\n' && first_line == 0)
				first_line = deck->size();
		if (at == text.size())
			break;
		size_t end = at;
		while (end < text.size() && !model::is_space(text[end]))
			end++;
		std::string token = text.substr(at, end - at);
		at = end;
		// Leading zeros, of any number, count for nothing.
		std::string judged = judged_part(token, 4999999);
		// A card takes no sign, so +3 is refused here though a pile count may be written so.
		bool digits = std::all_of(judged.begin(), judged.end(), model::is_digit);
		if (!digits)
			return label + ": '" + model::shown(token) + "' is not a card number";
		// A token of zeros alone has no significant digit. The search then finds nothing, min
		// turns that into the token's length, and the empty rest stands for card 0.
		size_t first = std::min(judged.find_first_not_of('0'), judged.size());
		std::string significant = judged.substr(first);
		// The length is tested first, so stol is given at most seven digits and cannot overflow.
		if (significant.size() > 7 ||
		    (!significant.empty() && std::stol(significant) >= 5000000))
			return label + ": card " + model::shown(token) +
			       " is not one of 0 to 4999999";
		deck->push_back(significant.empty() ? 0 : std::stoi(significant));
	}
	if (deck->empty())
		return label + " holds no deck";
	// The deck's own range is known only once all cards are read, hence a second pass. With n
	// cards, each below n and none twice, the deck is a permutation. For "0 1" and "1 0" on two
	// lines, the third card is a second 1, and as it lies past the first line the message adds
	// that a file holds one deck.
	std::vector<bool> seen(deck->size());
	for (size_t p = 0; p < deck->size(); p++) {
		int card = (*deck)[p];
		// Past the first line, the file holds more than one deck.
		std::string more =
		    first_line > 0 && p >= first_line ? "; a deck file holds one deck" : "";
		if (card >= static_cast<int>(deck->size()))
			return label + ": card " + std::to_string(card) + " is not one of 0 to " +
			       std::to_string(deck->size() - 1) + more;
		// This must follow the range check, which keeps the index inside seen.
		if (seen[card])
			return label + ": card " + std::to_string(card) + " appears twice" + more;
		seen[card] = true;
	}
	return "";
}

// The period of any round: the lcm of its cycles' lengths.
std::string
period_of_next(const std::vector<int> &next)
{
	mpz_t order;
	mpz_init_set_ui(order, 1);
	for (const auto &cycle : cycles_of_next(next))
		mpz_lcm_ui(order, order, cycle.size());
	std::string out = fuzz::text_of(order);
	mpz_clear(order);
	return out;
}

// The checks run in the order in which the tool must report mistakes, since arguments with several
// faults get one message. Moving a check changes which message is expected.
Expected
model_arguments(const std::vector<std::string> &args, const std::string &input)
{
	// --help and --version win over any mistake elsewhere, and even where they stand as another
	// option's value, but not after "--".
	for (size_t i = 0; i < args.size() && args[i] != "--"; i++) {
		if (args[i] == "--help")
			return {"usage: deckperiod", "", 0};
		if (args[i] == "--version")
			return {"deckperiod " VERSION "\n", "", 0};
	}
	// These index options, missing, given and value alike, so the lists must keep one order. The
	// loops below also rely on the modes running from CYCLES to WHEN and the shuffle's options
	// from DEAL to FARO.
	enum { CYCLES, ROUND, ROUNDS, WHEN, DEAL, CARDS, FACE_DOWN, LAST_ON_TOP, SHUFFLE, FARO };
	const std::vector<std::string> options = {
	    "--cycles", "--round",     "--rounds",      "--when",    "--deal",
	    "--cards",  "--face-down", "--last-on-top", "--shuffle", "--faro"};
	// An empty entry marks an option that takes no value.
	const std::vector<std::string> missing = {"",
	                                          "--round needs a number of rounds",
	                                          "--rounds needs a number of rounds",
	                                          "--when needs the file of a deck",
	                                          "--deal needs pass sizes",
	                                          "--cards needs a number of cards",
	                                          "",
	                                          "",
	                                          "--shuffle needs the file of a deck",
	                                          "--faro needs 'out' or 'in'"};
	std::vector<bool> given(options.size());
	std::vector<std::string> value(options.size());
	std::vector<std::string> counts;
	bool options_end = false;
	for (size_t i = 0; i < args.size(); i++) {
		const std::string &arg = args[i];
		if (!options_end && arg == "--") {
			options_end = true;
			continue;
		}
		// A dash makes an option only before a letter or another dash: -x is one, while - and -5
		// are taken as pile counts and refused later as such.
		bool option = !options_end && arg.size() > 1 && arg[0] == '-' &&
		              (arg[1] == '-' || isalpha(static_cast<unsigned char>(arg[1])));
		if (!option) {
			counts.push_back(arg);
			continue;
		}
		size_t equals = arg[1] == '-' ? arg.find('=') : std::string::npos;
		std::string name = arg.substr(0, equals);
		size_t o = std::find(options.begin(), options.end(), name) - options.begin();
		if (o == options.size())
			return usage_error("unknown option '" + model::shown(name) + "'");
		if (given[o])
			return usage_error(name + " is given twice");
		given[o] = true;
		if (missing[o].empty()) {
			if (equals != std::string::npos)
				return usage_error(name + " takes no value");
		} else if (equals != std::string::npos) {
			value[o] = arg.substr(equals + 1);
		} else {
			// The next argument is taken as the value even if it begins with a dash; only "--" is
			// not.
			if (i + 1 == args.size() || args[i + 1] == "--")
				return usage_error(missing[o]);
			value[o] = args[++i];
		}
	}
	int mode = -1;
	// Conflicts are named in the order of the enum, not of the arguments: --when before --round
	// still gives "--round and --when".
	for (int o = CYCLES; o <= WHEN; o++) {
		if (given[o] && mode >= 0)
			return usage_error(options[mode] + " and " + options[o] +
			                   " do not go together");
		if (given[o])
			mode = o;
	}
	int source = given[SHUFFLE] ? SHUFFLE : given[FARO] ? FARO : -1;
	for (int o = DEAL; o <= FARO && source >= 0; o++)
		if (given[o] && o != source && !(source == FARO && o == CARDS))
			return usage_error(options[source] + " and " + options[o] +
			                   " do not go together");
	for (int o : {ROUND, ROUNDS})
		if (given[o] && !whole_rounds(value[o]))
			return usage_error("round count '" + model::shown(value[o]) +
			                   "' is not a whole number of 0 or more");
	Deal deal;
	std::string problem;
	if (given[DEAL] && !take_pattern(value[DEAL], &deal, &problem))
		return usage_error(problem);
	if (given[CARDS]) {
		deal.cards = static_cast<int>(
		    number_in_range(value[CARDS], "card count", 5000000, &problem));
		if (deal.cards == 0)
			return usage_error(problem);
	}
	deal.face_down = given[FACE_DOWN];
	deal.last_on_top = given[LAST_ON_TOP];
	if (source >= 0 && !counts.empty())
		return usage_error(options[source] + " takes no pile count: '" +
		                   model::shown(counts[0]) + "'");
	// This is what makes piles[0] valid further down, where a mode deals the piles.
	if (mode >= 0 && source < 0 && counts.size() != 1)
		return usage_error(options[mode] + " takes exactly one pile count");
	long pattern_cards = std::accumulate(deal.pattern.begin(), deal.pattern.end(), 0L);
	if (source < 0 && !deal.cards && pattern_cards > 5000000)
		return usage_error("deal gives each pile more than 5000000 cards; give --cards");
	if (source == FARO) {
		if (value[FARO] != "out" && value[FARO] != "in")
			return usage_error("--faro takes 'out' or 'in', not '" +
			                   model::shown(value[FARO]) + "'");
		if (!deal.cards)
			return usage_error("--faro needs --cards, the deck's even number of cards");
		if (deal.cards % 2 != 0)
			return usage_error("--faro needs an even number of cards, not " +
			                   std::to_string(deal.cards));
	}
	if (given[SHUFFLE] && given[WHEN] && value[SHUFFLE] == "-" && value[WHEN] == "-")
		return usage_error("--shuffle and --when cannot both read standard input");
	std::vector<int> piles;
	for (const std::string &count : counts) {
		long n = number_in_range(count, "pile count", most_piles(deal), &problem);
		if (n == 0)
			return usage_error(problem);
		piles.push_back(static_cast<int>(n));
	}
	// Deck files other than standard input are the file system's, not the model's.
	if ((given[SHUFFLE] && value[SHUFFLE] != "-") || (given[WHEN] && value[WHEN] != "-"))
		return {"", "", 0, true};
	std::vector<int> next;
	if (source == SHUFFLE) {
		std::vector<int> once;
		problem = model_deck("'-'", input, &once);
		if (!problem.empty())
			return {"", "deckperiod: " + problem + "\n", 2};
		next = next_of_round(once);
	} else if (source == FARO) {
		if (deal.cards > MODEL_CARDS)
			return {"", "", 0, true};
		next = next_of_round(faro_round(ordered_deck(deal.cards), value[FARO] == "in"));
	}
	for (int count : piles)
		if (cards_of(count, deal) > MODEL_CARDS)
			return {"", "", 0, true};
	if (source < 0 && mode >= 0)
		next = next_positions(piles[0], deal);
	if (mode == WHEN) {
		std::vector<int> wanted;
		problem = model_deck("'-'", input, &wanted);
		if (!problem.empty())
			return {"", "deckperiod: " + problem + "\n", 2};
		if (wanted.size() != next.size())
			return {"",
			        "deckperiod: '-' holds " + std::to_string(wanted.size()) +
			            " cards, but the shuffle's deck has " +
			            std::to_string(next.size()) + "\n",
			        2};
		mpz_t period;
		mpz_init_set_str(period, period_of_next(next).c_str(), 10);
		// Keeps the period times the cards within 400,000, so that stepping stays quick: a deck of
		// 10 cards may have a period of up to 40,000.
		bool small = mpz_cmp_ui(period, 400000 / next.size()) <= 0;
		mpz_clear(period);
		if (!small)
			return {"", "", 0, true};
		return {when_by_stepping(next, wanted) + "\n", "", 0};
	}
	if (mode == CYCLES)
		return {cycles_text(cycles_of_next(next)), "", 0};
	if (mode == ROUND || mode == ROUNDS) {
		const std::string &rounds = value[mode];
		mpz_t r, period;
		// GMP does not accept a leading plus, so the sign is stepped over; a minus can only belong
		// to a zero here.
		mpz_init_set_str(r, rounds.c_str() + (rounds[0] == '+' || rounds[0] == '-'), 10);
		mpz_init_set_str(period, period_of_next(next).c_str(), 10);
		// One deck depends only on the rounds modulo the period: with a period of 6, round 20 is
		// round 2. --rounds writes every deck on the way, so its count must stay whole.
		if (mode == ROUND)
			mpz_mod(r, r, period);
		bool small = mpz_cmp_ui(r, 400000 / next.size()) <= 0;
		// This keeps only the low bits of a larger number, so it may be used only once small is
		// known to hold.
		unsigned long last = mpz_get_ui(r);
		mpz_clear(r);
		mpz_clear(period);
		if (!small)
			return {"", "", 0, true};
		std::vector<int> deck = ordered_deck(static_cast<int>(next.size()));
		std::string out;
		// The deck is written before the round is applied, so 0 rounds give one line and --rounds
		// R gives R + 1.
		for (unsigned long k = 0;; k++) {
			if (mode == ROUNDS || k == last)
				out += deck_line(deck);
			if (k == last)
				return {out, "", 0};
			deck = apply_round(deck, next);
		}
	}
	if (source >= 0)
		return {period_of_next(next) + "\n", "", 0};
	// With no pile count among the arguments, the counts come from standard input.
	if (piles.empty())
		return model_stdin(input, deal);
	Expected want{"", "", 0};
	for (int count : piles)
		want.out += std::to_string(count) + " " + period_text(count, deal) + "\n";
	return want;
}

} // namespace

// Splits the input into arguments and standard input, has the model work out the answer, then runs
// the tool on the same bytes and compares output, message and status. The model goes first so that
// a case too large for it costs no run. The tables are released after each run, before the
// comparisons.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::free_gmp_blocks();
	fuzz::Setup setup = fuzz::set_up(data, size);
	std::string rest(reinterpret_cast<const char *>(setup.rest), setup.rest_size);
	std::vector<std::string> args = {"deckperiod"};
	Expected want;
	if (setup.target_bit) {
		// After a byte 1, what standard input holds: a deck for "-".
		size_t input_at = rest.find('\x01');
		std::string input = input_at == std::string::npos ? "" : rest.substr(input_at + 1);
		rest = rest.substr(0, input_at);
		// A zero byte at the end, or an empty text, still yields an empty argument, because at may
		// equal the size. At most 11 arguments follow the tool's name.
		for (size_t at = 0; at <= rest.size() && args.size() < 12;) {
			size_t end = rest.find('\0', at);
			if (end == std::string::npos)
				end = rest.size();
			args.push_back(rest.substr(at, end - at));
			at = end + 1;
		}
		fuzz::in.bytes = input;
		want = model_arguments({args.begin() + 1, args.end()}, input);

	} else {
		fuzz::in.bytes = rest;
		want = model_stdin(rest);
	}
	if (want.skip)
		return 0;
	int status = fuzz::run(TT, args);
	// The tables are the tool's to keep until it exits.
	for (auto [table, bytes] : {std::pair<void *, size_t>{TT.walked, TT.walked_room},
	                            {TT.next_at, TT.next_room},
	                            {TT.cycle_at, TT.cycle_room},
	                            {TT.deck_at, TT.deck_room},
	                            {TT.line_at, TT.line_room},
	                            {TT.target_at, TT.target_room},
	                            {TT.pass_size, TT.pass_room}})
		let_go_table(table, bytes);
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
