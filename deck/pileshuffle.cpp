/*
 * pileshuffle: deals a numbered deck of 5N cards into N piles and gathers it,
 * round by round, printing the deck before each round.
 *
 * The file reads top to bottom: the tables (deck, card texts, the period's
 * lines, the I/O buffers), input, output, the round and the period, main.
 */
#define TOOL "pileshuffle"
#include "../lib/input.hpp"
#include "../lib/pile_deal.hpp"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <sys/mman.h>

enum {
	MAX_PILES = 1010,
	MAX_CARDS = 5 * MAX_PILES,
	OUT_SIZE = 1 << 17,
	/* Room for a card's text, "%2d " of up to four digits, and its length. */
	CARD_SLOT = 8,
	DECK_LINE_SIZE = MAX_CARDS * CARD_SLOT + 1,
	/*
	 * The lines of one period of rounds, when they fit: N = 15 (3.4 MB) and
	 * N = 50 (7.6 MB) among others.  Its pages are touched only as lines
	 * are made, so a small deck's period costs it no more memory than that.
	 */
	PERIOD_TABLE_SIZE = 8 << 20,
	/* A table at least this large is asked to lie in huge pages, of this size. */
	HUGE_TABLE_SIZE = 1 << 20,
	HUGE_PAGE = 2 << 20,
	/*
	 * A short period is copied over and over up to this size, so that one
	 * write carries many lines.
	 */
	PERIOD_COPIES_SIZE = 1 << 17,
};

static int N;
static int deck_size;

/*
 * Cards never change value, so the text of each is made once: "%2d " in the
 * low bytes of a word, its length in the top byte.  A card is copied as a
 * whole word and the cursor moved by its length.
 */
static uint64_t card_word[MAX_CARDS];

/*
 * The deck, from its low end, held as its cards' words, so that a round
 * moves each card's text straight into the next deck and into its line.
 * stack is the deck now; a round deals it into the other half of decks.
 */
static uint64_t decks[2][MAX_CARDS];
static uint64_t *stack = decks[0];

/*
 * A round is a fixed permutation of the positions, so after `period` rounds
 * the deck is back in order and the lines repeat.  When a whole period of
 * lines fits in period_text, the lines are kept there as they are first made,
 * and from then on written straight from it: no dealing, no formatting.
 * Every line of a deck has the same cards, so the same size, line_size.
 * The table is mapped only once a period is found to fit, and only as large
 * as it needs: a deck whose period does not fit, and --help, need no room
 * for it, not even address space.
 */
static char *period_text;
static char *period_map;
static size_t period_map_size;
static long long period; /* 0 when the period's lines do not fit */
static size_t line_size;
static long long lines_made;          /* lines laid out so far, in the table or not */
static size_t period_end;             /* bytes in use: whole periods */
static size_t shown_from, shown_upto; /* what is due but not yet written */

/* A whole deck line always fits after a flush, and slots are copied whole. */
static char out_buf[OUT_SIZE + DECK_LINE_SIZE + CARD_SLOT];
static size_t out_len;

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
 * other number is read alone by read_int_anywhere.
 */
static long long
read_paces(long long most)
{
	char *at = in_pos;
	long long paced = 0;
	/* A block holds at most four number ends; the byte after it must be read too. */
	while (paced + 4 <= most && at + 8 < in_end) {
		uint64_t text = load_le64(at);
		uint64_t digits = digit_flags(text ^ 0x3030303030303030);
		if ((digits | space_flags(text)) != 0x8080808080808080)
			break;
		uint64_t ends = digits & ~digit_flags(load_word(at + 1));
		paced += ((ends >> 7) * 0x0101010101010101) >> 56;
		at += 8;
	}
	/* Back to the end of the last number, which is where the next read begins. */
	while (at > in_pos && is_space(at[-1]))
		at--;
	/* Here a number may go on from the last block: its rest is counted as it. */
	while (paced < most) {
		char *token = at;
		while (is_space(*token))
			token++;
		char *digits = token + (*token == '-' || *token == '+');
		int len = digit_run(load_word(digits));
		if (len == 0 || len == 8 || digits + len >= in_end)
			break;
		at = digits + len;
		paced++;
	}
	in_pos = at;
	if (paced > 0)
		return paced;
	long long ignored;
	return read_int_anywhere(&ignored);
}

static void
flush_output(void)
{
	size_t len = out_len;
	size_t from = shown_from;
	out_len = 0;
	shown_from = shown_upto;
	write_out(out_buf, len);
	if (shown_upto > from)
		write_out(period_text + from, shown_upto - from);
}

static void
make_card_text(void)
{
	for (int card = 0; card < deck_size; card++) {
		char slot[CARD_SLOT] = {};
		char *end = slot;
		if (card < 10)
			*end++ = ' ';
		end = std::to_chars(end, slot + CARD_SLOT - 1, card).ptr;
		*end++ = ' ';
		slot[CARD_SLOT - 1] = static_cast<char>(end - slot);
		card_word[card] = load_le64(slot);
	}
}

