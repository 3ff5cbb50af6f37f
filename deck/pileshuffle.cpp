/*
 * pileshuffle: deals a numbered deck of 5N cards into N piles and gathers it,
 * round by round, printing the deck before each round.
 *
 * Its tables (the deck, the card texts, the period's lines) are
 * pileshuffle.hpp's; the file reads top to bottom: the output buffer,
 * input, output, the round and the period, the tool's main.
 */
#include "pileshuffle.hpp"

#include "../lib/input.hpp"
#include "../lib/tool.hpp"
#include "pile_deal.hpp"

#include <algorithm>
#include <charconv>
#include <numeric>

const char tool_name[] = "pileshuffle";
pileshuffle_state TT;
/* A whole deck line always fits after a flush, and slots are copied whole. */
static_assert(int{DECK_LINE_SIZE} + int{CARD_SLOT} <= int{OUT_ROOM});

static const char usage[] =
    "usage: pileshuffle < numbers.txt\n"
    "\n"
    "Reads a pile count N (at most 1010) from standard input, then lays out\n"
    "a deck of the cards 0 to 5N-1.  For every further integer read, prints\n"
    "the deck on one line, each card right-aligned in two columns and\n"
    "followed by a space, then deals the deck into N piles of five and\n"
    "gathers them.  The values of those integers do not matter; the run\n"
    "ends at the end of the input or at a token that does not begin with an\n"
    "integer (3x counts as 3, and the run ends at the x).  N of 0 or below\n"
    "gives an empty deck: each integer then prints an empty line.\n"
    "\n"
    "Example:  echo '2 1 1 1' | pileshuffle\n"
    "\n"
    "Exit status: 0 on success, 1 on a pile count out of range or a read or\n"
    "write error, 2 on a bad argument.\n";

/* 0x80 in each byte that is white space: a space, or 9 to 13 (\t to \r). */
static uint64_t
space_flags(uint64_t text)
{
	uint64_t low = text & 0x7F7F7F7F7F7F7F7F;
	uint64_t blank = ~((low ^ 0x2020202020202020) + 0x7F7F7F7F7F7F7F7F);
	uint64_t from_9 = (low | 0x8080808080808080) - 0x0909090909090909;
	uint64_t control = ~((from_9 & 0x7F7F7F7F7F7F7F7F) + 0x7B7B7B7B7B7B7B7B) & from_9;
	return (blank | control) & ~text & 0x8080808080808080;
}

/*
 * Steps over up to `most` pacing numbers, whose values never matter, and
 * returns how many; 0 where the run ends.
 *
 * Where many may be taken, text of digits and white space only is taken
 * eight bytes at a time, counting the digits that end a number: no byte
 * waits for the one before it, which roughly halves the time of a small
 * deck's run once its lines come from the period's table.  Other short
 * numbers that lie whole in the buffer are stepped over one by one; any
 * other number is counted at its first digit and stepped over after.
 */
static long long
read_paces(long long most)
{
	if (TT.number_open) {
		skip_digits();
		TT.number_open = false;
	}
	char *at = in.pos;
	long long paced = 0;
	/* A block holds at most four number ends; the byte after it must be read too. */
	while (paced + 4 <= most && at + 8 < in.end) {
		uint64_t text = load_le64(at);
		uint64_t digits = digit_flags(text ^ 0x3030303030303030);
		if ((digits | space_flags(text)) != 0x8080808080808080)
			break;
		uint64_t ends = digits & ~digit_flags(load_word(at + 1));
		paced += ((ends >> 7) * 0x0101010101010101) >> 56;
		at += 8;
	}
	/* Back to the end of the last number, which is where the next read begins. */
	while (at > in.pos && is_space(at[-1]))
		at--;
	/* Here a number may go on from the last block: its rest is counted as it. */
	while (paced < most) {
		char *token = at;
		while (is_space(*token))
			token++;
		char *digits = token + (*token == '-' || *token == '+');
		int len = digit_run(load_word(digits));
		if (len == 0 || len == 8 || digits + len >= in.end)
			break;
		at = digits + len;
		paced++;
	}
	in.pos = at;
	if (paced > 0)
		return paced;
	/*
	 * A number that runs past the buffer is answered at its first digit,
	 * and the rest of it stepped over by the next read: its line is owed
	 * however long the number goes on, and waits for none of it.
	 */
	if (!at_int_start())
		return 0;
	in.pos += *in.pos == '+' || *in.pos == '-' ? 2 : 1;
	TT.number_open = true;
	return 1;
}

