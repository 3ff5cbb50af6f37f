/*
 * deckperiod: how a pile shuffle moves a deck.  A deal puts the cards, from
 * the top of the deck, into N piles a pass at a time, in groups of the
 * pattern's sizes, and gathers the piles back; by default it is
 * pileshuffle's round, 5N cards dealt two, two and one.  Tells after how
 * many rounds the deck is first back in order, how its positions form
 * cycles, and what the deck is after any number of rounds, exactly, for
 * decks far larger than pileshuffle prints.
 *
 * The file reads top to bottom: the deal, the tables (the deal's positions,
 * the cycles, the cycle lengths, the buffers), messages, input, output, the
 * deal and its cycles, the modes, the arguments, main.
 */
#define TOOL "deckperiod"
#include "../lib/input.hpp"

#include <gmp.h>
#include <sys/mman.h>

enum {
	MAX_CARDS = 5000000,
	/* A pattern's sizes, with their commas, fill at most one argument (128 KiB). */
	MAX_PASSES = 65536,
	/*
	 * A deck's cycle lengths add up to its cards, so it has fewer than
	 * 3163 different ones (1 + 2 + ... + 3163 > 5,000,000): a table of
	 * 8192 slots holds them, never more than 40% full.
	 */
	LENGTH_SLOTS = 8192,
	OUT_SIZE = 1 << 16,
	/*
	 * Room past OUT_SIZE for the longest text written at once: a period.
	 * The order of a permutation of n points is below e^(1.05314 sqrt(n ln n))
	 * (Massias, Nicolas, Robin), fewer than 4100 digits for 5,000,000 cards.
	 */
	OUT_ROOM = 8192,
	/* Decks of up to this many cards (a 1 MiB table) are dealt; see is_worked_out. */
	TABLE_CARDS = 1 << 18,
};

/* Marks a cycle's first position in cycle_at. */
static const uint32_t CYCLE_START = 1u << 31;

/* The deal: pass t gives each pile pass_size[t % passes] cards; by default 2, 2, 1. */
static uint32_t pass_size[MAX_PASSES];
static uint32_t passes;
static uint64_t pattern_cards; /* the pattern's sizes added up */
static uint32_t cards_given;   /* --cards, or 0: the pattern's cards for each pile */
static bool face_down;         /* each pile is gathered upside down */
static bool last_on_top;       /* the last pile is gathered on top */

static uint32_t N;
static uint32_t deck_size;

/*
 * The tables are mapped as large as the largest deck so far, and only in
 * the modes that use them, so that a small deck or --help needs little
 * memory.
 */

/* Positions already walked, one bit each. */
static uint64_t *walked;
static size_t walked_room;

/* Where a dealt round sends each position's card; not for pileshuffle's own on a large deck. */
static uint32_t *next_at;
static size_t next_room;

/* Every cycle, one after another, its first position marked CYCLE_START. */
static uint32_t *cycle_at;
static size_t cycle_room;

/* The deck after some rounds: deck_at[p] is the card at position p. */
static uint32_t *deck_at;
static size_t deck_room;

/*
 * The different cycle lengths of the deck, open-addressed (0 is a free
 * slot), with the rounds that --round moves a cycle of each length.
 * used_slots lists the slots in use, so that only they are cleared.
 */
static uint32_t length_at[LENGTH_SLOTS];
static uint32_t shift_at[LENGTH_SLOTS];
static uint32_t used_slots[LENGTH_SLOTS];
static int lengths;

static mpz_t period;
static mpz_t rounds_left; /* the rounds asked for, less whole periods */

static char out_buf[OUT_SIZE + OUT_ROOM];
static size_t out_len;