/* Lays out the deck as one line at out, each card as "%2d "; returns its end. */
static char *
format_deck(char *out)
{
	for (int i = 0; i < deck_size; i++) {
		store_le64(out, stack[i]);
		out += stack[i] >> 56;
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
 * One round, where lib/pile_deal.hpp says each card goes: the next deck is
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
	int piles = N > 0 ? N : 0;
	const uint64_t *singles = stack;
	const uint64_t *second_pairs = stack + piles;
	const uint64_t *first_pairs = stack + 3 * piles;
	uint64_t *next = stack == decks[0] ? decks[1] : decks[0];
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
	stack = next;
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
	return lines_made++ == 0 ? format_deck(out) : simulate_round(out);
}

static void
lay_out_deck(void)
{
	for (int i = 0; i < deck_size; i++)
		stack[i] = card_word[i];
}

/*
 * Maps a table for `used` bytes of lines and the slack a card's word store
 * runs past them; false where the system refuses, and the deck then does
 * without.
 *
 * Made page by page, a large period's table costs a page fault every
 * 4 KiB, which on a virtual machine cost six times making the lines.  In
 * huge pages it takes a handful: a run of 100,000 lines of N = 50 took 0.17
 * of the time it takes without the table, and 1.25 with the table in small
 * pages.  So a large table is aligned to a huge page and asked to lie in
 * them; where the system has none, nothing changes.
 */
static bool
map_period_table(size_t used)
{
	size_t size = used + CARD_SLOT;
	bool huge = used >= HUGE_TABLE_SIZE;
	size_t rounded = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
	period_map_size = huge ? rounded + HUGE_PAGE : size;
	void *map = mmap(nullptr, period_map_size, PROT_READ | PROT_WRITE,
	                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (map == MAP_FAILED)
		return false;
	period_map = static_cast<char *>(map);
	period_text = period_map;
	if (huge) {
		uintptr_t at = reinterpret_cast<uintptr_t>(period_map);
		period_text += (HUGE_PAGE - at % HUGE_PAGE) % HUGE_PAGE;
		madvise(period_text, rounded, MADV_HUGEPAGE);
	}
	return true;
}

/*
 * Finds the period: the least common multiple of the lengths of the cycles
 * that one round makes of the positions.  It is given up as soon as it grows
 * past what the table holds, before it could overflow.
 */
static void
find_period(void)
{
	line_size = 1;
	for (int card = 0; card < deck_size; card++)
		line_size += card_word[card] >> 56;
	long long most = PERIOD_TABLE_SIZE / line_size;
	/* A deck of positions: after one round, each holds where its card came from. */
	for (int i = 0; i < deck_size; i++)
		stack[i] = i;
	simulate_round(nullptr);
	const uint64_t seen = UINT64_MAX;
	long long order = 1;
	for (int start = 0; start < deck_size && order <= most; start++) {
		long long length = 0;
		for (int at = start; stack[at] != seen; length++) {
			int from = static_cast<int>(stack[at]);
			stack[at] = seen;
			at = from;
		}
		if (length > 0)
			order = order / std::gcd(order, length) * length;
	}
	period = order <= most ? order : 0;
	period_end = period * line_size;
	if (period > 0 && !map_period_table(std::max(period_end, size_t{PERIOD_COPIES_SIZE})))
		period = period_end = 0;
	lay_out_deck();
}

/* Once the period is made, it is copied on so that writes carry many lines. */
static void
repeat_period(void)
{
	size_t once = period_end;
	while (period_end + once <= PERIOD_COPIES_SIZE) {
		memcpy(period_text + period_end, period_text, once);
		period_end += once;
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
		long long room = lines_made < period ? 1 : (period_end - shown_upto) / line_size;
		long long paced = read_paces(room);
		if (paced == 0)
			return;
		if (lines_made < period) {
			next_deck_line(period_text + lines_made * line_size);
			if (lines_made == period)
				repeat_period();
		}
		shown_upto += paced * line_size;
		if (shown_upto == period_end) {
			flush_output();
			shown_from = shown_upto = 0;
		}
	}
}

/*
 * pileshuffle reads a pile count N from standard input and lays out a deck
 * of the cards 0 to 5N-1.  For every further number it reads, it prints the
 * deck on one line and then deals it into N piles of five and gathers them.
 */
int
main(int argc, char **argv)
{
	arguments args;
	start(argc, argv, usage, nullptr, 0, &args);
	refuse_operands(&args,
	                "numbers are read from standard input, as in 'pileshuffle < numbers.txt'");
	long long count;
	if (read_int_anywhere(&count, false)) {
		if (count > MAX_PILES)
			fail(1, "pile count %s is more than the %d piles a deck can hold",
			     last_token(), MAX_PILES);
		if (count < INT_MIN)
			fail(1, "pile count %s is outside the 32-bit range (at most %d piles)",
			     last_token(), MAX_PILES);
		N = static_cast<int>(count);
	}
	deck_size = N > 0 ? 5 * N : 0;
	widen_output_pipe();
	make_card_text();
	find_period();
	if (period > 0) {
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