void
flush_output(void)
{
	size_t from = TT.shown_from;
	TT.shown_from = TT.shown_upto;
	flush_buffer();
	if (TT.shown_upto > from)
		write_out(TT.period_text + from, TT.shown_upto - from);
}

static void
make_card_text(void)
{
	for (int card = 0; card < TT.deck_size; card++) {
		char slot[CARD_SLOT] = {};
		char *end = slot;
		if (card < 10)
			*end++ = ' ';
		end = std::to_chars(end, slot + CARD_SLOT - 1, card).ptr;
		*end++ = ' ';
		slot[CARD_SLOT - 1] = static_cast<char>(end - slot);
		TT.card_word[card] = load_le64(slot);
	}
}

/* Lays out the deck as one line at out, each card as "%2d "; returns its end. */
static char *
format_deck(char *out)
{
	for (int i = 0; i < TT.deck_size; i++) {
		store_le64(out, TT.stack[i]);
		out += TT.stack[i] >> 56;
	}
	*out++ = '\n';
	return out;
}

/* The streams are the rule's, read in order: a pile's cards are at these offsets from them. */
static_assert([] {
	for (int piles = 1; piles <= 12; piles++)
		for (int q = 0; q < piles; q++)
			if (pile_deal_from(piles, q, 0) != q ||
			    pile_deal_from(piles, q, 1) != piles + 2 * q ||
			    pile_deal_from(piles, q, 2) != piles + 2 * q + 1 ||
			    pile_deal_from(piles, q, 3) != 3 * piles + 2 * q ||
			    pile_deal_from(piles, q, 4) != 3 * piles + 2 * q + 1)
				return false;
	return true;
}());

/*
 * One round, where pile_deal.hpp says each card goes: the next deck is
 * read from three streams that each run up the old one: the singles from the
 * low fifth, the second pairs from the two fifths above, the first pairs from
 * the top two fifths.  Read so, every card's text is loaded once and stored
 * once into the next deck and, when line is given, once into the next deck's
 * line, laid out there.  Against dealing into piles and then printing the
 * deck apart, this takes a third off a large deck's run.  Returns the end
 * of the line.
 */
static char *
simulate_round(char *line)
{
	int piles = TT.N > 0 ? TT.N : 0;
	const uint64_t *singles = TT.stack;
	const uint64_t *second_pairs = TT.stack + piles;
	const uint64_t *first_pairs = TT.stack + 3 * piles;
	uint64_t *next = TT.stack == TT.decks[0] ? TT.decks[1] : TT.decks[0];
	for (int q = 0; q < piles; q++) {
		uint64_t pile[5] = {singles[q], second_pairs[2 * q], second_pairs[2 * q + 1],
		                    first_pairs[2 * q], first_pairs[2 * q + 1]};
		for (int k = 0; k < 5; k++) {
			next[5 * q + k] = pile[k];
			if (line) {
				store_le64(line, pile[k]);
				line += pile[k] >> 56;
			}
		}
	}
	TT.stack = next;
	if (line)
		*line++ = '\n';
	return line;
}

/*
 * Lays out the line for the next pacing number at out: the deck as it was
 * laid out for the first, one round on for each after it.  The round is
 * made only when its line is due, so that it lays out the line as it goes.
 */
static char *
next_deck_line(char *out)
{
	return TT.lines_made++ == 0 ? format_deck(out) : simulate_round(out);
}

static void
lay_out_deck(void)
{
	for (int i = 0; i < TT.deck_size; i++)
		TT.stack[i] = TT.card_word[i];
}

/*
 * Maps a table for `used` bytes of lines and the slack a card's word store
 * runs past them; false where the system refuses, and the deck then does
 * without.
 */