static const char usage[] =
    "usage: deckperiod [DEAL] [N...]\n"
    "       deckperiod [DEAL] --cycles N\n"
    "       deckperiod [DEAL] --round R N\n"
    "       deckperiod [DEAL] --rounds R N\n"
    "\n"
    "Tells how a pile shuffle moves a deck dealt into N piles.  With N's,\n"
    "writes a line for each: N and the number of rounds after which the deck\n"
    "is first back in order.  Without, reads the N's from standard input.\n"
    "\n"
    "  --cycles N     the cycles of the positions, one a line: the length,\n"
    "                 then the positions in the order a card travels them\n"
    "  --round R N    the deck after R rounds (R >= 0, any size), as\n"
    "                 pileshuffle prints it\n"
    "  --rounds R N   the deck after 0, 1, ..., R rounds, a line each\n"
    "\n"
    "The deal (DEAL), by default pileshuffle's: 5N cards, from the top, two to\n"
    "each pile, two more, then one, the first pile gathered on top.\n"
    "  --deal G1,G2,...  each pass gives each pile the next size of the\n"
    "                    pattern, until the deck runs out (1 to 5000000 each)\n"
    "  --cards D         a deck of D cards (1 to 5000000), not N times the\n"
    "                    pattern's sum; N may be 1 to D\n"
    "  --face-down       each pile's order is reversed when it is gathered\n"
    "  --last-on-top     the last pile is gathered on top\n"
    "\n"
    "Numbers are an optional sign and decimal digits.  An option may be given\n"
    "once; '--' ends the options.\n"
    "\n"
    "Example:  deckperiod --deal 1 --cards 60 7\n"
    "\n"
    "Exit status: 0 on success, 1 on a bad pile count on standard input, a\n"
    "read or write error or too little memory, 2 on bad arguments.\n";

/* The most piles a deck of the deal may have. */
static uint32_t
most_piles(void)
{
	return cards_given ? cards_given : static_cast<uint32_t>(MAX_CARDS / pattern_cards);
}

/*
 * What a number spells, or 0 with a message about it, what it names:
 * "pile count", say, for whole numbers from 1 to most.
 */
static uint32_t
number_from(const number_reader *reader, const char *what, uint32_t most, char *why,
            size_t why_size)
{
	const char *text = shown(reader->text, reader->text_len);
	if (reader->bad || !reader->digits) {
		snprintf(why, why_size, "%s '%s' is not a whole number", what, text);
		return 0;
	}
	if ((reader->sign < 0 && reader->value != 0) || reader->value == 0 ||
	    reader->value > most) {
		snprintf(why, why_size, "%s '%s' is not from 1 to %u", what, text, most);
		return 0;
	}
	return static_cast<uint32_t>(reader->value);
}

/* A number from 1 to most among the arguments, or a usage error. */
static uint32_t
number_argument(const char *arg, const char *what, uint32_t most)
{
	number_reader reader = read_number(arg, strlen(arg), most);
	char why[256];
	uint32_t value = number_from(&reader, what, most, why, sizeof why);
	if (value == 0)
		usage_error("%s", why);
	return value;
}

/*
 * Reads the next white-space-separated token of standard input as a pile
 * count.  Returns 0 at the end of the input; a token that is no pile count
 * ends the run with a message.  Tokens may be of any length: only their
 * first bytes are kept, for the message.
 */
static uint32_t
read_pile_count(void)
{
	for (;;) {
		while (in_pos < in_end && is_space(*in_pos))
			in_pos++;
		if (in_pos < in_end)
			break;
		if (!fill_input())
			return 0;
	}
	number_reader reader = {};
	reader.limit = MAX_CARDS;
	for (;;) {
		while (in_pos < in_end && !is_space(*in_pos))
			take_number_byte(&reader, *in_pos++);
		if (in_pos < in_end || !fill_input())
			break;
	}
	char why[256];
	uint32_t piles = number_from(&reader, "pile count", most_piles(), why, sizeof why);
	if (piles == 0)
		fail(1, "%s", why);
	return piles;
}

