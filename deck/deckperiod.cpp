/*
 * deckperiod: how a fixed shuffle moves a deck.  The shuffle is a pile
 * shuffle, a faro, or any round given as the deck it makes of one in order.
 * A deal puts the cards, from the top of the deck, into N piles a pass at a
 * time, in groups of the pattern's sizes, and gathers the piles back; by
 * default it is pileshuffle's round, 5N cards dealt two, two and one.
 * Tells after how many rounds the deck is first back in order, how its
 * positions form cycles, what the deck is after any number of rounds, and
 * after how many it first shows a given order, exactly, for decks far
 * larger than pileshuffle prints.
 *
 * The file reads top to bottom: the shuffle, the tables (the round's
 * positions, the cycles, the cycle lengths, the buffers), messages, input,
 * output, the shuffles and their cycles, the modes, the arguments, main.
 */
#define TOOL "deckperiod"
#include "../lib/big.hpp"
#include "../lib/input.hpp"
#include "../lib/pile_deal.hpp"

#include <sys/mman.h>

enum {
	MAX_CARDS = 5000000,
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
	/* Decks of up to this many cards (a 1 MiB table) are dealt; see is_pileshuffle_worked_out.
	 */
	TABLE_CARDS = 1 << 18,
	/* A table at least this large is asked to lie in huge pages: see cards_table. */
	HUGE_TABLE = 4 << 20,
	/*
	 * Stretches walked side by side through a table of more than TABLE_CARDS
	 * cards: see note_cycle_lengths.  A smaller table is walked alone.
	 */
	TABLE_WALKERS = 16,
	/* Stretches a walker may begin in one round: see walk_stretches. */
	STRETCHES_A_WALKER = 16,
};

/* Marks a cycle's first position in cycle_at. */
static const uint32_t CYCLE_START = 1u << 31;

/* What shuffles the deck: piles dealt and gathered, a round given as a deck, or a faro. */
enum shuffle_kind { PILES, GIVEN, FARO_OUT, FARO_IN };
static shuffle_kind shuffle = PILES;

/*
 * The deal: pass t gives each pile pass_size[t % passes] cards; by default
 * 2, 2, 1.  The table is as large as its argument needs.
 */
static uint32_t *pass_size;
static size_t pass_room;
static uint32_t passes;
static uint64_t pattern_cards; /* the pattern's sizes added up */
static uint32_t cards_given;   /* --cards, or 0: the pattern's cards for each pile */
static uint32_t given_cards;   /* the cards of --shuffle's deck */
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

/* A deck read from a file, as deck_at holds one: --shuffle's, then --when's. */
static uint32_t *line_at;
static size_t line_room; /* in bytes */
static uint32_t *target_at;
static size_t target_room; /* in bytes */

/*
 * The different cycle lengths of the deck, open-addressed (0 is a free
 * slot), with the rounds that --round moves a cycle of each length, or
 * that --when finds it needs (NO_SHIFT before it knows).  used_slots lists
 * the slots in use, so that only they are cleared.
 */
static uint32_t length_at[LENGTH_SLOTS];
static uint32_t shift_at[LENGTH_SLOTS];
static const uint32_t NO_SHIFT = UINT32_MAX;
static uint32_t used_slots[LENGTH_SLOTS];
static int lengths;

static mpz_t period;
static mpz_t rounds_left; /* the rounds asked for, less whole periods */

static char out_buf[OUT_SIZE + OUT_ROOM];
static size_t out_len;

