// Fuzzes pileshuffle against a model: a plain dealer and a "%2d " printer,
// whatever the deck's period, pacing text of every shape, the documented
// messages, and the offset left on a file.
#include "../tests/dealer.hpp"
#include "harness.hpp"
#include "model_reader.hpp"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "../deck/pileshuffle.hpp"
#include "../lib/input.hpp"
#include "../lib/output.hpp"
#include "../lib/table.hpp"

namespace
{

struct Expected {
	std::string out, message;
	size_t offset;
};

Expected
model_run(const std::string &text)
{
	model::Token count = model::read_int(text, 0);
	if (count.kind == model::Read::at_end)
		return {"", "", text.size()};
	if (count.kind == model::Read::not_a_number)
		return {"", "", 0};
	if (count.value > 1010)
		return {"",
		        "pileshuffle: pile count " + model::quoted(count.text) +
		            " is more than the 1010 piles a deck can hold\n",
		        0};
	if (count.value < INT_MIN)
		return {"",
		        "pileshuffle: pile count " + model::quoted(count.text) +
		            " is outside the 32-bit range (at most 1010 piles)\n",
		        0};
	int piles = count.value > 0 ? static_cast<int>(count.value) : 0;
	std::vector<int> deck(5 * piles);
	std::iota(deck.begin(), deck.end(), 0);
	std::vector<std::string> card_text(deck.size());
	for (size_t card = 0; card < deck.size(); card++) {
		char field[16];
		snprintf(field, sizeof field, "%2d ", static_cast<int>(card));
		card_text[card] = field;
	}
	std::string out;
	size_t at = count.end;
	for (;;) {
		model::Token pace = model::read_int(text, at);
		if (pace.kind != model::Read::number)
			return {out, "", pace.kind == model::Read::at_end ? text.size() : at};
		at = pace.end;
		for (int card : deck)
			out += card_text[card];
		out += '\n';
		if (piles > 0)
			deck = deal_round(deck, piles);
	}
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::Setup setup = fuzz::set_up(data, size);
	fuzz::in.bytes.assign(reinterpret_cast<const char *>(setup.rest), setup.rest_size);
	// A large deck over thousands of rounds is hundreds of MB of lines, and
	// would keep the fuzzer at it for seconds: such inputs are passed over.
	model::Token count = model::read_int(fuzz::in.bytes, 0);
	size_t numbers = 0;
	for (size_t at = 0; at < fuzz::in.bytes.size(); at++)
		numbers += model::is_digit(fuzz::in.bytes[at]) &&
		           (at == 0 || !model::is_digit(fuzz::in.bytes[at - 1]));
	if (count.kind == model::Read::number && count.value > 0 && count.value <= 1010 &&
	    numbers * count.value * 25 > (size_t{16} << 20))
		return 0;
	int status = fuzz::run(TT, {"pileshuffle"});
	// The table of a period's lines is the tool's to keep until it exits.
	let_go_table(TT.period_text, TT.period_room);

	Expected want = model_run(fuzz::in.bytes);
	fuzz::expect(fuzz::out == want.out, "the deck's lines", fuzz::out, want.out);
	fuzz::expect(fuzz::err == want.message, "the message", fuzz::err, want.message);
	fuzz::expect(status == (want.message.empty() ? 0 : 1), "the exit status",
	             std::to_string(status));
	if (fuzz::in.seekable && want.message.empty())
		fuzz::expect(fuzz::in.at == want.offset, "the offset left",
		             std::to_string(fuzz::in.at), std::to_string(want.offset));
	return 0;
}