/* The digits of a round count, a whole number of 0 or more; else a usage error. */
static const char *
round_digits(const char *arg)
{
	number_reader reader = read_number(arg, strlen(arg), UINT64_MAX - 1);
	if (reader.bad || !reader.digits || (reader.sign < 0 && reader.value != 0))
		usage_error("round count '%s' is not a whole number of 0 or more",
		            shown(arg, strlen(arg)));
	return arg + (*arg == '+' || *arg == '-');
}

static void
flush_output(void)
{
	write_buffer(out_buf, &out_len);
}

/* Every put below writes less than OUT_ROOM bytes. */
static void
make_room(void)
{
	if (out_len >= OUT_SIZE)
		flush_output();
}

static void
put_char(char c)
{
	out_buf[out_len++] = c;
}

static void
put_uint(uint32_t value)
{
	out_len += format_decimal(out_buf + out_len, value);
}

/* A card as pileshuffle shows it, "%2d ". */
static void
put_card(uint32_t card)
{
	if (card < 10)
		put_char(' ');
	put_uint(card);
	put_char(' ');
}

static void
put_big(const mpz_t value)
{
	if (mpz_sizeinbase(value, 10) + 2 > OUT_ROOM)
		fail(1, "a number of more than %d digits", OUT_ROOM - 2);
	mpz_get_str(out_buf + out_len, 10, value);
	out_len += strlen(out_buf + out_len);
}

/*
 * A table of one entry a card (or, for the walk's marks, a word for 64
 * cards), mapped or grown to hold a deck of `cards`.  Growing doubles, so
 * that counts read one by one remap only a few times.
 */