static const char usage[] =
    "usage: deckperiod [DEAL] [N...]\n"
    "       deckperiod [DEAL] --cycles N | --round R N | --rounds R N | --when FILE N\n"
    "       deckperiod --shuffle FILE | --faro out|in --cards D [MODE]\n"
    "\n"
    "Tells how a fixed shuffle moves a deck: by default, a pile shuffle into\n"
    "N piles.  With N's, writes a line for each: N and the number of rounds\n"
    "after which the deck is first back in order.  Without, reads the N's\n"
    "from standard input.  Decks are lines of cards from position 0, the\n"
    "bottom card, to the top card, as pileshuffle prints them.\n"
    "\n"
    "MODE, one of:\n"
    "  --cycles       the cycles of the positions, one a line: the length,\n"
    "                 then the positions in the order a card travels them\n"
    "  --round R      the deck after R rounds (R >= 0, any size)\n"
    "  --rounds R     the deck after 0, 1, ..., R rounds, a line each\n"
    "  --when FILE    the least number of rounds after which the deck is as\n"
    "                 the deck in FILE, or 'never'\n"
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
    "Other shuffles, without a pile count:\n"
    "  --shuffle FILE    the round that makes of a deck in order the deck in\n"
    "                    FILE ('-': standard input)\n"
    "  --faro out|in     a perfect riffle of D cards, D even: an out-faro keeps\n"
    "                    the top card on top, an in-faro moves it to second\n"
    "\n"
    "Numbers are an optional sign and decimal digits.  An option may be given\n"
    "once, its value after it or after '='; '--' ends the options.\n"
    "\n"
    "Examples:  deckperiod --deal 1 --cards 60 7\n"
    "           deckperiod --faro in --cards 52 --when reversed.txt\n"
    "\n"
    "Exit status: 0 on success, 1 on a bad pile count on standard input, a\n"
    "file that cannot be read, a read or write error or too little memory,\n"
    "2 on bad arguments or a bad deck file.\n";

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
 * The token at in_pos, up to white space, across refills, as a number of
 * at most `limit`: tokens may be of any length, and only their first bytes
 * are kept, for a message.  A token is read no further than what judges
 * it: once it holds a byte no number has, or its value passes the limit,
 * and its first bytes are kept, the rest cannot change what is said of
 * it, and an endless token ends there.
 */