static bool
map_period_table(size_t used)
{
	TT.period_text =
	    static_cast<char *>(grow_table(nullptr, &TT.period_room, used + CARD_SLOT, nullptr));
	return TT.period_text != nullptr;
}

/*
 * Finds the period: the least common multiple of the lengths of the cycles
 * that one round makes of the positions.  It is given up as soon as it grows
 * past what the table holds, before it could overflow.
 */
static void
find_period(void)
{
	TT.line_size = 1;
	for (int card = 0; card < TT.deck_size; card++)
		TT.line_size += TT.card_word[card] >> 56;
	long long most = PERIOD_TABLE_SIZE / TT.line_size;
	/* A deck of positions: after one round, each holds where its card came from. */
	for (int i = 0; i < TT.deck_size; i++)
		TT.stack[i] = i;
	simulate_round(nullptr);
	const uint64_t seen = UINT64_MAX;
	long long order = 1;
	for (int start = 0; start < TT.deck_size && order <= most; start++) {
		long long length = 0;
		for (int at = start; TT.stack[at] != seen; length++) {
			int from = static_cast<int>(TT.stack[at]);
			TT.stack[at] = seen;
			at = from;
		}
		if (length > 0)
			order = order / std::gcd(order, length) * length;
	}
	TT.period = order <= most ? order : 0;
	TT.period_end = TT.period * TT.line_size;
	if (TT.period > 0 && !map_period_table(std::max(TT.period_end, size_t{PERIOD_COPIES_SIZE})))
		TT.period = TT.period_end = 0;
	lay_out_deck();
}

/* Once the period is made, it is copied on so that writes carry many lines. */
static void
repeat_period(void)
{
	size_t once = TT.period_end;
	while (TT.period_end + once <= PERIOD_COPIES_SIZE) {
		memcpy(TT.period_text + TT.period_end, TT.period_text, once);
		TT.period_end += once;
	}
}

/*
 * Shows a line for each pacing number from the period's table, making the
 * lines on the first pass through the period.  Later passes take the numbers
 * in runs as long as the table allows, and write the lines as one span.
 */
static void
show_period(void)
{
	for (;;) {
		long long room =
		    TT.lines_made < TT.period ? 1 : (TT.period_end - TT.shown_upto) / TT.line_size;
		long long paced = read_paces(room);
		if (paced == 0)
			return;
		if (TT.lines_made < TT.period) {
			next_deck_line(TT.period_text + TT.lines_made * TT.line_size);
			if (TT.lines_made == TT.period)
				repeat_period();
		}
		TT.shown_upto += paced * TT.line_size;
		if (TT.shown_upto == TT.period_end) {
			flush_output();
			TT.shown_from = TT.shown_upto = 0;
		}
	}
}

/*
 * pileshuffle reads a pile count N from standard input and lays out a deck
 * of the cards 0 to 5N-1.  For every further number it reads, it prints the
 * deck on one line and then deals it into N piles of five and gathers them.
 */
int
tool_main(int argc, char **argv)
{
	arguments args;
	start(argc, argv, usage, nullptr, 0, &args);
	refuse_operands(&args,
	                "numbers are read from standard input, as in 'pileshuffle < numbers.txt'");
	long long count = 0;
	if (read_int_anywhere(&count, false)) {
		if (count > MAX_PILES)
			fail(1, "pile count %s is more than the %d piles a deck can hold",
			     last_token(), MAX_PILES);
		if (count < INT_MIN)
			fail(1, "pile count %s is outside the 32-bit range (at most %d piles)",
			     last_token(), MAX_PILES);
		TT.N = static_cast<int>(count);
	}
	TT.deck_size = TT.N > 0 ? 5 * TT.N : 0;
	TT.stack = TT.decks[0];
	widen_output_pipe();
	make_card_text();
	find_period();
	if (TT.period > 0) {
		show_period();
	} else {
		while (read_paces(1)) {
			if (out_len >= OUT_SIZE)
				flush_output();
			out_len = next_deck_line(out_buf + out_len) - out_buf;
		}
	}
	flush_output();
	give_back_unused_input();
	return 0;
}
