/*
 * deckperiod's state, in one place, which a fuzz target sets back between
 * runs, and what its units offer one another: cycles.cpp deals the
 * shuffles and walks their cycles, modes.cpp writes the deck after some
 * rounds and finds when an order comes, deckperiod.cpp reads the
 * arguments and the deck files.
 */
#ifndef STACKTOOLS_DECKPERIOD_HPP
#define STACKTOOLS_DECKPERIOD_HPP

#include "../lib/message.hpp"
#include "../lib/output.hpp"
#include "../lib/table.hpp"

#include <cstddef>
#include <cstdint>
#include <gmp.h>

enum {
	MAX_CARDS = 5000000,
	/*
	 * A deck's cycle lengths add up to its cards, so it has fewer than
	 * 3163 different ones (1 + 2 + ... + 3163 > 5,000,000): a table of
	 * 8192 slots holds them, never more than 40% full.
	 */
	LENGTH_SLOTS = 8192,
	/*
	 * The longest number written, with its sign and NUL: a period.  The
	 * order of a permutation of n points is below e^(1.05314 sqrt(n ln n))
	 * (Massias, Nicolas, Robin), fewer than 4100 digits for 5,000,000 cards.
	 */
	NUMBER_ROOM = 8192,
	/* Decks of up to this many cards (a 1 MiB table) are dealt; see is_pileshuffle_worked_out.
	 */
	TABLE_CARDS = 1 << 18,
	/*
	 * Stretches walked side by side through a table of more than TABLE_CARDS
	 * cards: see note_cycle_lengths.  A smaller table is walked alone.
	 */
	TABLE_WALKERS = 16,
	/* Stretches a walker may begin in one round: see walk_stretches. */
	STRETCHES_A_WALKER = 16,
};

/* Marks a cycle's first position in cycle_at. */
inline constexpr uint32_t CYCLE_START = 1u << 31;
inline constexpr uint32_t NO_SHIFT = UINT32_MAX;

/* What shuffles the deck: piles dealt and gathered, a round given as a deck, or a faro. */
enum shuffle_kind { PILES, GIVEN, FARO_OUT, FARO_IN };

struct deckperiod_state {
	shuffle_kind shuffle;                 /* PILES, the first */
	char deck_label[4 * TOKEN_SHOWN + 8]; /* the deck file being read, quoted */

	/*
	 * The deal: pass t gives each pile pass_size[t % passes] cards; by default
	 * 2, 2, 1.  The table is as large as its argument needs.
	 */
	uint32_t *pass_size;
	size_t pass_room;
	uint32_t passes;
	uint64_t pattern_cards; /* the pattern's sizes added up */
	uint32_t cards_given;   /* --cards, or 0: the pattern's cards for each pile */
	uint32_t given_cards;   /* the cards of --shuffle's deck */
	bool face_down;         /* each pile is gathered upside down */
	bool last_on_top;       /* the last pile is gathered on top */

	uint32_t N;
	uint32_t deck_size;

	/*
	 * The tables are mapped as large as the largest deck so far, and only in
	 * the modes that use them, so that a small deck or --help needs little
	 * memory.  Their rooms are in bytes.
	 */

	/* Positions already walked, one bit each. */
	uint64_t *walked;
	size_t walked_room;

	/*
	 * Where a dealt round sends each position's card; not for pileshuffle's
	 * own on a large deck.
	 */
	uint32_t *next_at;
	size_t next_room;

	/* Every cycle, one after another, its first position marked CYCLE_START. */
	uint32_t *cycle_at;
	size_t cycle_room;

	/* The deck after some rounds: deck_at[p] is the card at position p. */
	uint32_t *deck_at;
	size_t deck_room;

	/* A deck read from a file, as deck_at holds one: --shuffle's, then --when's. */
	uint32_t *line_at;
	size_t line_room;
	uint32_t *target_at;
	size_t target_room;

	/*
	 * The different cycle lengths of the deck, open-addressed (0 is a free
	 * slot), with the rounds that --round moves a cycle of each length, or
	 * that --when finds it needs (NO_SHIFT before it knows).  used_slots lists
	 * the slots in use, so that only they are cleared.
	 */
	uint32_t length_at[LENGTH_SLOTS];
	uint32_t shift_at[LENGTH_SLOTS];
	uint32_t used_slots[LENGTH_SLOTS];
	int lengths;

	mpz_t period;
	mpz_t rounds_left; /* the rounds asked for, less whole periods */

	uint64_t round_now; /* --rounds: the round whose deck is written */
};

extern deckperiod_state TT;

/* Every put below writes less than OUT_ROOM bytes. */
inline void
make_room(void)
{
	if (out_len >= OUT_SIZE)
		flush_output();
}

inline void
put_char(char c)
{
	out_buf[out_len++] = c;
}

inline void
put_text(const char *text)
{
	append_text(out_buf, &out_len, text);
}

inline void
put_uint(uint32_t value)
{
	out_len += format_decimal(out_buf + out_len, value);
}

/* A card as pileshuffle shows it, "%2d ". */
inline void
put_card(uint32_t card)
{
	if (card < 10)
		put_char(' ');
	put_uint(card);
	put_char(' ');
}

/*
 * A table of one entry a card (or, for the walk's marks, a word for 64
 * cards), grown to hold a deck of `cards`; its room is in bytes.
 */
template <class Entry>
inline Entry *
cards_table(Entry *table, size_t *room, uint32_t cards, size_t per_entry = 1)
{
	size_t need = (cards + per_entry - 1) / per_entry * sizeof *table;
	void *map = grow_table(table, room, need, nullptr);
	if (!map)
		fail(1, "not enough memory for a deck of %u cards", cards);
	return static_cast<Entry *>(map);
}

inline bool
was_walked(uint32_t p)
{
	return TT.walked[p >> 6] >> (p & 63) & 1;
}

inline void
mark_walked(uint32_t p)
{
	TT.walked[p >> 6] |= uint64_t{1} << (p & 63);
}

/* cycles.cpp */
uint64_t cards_for(uint32_t piles);
int length_slot(uint32_t length);
void collect_cycles(uint32_t piles);
uint32_t cycle_length(uint32_t first);
void write_period(uint32_t piles);
void write_cycles(uint32_t piles);

/* modes.cpp */
void put_number(const mpz_t value);
void write_round(const char *rounds, uint32_t piles);
void write_rounds(uint64_t rounds, uint32_t piles);
void write_when(uint32_t piles);

#endif