static number_reader
read_token(uint64_t limit)
{
	number_reader reader = {};
	reader.limit = limit;
	for (;;) {
		while (in_pos < in_end && !is_space(*in_pos)) {
			take_number_byte(&reader, *in_pos++);
			if (reader.text_len > TOKEN_SHOWN && (reader.bad || reader.value > limit))
				return reader;
		}
		if (in_pos < in_end || !fill_input())
			return reader;
	}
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
	number_reader reader = read_token(MAX_CARDS);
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
put_text(const char *text)
{
	append_text(out_buf, &out_len, text);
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
	out_len += format_big(out_buf + out_len, value);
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
	if (want * sizeof *table >= HUGE_TABLE)
		madvise(map, want * sizeof *table, MADV_HUGEPAGE);
	*room = want;
	return static_cast<Entry *>(map);
}

/*
 * Where pileshuffle's round moves the card at position p, worked out
 * rather than looked up: no table, so a large deck costs only the walk's
 * marks, and walks five times faster than through a table that misses the
 * cache.
 */
static uint32_t
pileshuffle_next(uint32_t p)
{
	return pile_deal_to(N, p);
}

static uint32_t
table_next(uint32_t p)
{
	return next_at[p];
}

/*
 * Where a faro moves the card at position p: the deck of deck_size cards,
 * an even number, cut into halves and interleaved card by card.  Positions
 * count from the bottom, as a deck's line shows them.  An out-faro keeps
 * the top and the bottom card where they are, so the lower half goes to
 * the even positions and the upper half to the odd ones; an in-faro moves
 * the top card to second place, so the lower half goes to the odd ones.
 * Worked out, not looked up: a large deck's table would miss the cache at
 * every step.
 */
static uint32_t
faro_next(uint32_t p)
{
	uint32_t half = deck_size / 2;
	uint32_t upper = p >= half;
	return 2 * (p - upper * half) + (upper ^ (shuffle == FARO_IN));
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
	/* Fibonacci hashing: the product's top 13 bits pick one of the 8192 slots. */
	static_assert(LENGTH_SLOTS == 1 << (32 - 19));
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

/* How the walks find where a round sends a card. */
enum stepper { BY_TABLE, BY_PILESHUFFLE, BY_FARO };

/*
 * pileshuffle's own round on a large deck is worked out by
 * pileshuffle_next; a small deck's table, held in the cache, is faster.
 */
static bool
is_pileshuffle_worked_out(void)
{
	return shuffle == PILES && deck_size > TABLE_CARDS && !cards_given && !face_down &&
	       !last_on_top && passes == 3 && pass_size[0] == 2 && pass_size[1] == 2 &&
	       pass_size[2] == 1;
}

/*
 * Sets up a deck, of N piles for a pile shuffle, none of its positions
 * walked, and says how to step through it.  A round given as a deck was
 * laid out in next_at as it was read; a faro is always worked out.
 */
static stepper
set_up_deck(uint32_t piles)
{
	N = piles;
	deck_size = shuffle == PILES   ? static_cast<uint32_t>(cards_for(piles))
	            : shuffle == GIVEN ? given_cards
	                               : cards_given;
	walked = cards_table(walked, &walked_room, deck_size, 64);
	memset(walked, 0, (deck_size + 63) / 64 * sizeof *walked);
	for (int i = 0; i < lengths; i++)
		length_at[used_slots[i]] = 0;
	lengths = 0;
	if (shuffle == FARO_OUT || shuffle == FARO_IN)
		return BY_FARO;
	if (is_pileshuffle_worked_out())
		return BY_PILESHUFFLE;
	if (shuffle == PILES) {
		next_at = cards_table(next_at, &next_room, deck_size);
		deal_cards();
	}
	return BY_TABLE;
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
 * One round of stretches of cycles: where each began, how many positions
 * it walked, and which stretch's start it met.  Stretches are numbered in
 * the order of their starts.
 */
template <uint32_t walkers_at_most> struct stretches {
	enum { MOST = walkers_at_most * STRETCHES_A_WALKER };
	uint32_t began[MOST], steps[MOST], meets[MOST];
	uint32_t count;
};

/*
 * Walks a round of stretches, up to walkers_at_most at once, each from the
 * smallest position not walked yet, *start on: a walk through a large
 * table waits on the memory at each step, and walks side by side overlap
 * their waits.  Each walker stops at the first walked position it meets,
 * which is where a stretch of this round began: its own, if its cycle is
 * its own, or another's on the same cycle, whose stretch follows its own.
 * A walker that stops begins the next stretch at once, until the round
 * has begun its most, so that the walkers stay busy while the longest
 * stretches go on: a new start on a cycle being walked splits what is left
 * of it.  Starts are taken in order, so each cycle's first start is its
 * smallest position.  Returns false once every position is walked.
 */
template <uint32_t (*next)(uint32_t), uint32_t walkers_at_most>
static bool
walk_stretches(uint32_t *start, stretches<walkers_at_most> *round)
{
	enum { WALKERS = walkers_at_most, MOST = stretches<walkers_at_most>::MOST };
	round->count = 0;
	uint32_t at[WALKERS], walking[WALKERS];
	/* The next stretch into walker w, or false where the round takes no more. */
	auto begin_stretch = [&](uint32_t w) {
		while (*start < deck_size && was_walked(*start))
			++*start;
		if (*start == deck_size || round->count == MOST)
			return false;
		uint32_t s = round->count++;
		mark_walked(*start);
		round->began[s] = *start;
		round->steps[s] = 1;
		walking[w] = s;
		at[w] = next(*start);
		return true;
	};
	uint32_t walkers = 0;
	while (walkers < WALKERS && begin_stretch(walkers))
		walkers++;
	while (walkers > 0) {
		for (uint32_t w = 0; w < walkers;) {
			uint32_t p = at[w];
			if (!was_walked(p)) {
				mark_walked(p);
				at[w] = next(p);
				round->steps[walking[w]]++;
				w++;
				continue;
			}
			uint32_t v = 0;
			while (round->began[v] != p)
				v++;
			round->meets[walking[w]] = v;
			if (begin_stretch(w)) {
				w++;
				continue;
			}
			walkers--;
			walking[w] = walking[walkers];
			at[w] = at[walkers];
		}
	}
	return round->count > 0;
}

/*
 * Notes the length of every cycle, walkers_at_most stretches at once.
 * Through a large table more walkers overlap more waits: sixteen take half
 * the time of four on a deck of millions, and more buy nothing.  A walker
 * that ends its stretch begins the next at once, rather than each round of
 * sixteen waiting on its longest, which halves the time again.  Where the
 * steps are worked out, or the table is small, the waits are short, and
 * one walker is fastest.  docs/speed.md has the figures.
 */
template <uint32_t (*next)(uint32_t), uint32_t walkers_at_most>
static void
note_cycle_lengths(void)
{
	if constexpr (walkers_at_most == 1) {
		/* Alone, a walk goes round its cycle; working out the next step first lets it run
		 * ahead. */
		for (uint32_t start = 0; start < deck_size; start++) {
			if (was_walked(start))
				continue;
			uint32_t length = 1;
			mark_walked(start);
			for (uint32_t p = next(start); p != start; length++) {
				uint32_t after = next(p);
				mark_walked(p);
				p = after;
			}
			note_length(length);
		}
		return;
	}
	stretches<walkers_at_most> round;
	for (uint32_t start = 0; walk_stretches<next>(&start, &round);) {
		/* The stretches of one cycle, each followed by the next, add up to it. */
		for (uint32_t w = 0; w < round.count; w++) {
			if (round.steps[w] == 0)
				continue;
			uint32_t length = 0;
			for (uint32_t v = w; round.steps[v] != 0; v = round.meets[v]) {
				length += round.steps[v];
				round.steps[v] = 0;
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
	stepper by = set_up_deck(piles);
	if (by == BY_TABLE && deck_size > TABLE_CARDS)
		note_cycle_lengths<table_next, TABLE_WALKERS>();
	else if (by == BY_TABLE)
		note_cycle_lengths<table_next, 1>();
	else if (by == BY_PILESHUFFLE)
		note_cycle_lengths<pileshuffle_next, 1>();
	else
		note_cycle_lengths<faro_next, 1>();
	find_period();
	make_room();
	if (shuffle == PILES) {
		put_uint(piles);
		put_char(' ');
	}
	put_big(period);
	put_char('\n');
}

/*
 * Walks every cycle into cycle_at, one after another, each from its
 * smallest position, in the order of that position, and notes the
 * lengths.  Where the steps are worked out or the table is small, one walk
 * a cycle.  Through a large table, where each step may miss the cache, a
 * round of stretches is walked side by side twice: once to learn where
 * each stretch goes in cycle_at, its cycle's stretches one after another
 * from the first, and once to lay them there, each walker taking the next
 * stretch as it ends one.  Twice the steps, but overlapped: on a large
 * random deck about half the time of one walk, and a quarter once no
 * walker waits on another's stretch (docs/speed.md).
 */
template <uint32_t (*next)(uint32_t), uint32_t walkers_at_most>
static void
walk_cycles(void)
{
	uint32_t at = 0;
	if constexpr (walkers_at_most == 1) {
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
		return;
	}
	enum { WALKERS = walkers_at_most, MOST = stretches<walkers_at_most>::MOST };
	stretches<WALKERS> round;
	for (uint32_t start = 0; walk_stretches<next>(&start, &round);) {
		uint32_t base[MOST];
		bool has_base[MOST] = {}, heads_cycle[MOST] = {};
		for (uint32_t s = 0; s < round.count; s++) {
			if (has_base[s])
				continue;
			heads_cycle[s] = true;
			uint32_t first = at;
			for (uint32_t v = s; !has_base[v]; v = round.meets[v]) {
				has_base[v] = true;
				base[v] = at;
				at += round.steps[v];
			}
			note_length(at - first);
		}
		/* Laid as walked: each walker takes the next stretch as it ends one. */
		uint32_t laying[WALKERS], placed[WALKERS], p[WALKERS];
		uint32_t walkers = 0, taken = 0;
		for (; walkers < WALKERS && taken < round.count; walkers++, taken++) {
			laying[walkers] = taken;
			placed[walkers] = 0;
			p[walkers] = round.began[taken];
		}
		while (walkers > 0) {
			for (uint32_t w = 0; w < walkers;) {
				uint32_t s = laying[w];
				cycle_at[base[s] + placed[w]++] = p[w];
				p[w] = next(p[w]);
				if (placed[w] < round.steps[s]) {
					w++;
				} else if (taken < round.count) {
					laying[w] = taken;
					placed[w] = 0;
					p[w] = round.began[taken++];
					w++;
				} else {
					walkers--;
					laying[w] = laying[walkers];
					placed[w] = placed[walkers];
					p[w] = p[walkers];
				}
			}
		}
		for (uint32_t s = 0; s < round.count; s++)
			if (heads_cycle[s])
				cycle_at[base[s]] |= CYCLE_START;
	}
}

static void
collect_cycles(uint32_t piles)
{
	stepper by = set_up_deck(piles);
	cycle_at = cards_table(cycle_at, &cycle_room, deck_size);
	if (by == BY_TABLE && deck_size > TABLE_CARDS)
		walk_cycles<table_next, TABLE_WALKERS>();
	else if (by == BY_TABLE)
		walk_cycles<table_next, 1>();
	else if (by == BY_PILESHUFFLE)
		walk_cycles<pileshuffle_next, 1>();
	else
		walk_cycles<faro_next, 1>();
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

/*
 * Where the card at the cycle's first position, s, is in the order wanted:
 * how many steps along the cycle from s, or the cycle's length where it is
 * not on this cycle at all.
 */
static uint32_t
steps_to_wanted(uint32_t first, uint32_t length)
{
	uint32_t wanted = target_at[cycle_at[first] & ~CYCLE_START];
	for (uint32_t k = 0; k < length; k++)
		if ((cycle_at[first + k] & ~CYCLE_START) == wanted)
			return k;
	return length;
}

/*
 * The rounds R, modulo the cycle's length, after which the cycle shows the
 * order wanted, or NO_SHIFT where no R does.  After R rounds the card that
 * began at the k-th position of a cycle of length L lies at its
 * (k + R) mod L-th: so the card wanted at the first position must lie on
 * the cycle, k steps on, R is -k mod L, and every other position of the
 * cycle must then want the card k steps on from it too.
 */
static uint32_t
rounds_for_cycle(uint32_t first, uint32_t length)
{
	uint32_t k = steps_to_wanted(first, length);
	if (k == length)
		return NO_SHIFT;
	for (uint32_t j = 0, from = k; j < length; j++, from = from + 1 == length ? 0 : from + 1)
		if (target_at[cycle_at[first + j] & ~CYCLE_START] !=
		    (cycle_at[first + from] & ~CYCLE_START))
			return NO_SHIFT;
	return k == 0 ? 0 : length - k;
}

/* The inverse of a modulo m, where they are coprime and m > 1 (extended Euclid). */
static uint64_t
inverse_mod(uint64_t a, uint64_t m)
{
	int64_t old_r = static_cast<int64_t>(a % m), r = static_cast<int64_t>(m);
	int64_t old_s = 1, s = 0;
	while (r != 0) {
		int64_t q = old_r / r;
		int64_t t = old_r - q * r;
		old_r = r;
		r = t;
		t = old_s - q * s;
		old_s = s;
		s = t;
	}
	return static_cast<uint64_t>(old_s < 0 ? old_s + static_cast<int64_t>(m) : old_s);
}

/*
 * Joins R = r (mod m) with R = a (mod L) into r and m, their least common
 * multiple, keeping 0 <= r < m; false where the two disagree.  The moduli
 * need not be coprime: they must agree modulo g = gcd(m, L), and then
 * R = r + m t, where t solves (m / g) t = (a - r) / g modulo L / g.
 */
static bool
join_congruence(mpz_t r, mpz_t m, uint32_t a, uint32_t length, mpz_t scratch)
{
	uint64_t g = mpz_gcd_ui(nullptr, m, length);
	uint64_t r_mod = mpz_fdiv_ui(r, length);
	uint64_t gap = (a + length - r_mod) % length;
	if (gap % g != 0)
		return false;
	uint64_t step = length / g;
	if (step == 1)
		return true;
	mpz_divexact_ui(scratch, m, g);
	uint64_t m_mod = mpz_fdiv_ui(scratch, step);
	uint64_t t = (gap / g) % step * inverse_mod(m_mod, step) % step;
	mpz_addmul_ui(r, m, t);
	mpz_mul_ui(m, m, step);
	return true;
}

/*
 * The least R >= 0 after which the deck is in target_at's order, or
 * "never".  Each cycle fixes R modulo its length, and cycles of one length
 * must agree; the lengths need not be coprime, so the congruences are
 * joined one length at a time.
 */
static void
write_when(uint32_t piles)
{
	collect_cycles(piles);
	for (int i = 0; i < lengths; i++)
		shift_at[used_slots[i]] = NO_SHIFT;
	bool reached = true;
	for (uint32_t first = 0; first < deck_size && reached;) {
		uint32_t length = cycle_length(first);
		uint32_t rounds = rounds_for_cycle(first, length);
		uint32_t &agreed = shift_at[length_slot(length)];
		if (rounds == NO_SHIFT || (agreed != NO_SHIFT && agreed != rounds))
			reached = false;
		agreed = rounds;
		first += length;
	}
	mpz_t r, m, scratch;
	mpz_init_set_ui(r, 0);
	mpz_init_set_ui(m, 1);
	mpz_init(scratch);
	for (int i = 0; i < lengths && reached; i++)
		reached = join_congruence(r, m, shift_at[used_slots[i]], length_at[used_slots[i]],
		                          scratch);
	make_room();
	if (reached)
		put_big(r);
	else
		put_text("never");
	put_char('\n');
	mpz_clear(r);
	mpz_clear(m);
	mpz_clear(scratch);
}

/*
 * Says why the card read is none: digits alone make a card too large for
 * any deck, not a bad one.
 */
[[noreturn]] static void
bad_card(const char *label, const number_reader *card)
{
	if (card->bad || card->signed_ || !card->digits)
		fail(2, "%s: '%s' is not a card number", label, shown_number(card));
	fail(2, "%s: card %s is not one of 0 to %d", label, shown_number(card), MAX_CARDS - 1);
}

/*
 * The token at in_pos as a card, read across refills, leading zeros and
 * all; one that is no card of any deck ends the run with why.
 */
[[gnu::noinline, gnu::cold]] static uint32_t
careful_card(const char *label)
{
	number_reader card = read_token(MAX_CARDS - 1);
	if (card.bad || card.signed_ || !card.digits || card.value > MAX_CARDS - 1)
		bad_card(label, &card);
	return static_cast<uint32_t>(card.value);
}

/*
 * Reads the deck in the file `name` ("-" for standard input) into *table:
 * the card at each position, from position 0, any white space between
 * them.  Returns how many it holds, once they are found to be the cards 0
 * to that count less one, each once.  Bad cards are bad arguments, exit
 * status 2; a file that cannot be read, exit status 1.
 */
static uint32_t
read_deck_file(const char *name, uint32_t **table, size_t *room)
{
	/* Static: the input buffer's messages name the file while it is read. */
	static char label[4 * TOKEN_SHOWN + 8];
	snprintf(label, sizeof label, "'%s'", shown_arg(name));
	bool from_stdin = strcmp(name, "-") == 0;
	int fd = from_stdin ? STDIN_FILENO : open(name, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		fail(1, "%s: %s", label, strerror(errno));
	read_from(fd, label);
	uint32_t cards = 0;
	for (;;) {
		while (is_space(*in_pos))
			in_pos++;
		/* A card's digits and the byte after them lie in the buffer, or the input ends. */
		if (in_end - in_pos < 16 && !in_eof) {
			fill_input();
			continue;
		}
		if (in_pos == in_end)
			break;
		/*
		 * Cards have at most seven digits: one word holds them and what
		 * ends them.  Anything else, leading zeros of any length among
		 * it, is read the careful way.
		 */
		int len = digit_run(load_word(in_pos));
		bool plain =
		    len > 0 && len < 8 && (in_pos + len == in_end || is_space(in_pos[len]));
		uint32_t value = plain ? static_cast<uint32_t>(digits_value(load_word(in_pos), len))
		                       : uint32_t{MAX_CARDS};
		if (value < MAX_CARDS) [[likely]]
			in_pos += len;
		else
			value = careful_card(label);
		if (cards == MAX_CARDS)
			fail(2, "%s holds more than %d cards", label, MAX_CARDS);
		if (cards * sizeof **table >= *room)
			*table = static_cast<uint32_t *>(
			    grow_table(*table, room, (cards + 1) * sizeof **table,
			               "not enough memory for the deck"));
		(*table)[cards++] = value;
	}
	if (!from_stdin)
		close(fd);
	read_from(STDIN_FILENO, "");
	if (cards == 0)
		fail(2, "%s holds no deck", label);
	walked = cards_table(walked, &walked_room, cards, 64);
	memset(walked, 0, (cards + 63) / 64 * sizeof *walked);
	for (uint32_t p = 0; p < cards; p++) {
		uint32_t c = (*table)[p];
		if (c >= cards)
			fail(2, "%s: card %u is not one of 0 to %u", label, c, cards - 1);
		if (was_walked(c))
			fail(2, "%s: card %u appears twice", label, c);
		mark_walked(c);
	}
	return cards;
}

/*
 * --shuffle's round, given as the deck it makes of one in order: the card
 * that lies at position p after it began at position line_at[p], so the
 * round sends position line_at[p] to p.
 */
static void
take_shuffle(const char *name)
{
	given_cards = read_deck_file(name, &line_at, &line_room);
	next_at = cards_table(next_at, &next_room, given_cards);
	for (uint32_t p = 0; p < given_cards; p++)
		next_at[line_at[p]] = p;
	munmap(line_at, line_room);
	line_at = nullptr;
	line_room = 0;
}

/* --deal's pattern: pass sizes from 1 to MAX_CARDS, separated by single commas. */
static void
take_pattern(const char *arg)
{
	passes = 0;
	pattern_cards = 0;
	/* Each size takes a byte and a comma at least. */
	pass_size = static_cast<uint32_t *>(grow_table(pass_size, &pass_room,
	                                               (strlen(arg) / 2 + 1) * sizeof *pass_size,
	                                               "not enough memory for the deal"));
	const char *size = arg;
	for (;;) {
		const char *comma = strchr(size, ',');
		size_t len = comma ? static_cast<size_t>(comma - size) : strlen(size);
		if (len == 0)
			usage_error("deal '%s' is not pass sizes separated by commas",
			            shown(arg, strlen(arg)));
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
 * deckperiod tells how a shuffle moves a deck: a pile shuffle of N piles
 * in any deal (--deal, --cards, --face-down, --last-on-top), a faro
 * (--faro out|in with --cards), or any round given as the deck it makes
 * (--shuffle FILE).
 * It writes after how many rounds every card is back (for each N given, or
 * read from standard input), the cycles the positions form (--cycles), the
 * deck after any number of rounds (--round, --rounds), or the least number
 * of rounds after which the deck is as a deck given in a file (--when).
 */
int
main(int argc, char **argv)
{
	static const known_option options[] = {
	    {"--cycles", nullptr},
	    {"--round", "--round needs a number of rounds"},
	    {"--rounds", "--rounds needs a number of rounds"},
	    {"--when", "--when needs the file of a deck"},
	    {"--deal", "--deal needs pass sizes"},
	    {"--cards", "--cards needs a number of cards"},
	    {"--face-down", nullptr},
	    {"--last-on-top", nullptr},
	    {"--shuffle", "--shuffle needs the file of a deck"},
	    {"--faro", "--faro needs 'out' or 'in'"},
	};
	enum {
		CYCLES,
		ROUND,
		ROUNDS,
		WHEN,
		DEAL,
		CARDS,
		FACE_DOWN,
		LAST_ON_TOP,
		SHUFFLE,
		FARO,
		OPTIONS
	};
	static_assert(OPTIONS == sizeof options / sizeof options[0]);
	/* Every argument is checked before the first line, so that a bad one leaves no output. */
	arguments args;
	start(argc, argv, usage, options, OPTIONS, &args);
	const char **given = args.given;
	int mode = -1;
	for (int option = CYCLES; option <= WHEN; option++) {
		if (given[option] && mode >= 0)
			usage_error("%s and %s do not go together", options[mode].name,
			            options[option].name);
		if (given[option])
			mode = option;
	}
	/* A faro or a given round is no pile shuffle: none of the deal's options go with it. */
	int source = given[SHUFFLE] ? SHUFFLE : given[FARO] ? FARO : -1;
	for (int option = DEAL; option <= FARO && source >= 0; option++)
		if (given[option] && option != source && !(source == FARO && option == CARDS))
			usage_error("%s and %s do not go together", options[source].name,
			            options[option].name);
	if (given[ROUND])
		given[ROUND] = round_digits(given[ROUND]);
	if (given[ROUNDS])
		given[ROUNDS] = round_digits(given[ROUNDS]);
	take_pattern(given[DEAL] ? given[DEAL] : "2,2,1");
	if (given[CARDS])
		cards_given = number_argument(given[CARDS], "card count", MAX_CARDS);
	face_down = given[FACE_DOWN];
	last_on_top = given[LAST_ON_TOP];
	int counts = args.operand_count;
	if (source >= 0 && counts > 0)
		usage_error("%s takes no pile count: '%s'", options[source].name,
		            shown_arg(args.operands[0]));
	if (mode >= 0 && source < 0 && counts != 1)
		usage_error("%s takes exactly one pile count", options[mode].name);
	if (source < 0 && !cards_given && pattern_cards > MAX_CARDS)
		usage_error("deal gives each pile more than %d cards; give --cards", MAX_CARDS);
	if (source == FARO) {
		if (strcmp(given[FARO], "out") != 0 && strcmp(given[FARO], "in") != 0)
			usage_error("--faro takes 'out' or 'in', not '%s'", shown_arg(given[FARO]));
		if (!cards_given)
			usage_error("--faro needs --cards, the deck's even number of cards");
		if (cards_given % 2 != 0)
			usage_error("--faro needs an even number of cards, not %u", cards_given);
		shuffle = strcmp(given[FARO], "out") == 0 ? FARO_OUT : FARO_IN;
	}
	if (given[SHUFFLE] && given[WHEN] && strcmp(given[SHUFFLE], "-") == 0 &&
	    strcmp(given[WHEN], "-") == 0)
		usage_error("--shuffle and --when cannot both read standard input");
	uint32_t piles = 0;
	for (int i = 0; i < counts; i++)
		piles = number_argument(args.operands[i], "pile count", most_piles());
	if (source == SHUFFLE) {
		take_shuffle(given[SHUFFLE]);
		shuffle = GIVEN;
	}
	if (mode == WHEN) {
		uint32_t cards = shuffle == PILES   ? static_cast<uint32_t>(cards_for(piles))
		                 : shuffle == GIVEN ? given_cards
		                                    : cards_given;
		uint32_t wanted = read_deck_file(given[WHEN], &target_at, &target_room);
		if (wanted != cards)
			fail(2, "'%s' holds %u cards, but the shuffle's deck has %u",
			     shown_arg(given[WHEN]), wanted, cards);
	}

	use_checked_memory();
	mpz_init(period);
	mpz_init(rounds_left);
	if (mode == CYCLES) {
		write_cycles(piles);
	} else if (mode == ROUND) {
		write_round(given[ROUND], piles);
	} else if (mode == ROUNDS) {
		write_rounds(
		    read_number(given[ROUNDS], strlen(given[ROUNDS]), UINT64_MAX - 1).value, piles);
	} else if (mode == WHEN) {
		write_when(piles);
	} else if (source >= 0) {
		write_period(0);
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