template <class Entry>
static Entry *
cards_table(Entry *table, size_t *room, uint32_t cards, size_t per_entry = 1)
{
	size_t need = (cards + per_entry - 1) / per_entry;
	if (need <= *room)
		return table;
	size_t want = *room * 2 > need ? *room * 2 : need;
	if (table)
		munmap(table, *room * sizeof *table);
	void *map = mmap(nullptr, want * sizeof *table, PROT_READ | PROT_WRITE,
	                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (map == MAP_FAILED)
		fail(1, "not enough memory for a deck of %u cards", cards);
	*room = want;
	return static_cast<Entry *>(map);
}

/*
 * Where pileshuffle's round moves the card at position p, worked out
 * rather than looked up: no table, so a large deck costs only the walk's
 * marks, and walks five times faster than through a table that misses the
 * cache.  The round deals from the high end two cards to each of the N
 * piles, two more to each, then one to each, and gathers the piles with the
 * last at the low end: pile N-1-q lands at positions 5q to 5q+4 and holds,
 * from the bottom, the card dealt last from position q, the second pair
 * from positions N+2q and N+2q+1, and the first pair from 3N+2q and
 * 3N+2q+1.
 */
static uint32_t
pileshuffle_next(uint32_t p)
{
	if (p < N)
		return 5 * p;
	if (p < 3 * N)
		return 5 * ((p - N) >> 1) + 1 + ((p - N) & 1);
	return 5 * ((p - 3 * N) >> 1) + 3 + ((p - 3 * N) & 1);
}

static uint32_t
table_next(uint32_t p)
{
	return next_at[p];
}

/*
 * Fills next_at for a deal of deck_size cards into N piles.  The cards
 * come off the top, position deck_size - 1 first; a pile holds its cards
 * in the order dealt, so the j-th card of a pile in pass t (counting from
 * 0) is its card base + j, base being what each pile got in passes before.
 * Gathered, the piles lie one above another from the top, each from its
 * first card down (or, face down, from its last).
 */
static void
deal_cards(void)
{
	/*
	 * Every pass but the last gives every pile the same: full cards a
	 * pile.  The last, of size last, gives it to the first long_piles
	 * piles, then short_cards to one more, and nothing to the others.
	 */
	uint32_t full = 0, last = 0, long_piles = 0, short_cards = 0;
	uint32_t left = deck_size;
	for (uint32_t t = 0; left > 0; t = t + 1 == passes ? 0 : t + 1) {
		uint32_t size = pass_size[t];
		if (static_cast<uint64_t>(N) * size <= left) {
			left -= N * size;
			full += size;
		} else {
			last = size;
			long_piles = left / size;
			short_cards = left % size;
			left = 0;
		}
	}
	uint32_t top = deck_size - 1;
	/* Face down, a pile's later cards lie higher. */
	uint32_t step = face_down ? 1 : UINT32_MAX;
	uint32_t dealt = 0, base = 0;
	if (long_piles == 0 && short_cards == 0) {
		/*
		 * Every pass is whole and every pile alike, so where a pile's
		 * cards go moves on by a pile's cards from pile to pile: a
		 * strided loop over the piles for each card of a group, without
		 * the piles' sizes worked out one by one (the table of N = 1 ...
		 * 1010 in a quarter less time).
		 */
		uint32_t pile_step = last_on_top ? full : 0u - full;
		uint32_t first_above = last_on_top ? deck_size - full : 0;
		for (uint32_t t = 0; dealt < deck_size; t = t + 1 == passes ? 0 : t + 1) {
			uint32_t size = pass_size[t];
			uint32_t to = top - first_above - (face_down ? full - 1 - base : base);
			for (uint32_t j = 0; j < size; j++, to += step) {
				uint32_t *from = next_at + (top - dealt - j);
				uint32_t lands = to;
				for (uint32_t pile = 0; pile < N;
				     pile++, from -= size, lands += pile_step)
					*from = lands;
			}
			dealt += N * size;
			base += size;
		}
		return;
	}
	for (uint32_t t = 0; dealt < deck_size; t = t + 1 == passes ? 0 : t + 1) {
		uint32_t size = pass_size[t];
		uint32_t before = 0; /* the cards of the piles before this one */
		for (uint32_t pile = 0; pile < N && dealt < deck_size; pile++) {
			uint32_t pile_size = full + (pile < long_piles    ? last
			                             : pile == long_piles ? short_cards
			                                                  : 0);
			uint32_t above = last_on_top ? deck_size - before - pile_size : before;
			before += pile_size;
			uint32_t to = top - above - (face_down ? pile_size - 1 - base : base);
			uint32_t take = size < deck_size - dealt ? size : deck_size - dealt;
			uint32_t *from = next_at + (top - dealt);
			for (uint32_t j = 0; j < take; j++, to += step)
				*from-- = to;
			dealt += take;
		}
		base += size;
	}
}

/* The slot of a cycle length in length_at: where it is, or the free one where it goes. */
static int
length_slot(uint32_t length)
{
	uint32_t slot = (length * 2654435761u) >> 19;
	while (length_at[slot] != 0 && length_at[slot] != length)
		slot = (slot + 1) % LENGTH_SLOTS;
	return static_cast<int>(slot);
}

static void
note_length(uint32_t length)
{
	int slot = length_slot(length);
	if (length_at[slot] == 0) {
		length_at[slot] = length;
		used_slots[lengths++] = slot;
	}
}

static uint64_t
cards_for(uint32_t piles)
{
	return cards_given ? cards_given : piles * pattern_cards;
}

/*
 * pileshuffle's own round on a large deck is worked out by
 * pileshuffle_next; a small deck's table, held in the cache, is faster.
 */
static bool
is_worked_out(void)
{
	return deck_size > TABLE_CARDS && !cards_given && !face_down && !last_on_top &&
	       passes == 3 && pass_size[0] == 2 && pass_size[1] == 2 && pass_size[2] == 1;
}

/* Sets up a deck of N piles, none of its positions walked; false where the round is worked out. */
static bool
set_up_deck(uint32_t piles)
{
	N = piles;
	deck_size = static_cast<uint32_t>(cards_for(piles));
	walked = cards_table(walked, &walked_room, deck_size, 64);
	memset(walked, 0, (deck_size + 63) / 64 * sizeof *walked);
	for (int i = 0; i < lengths; i++)
		length_at[used_slots[i]] = 0;
	lengths = 0;
	if (is_worked_out())
		return false;
	next_at = cards_table(next_at, &next_room, deck_size);
	deal_cards();
	return true;
}

static bool
was_walked(uint32_t p)
{
	return walked[p >> 6] >> (p & 63) & 1;
}

static void
mark_walked(uint32_t p)
{
	walked[p >> 6] |= uint64_t{1} << (p & 63);
}

/*
 * Notes the length of every cycle, walking `walkers` of them at once: a
 * walk through a large dealt table waits on the memory at each step, and
 * walks side by side overlap their waits (a deck of 5,000,000 cards in 55%
 * of the time; where the steps are worked out, or the table is small, the
 * waits are short, and one walker is as fast or faster).  Each walker
 * stops at the first walked position it meets, which is where a walker
 * began: itself, if its cycle is its own, or another on the same cycle,
 * whose stretch follows its own.  Starts are taken in order, so each
 * cycle's first start is its smallest position.
 */
template <uint32_t (*next)(uint32_t), uint32_t walkers_at_most>
static void
note_cycle_lengths(void)
{
	enum { WALKERS = walkers_at_most };
	uint32_t start = 0;
	for (;;) {
		uint32_t began[WALKERS], at[WALKERS], steps[WALKERS], meets[WALKERS];
		uint32_t walkers = 0;
		for (; walkers < WALKERS; walkers++) {
			while (start < deck_size && was_walked(start))
				start++;
			if (start == deck_size)
				break;
			mark_walked(start);
			began[walkers] = start;
			at[walkers] = next(start);
			steps[walkers] = 1;
			meets[walkers] = WALKERS;
		}
		if (walkers == 0)
			return;
		for (uint32_t left = walkers; left > 0;) {
			for (uint32_t w = 0; w < walkers; w++) {
				if (meets[w] != WALKERS)
					continue;
				uint32_t p = at[w];
				if (was_walked(p)) {
					uint32_t v = 0;
					while (began[v] != p)
						v++;
					meets[w] = v;
					left--;
				} else {
					mark_walked(p);
					at[w] = next(p);
					steps[w]++;
				}
			}
		}
		/* The stretches of one cycle, each followed by the next, add up to it. */
		for (uint32_t w = 0; w < walkers; w++) {
			if (steps[w] == 0)
				continue;
			uint32_t length = 0;
			for (uint32_t v = w; steps[v] != 0; v = meets[v]) {
				length += steps[v];
				steps[v] = 0;
			}
			note_length(length);
		}
	}
}

static void
find_period(void)
{
	mpz_set_ui(period, 1);
	for (int i = 0; i < lengths; i++)
		mpz_lcm_ui(period, period, length_at[used_slots[i]]);
}

static void
write_period(uint32_t piles)
{
	if (set_up_deck(piles))
		note_cycle_lengths<table_next, 4>();
	else
		note_cycle_lengths<pileshuffle_next, 1>();
	find_period();
	make_room();
	put_uint(piles);
	put_char(' ');
	put_big(period);
	put_char('\n');
}

/*
 * Walks every cycle into cycle_at, one after another, each from its
 * smallest position, in the order of that position, and notes the
 * lengths.  One walk a cycle: through a dealt table, each step may miss
 * the cache.
 */
template <uint32_t (*next)(uint32_t)>
static void
walk_cycles(void)
{
	uint32_t at = 0;
	for (uint32_t start = 0; start < deck_size; start++) {
		if (was_walked(start))
			continue;
		uint32_t first = at;
		uint32_t p = start;
		do {
			mark_walked(p);
			cycle_at[at++] = p;
			p = next(p);
		} while (p != start);
		cycle_at[first] |= CYCLE_START;
		note_length(at - first);
	}
}

static void
collect_cycles(uint32_t piles)
{
	bool dealt = set_up_deck(piles);
	cycle_at = cards_table(cycle_at, &cycle_room, deck_size);
	if (dealt)
		walk_cycles<table_next>();
	else
		walk_cycles<pileshuffle_next>();
	find_period();
}

/* The length of the cycle that begins at cycle_at[first]. */
static uint32_t
cycle_length(uint32_t first)
{
	uint32_t end = first + 1;
	while (end < deck_size && !(cycle_at[end] & CYCLE_START))
		end++;
	return end - first;
}

/* The cycles, each from its smallest position, in the order of that position. */
static void
write_cycles(uint32_t piles)
{
	collect_cycles(piles);
	for (uint32_t first = 0; first < deck_size;) {
		uint32_t length = cycle_length(first);
		make_room();
		put_uint(length);
		for (uint32_t k = 0; k < length; k++) {
			make_room();
			put_char(' ');
			put_uint(cycle_at[first + k] & ~CYCLE_START);
		}
		put_char('\n');
		first += length;
	}
}

/*
 * Lays out the deck after some rounds in deck_at and writes it as
 * pileshuffle does.  The card that began at the k-th position of a cycle
 * of length L has moved s = rounds mod L positions on along it; shift
 * gives s for each length.  A card begins at the position of its number.
 */
static void
write_deck(uint32_t (*shift)(uint32_t length))
{
	for (uint32_t first = 0; first < deck_size;) {
		uint32_t length = cycle_length(first);
		uint32_t s = shift(length);
		for (uint32_t k = 0; k < length; k++) {
			uint32_t lands = k + s < length ? k + s : k + s - length;
			deck_at[cycle_at[first + lands] & ~CYCLE_START] =
			    cycle_at[first + k] & ~CYCLE_START;
		}
		first += length;
	}
	for (uint32_t p = 0; p < deck_size; p++) {
		make_room();
		put_card(deck_at[p]);
	}
	put_char('\n');
}

/*
 * Takes the rounds R, decimal digits of any number, modulo the period: a
 * cycle of length L is back where it began after any multiple of L rounds,
 * so only R mod L counts, and every L divides the period.  Nine digits at a
 * time, so that the work is linear in the digits and the memory is that of
 * the period.
 */
static void
reduce_rounds(const char *digits)
{
	mpz_set_ui(rounds_left, 0);
	while (*digits) {
		unsigned long chunk = 0, scale = 1;
		for (int i = 0; i < 9 && *digits; i++, digits++) {
			chunk = chunk * 10 + (*digits - '0');
			scale *= 10;
		}
		mpz_mul_ui(rounds_left, rounds_left, scale);
		mpz_add_ui(rounds_left, rounds_left, chunk);
		if (mpz_cmp(rounds_left, period) >= 0)
			mpz_tdiv_r(rounds_left, rounds_left, period);
	}
}

static uint32_t
shift_of_huge_round(uint32_t length)
{
	return shift_at[length_slot(length)];
}

/* The deck after R rounds, as pileshuffle prints line R + 1. */
static void
write_round(const char *rounds, uint32_t piles)
{
	collect_cycles(piles);
	deck_at = cards_table(deck_at, &deck_room, deck_size);
	reduce_rounds(rounds);
	for (int i = 0; i < lengths; i++)
		shift_at[used_slots[i]] = mpz_fdiv_ui(rounds_left, length_at[used_slots[i]]);
	write_deck(shift_of_huge_round);
}

static uint64_t round_now;

static uint32_t
shift_of_round_now(uint32_t length)
{
	return static_cast<uint32_t>(round_now % length);
}

/* The deck after 0, 1, ..., R rounds, as pileshuffle prints R + 1 lines. */
static void
write_rounds(uint64_t rounds, uint32_t piles)
{
	collect_cycles(piles);
	deck_at = cards_table(deck_at, &deck_room, deck_size);
	for (round_now = 0;; round_now++) {
		write_deck(shift_of_round_now);
		if (round_now == rounds)
			break;
	}
}

/* --deal's pattern: pass sizes from 1 to MAX_CARDS, separated by single commas. */
static void
take_pattern(const char *arg)
{
	passes = 0;
	pattern_cards = 0;
	const char *size = arg;
	for (;;) {
		const char *comma = strchr(size, ',');
		size_t len = comma ? static_cast<size_t>(comma - size) : strlen(size);
		if (len == 0)
			usage_error("deal '%s' is not pass sizes separated by commas",
			            shown(arg, strlen(arg)));
		if (passes == MAX_PASSES)
			usage_error("deal has more than %d pass sizes", MAX_PASSES);
		number_reader reader = read_number(size, len, MAX_CARDS);
		char why[256];
		uint32_t cards = number_from(&reader, "pass size", MAX_CARDS, why, sizeof why);
		if (cards == 0)
			usage_error("%s", why);
		pass_size[passes++] = cards;
		pattern_cards += cards;
		if (!comma)
			break;
		size = comma + 1;
	}
}

/*
 * deckperiod tells how a pile shuffle moves a deck of N piles: after how
 * many rounds every card is back (for each N given, or read from standard
 * input), the cycles the positions form (--cycles), or the deck after any
 * number of rounds (--round, --rounds).
 */
int
main(int argc, char **argv)
{
	static const option_spec options[] = {
	    {"--cycles", nullptr},
	    {"--round", "--round needs a number of rounds"},
	    {"--rounds", "--rounds needs a number of rounds"},
	    {"--deal", "--deal needs pass sizes"},
	    {"--cards", "--cards needs a number of cards"},
	    {"--face-down", nullptr},
	    {"--last-on-top", nullptr},
	};
	enum { CYCLES, ROUND, ROUNDS, DEAL, CARDS, FACE_DOWN, LAST_ON_TOP, OPTIONS };
	static_assert(OPTIONS == sizeof options / sizeof options[0]);
	/* Every argument is checked before the first line, so that a bad one leaves no output. */
	arguments args;
	start(argc, argv, usage, options, OPTIONS, &args);
	const char **given = args.given;
	if (given[ROUND])
		given[ROUND] = round_digits(given[ROUND]);
	if (given[ROUNDS])
		given[ROUNDS] = round_digits(given[ROUNDS]);
	take_pattern(given[DEAL] ? given[DEAL] : "2,2,1");
	if (given[CARDS])
		cards_given = number_argument(given[CARDS], "card count", MAX_CARDS);
	face_down = given[FACE_DOWN];
	last_on_top = given[LAST_ON_TOP];
	int mode = given[CYCLES] ? CYCLES : given[ROUND] ? ROUND : given[ROUNDS] ? ROUNDS : -1;
	for (int other = mode + 1; mode >= 0 && other <= ROUNDS; other++)
		if (given[other])
			usage_error("%s and %s do not go together", options[mode].name,
			            options[other].name);
	int counts = args.operand_count;
	if (mode >= 0 && counts != 1)
		usage_error("%s takes exactly one pile count", options[mode].name);
	if (!cards_given && pattern_cards > MAX_CARDS)
		usage_error("deal gives each pile more than %d cards; give --cards", MAX_CARDS);
	uint32_t piles = 0;
	for (int i = 0; i < counts; i++)
		piles = number_argument(args.operands[i], "pile count", most_piles());

	mpz_init(period);
	mpz_init(rounds_left);
	if (mode == CYCLES) {
		write_cycles(piles);
	} else if (mode == ROUND) {
		write_round(given[ROUND], piles);
	} else if (mode == ROUNDS) {
		write_rounds(
		    read_number(given[ROUNDS], strlen(given[ROUNDS]), UINT64_MAX - 1).value, piles);
	} else if (counts > 0) {
		for (int i = 0; i < counts; i++)
			write_period(number_argument(args.operands[i], "pile count", most_piles()));
	} else {
		while ((piles = read_pile_count()) != 0)
			write_period(piles);
	}
	flush_output();
	return 0;
}
