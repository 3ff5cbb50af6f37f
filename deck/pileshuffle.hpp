/*
 * pileshuffle's state, in one place, which a fuzz target sets back between
 * runs: its limits, the deck and the table of a period's lines.
 */
#ifndef STACKTOOLS_PILESHUFFLE_HPP
#define STACKTOOLS_PILESHUFFLE_HPP

#include <cstddef>
#include <cstdint>

enum {
	MAX_PILES = 1010,
	MAX_CARDS = 5 * MAX_PILES,
	/* Room for a card's text, "%2d " of up to four digits, and its length. */
	CARD_SLOT = 8,
	DECK_LINE_SIZE = MAX_CARDS * CARD_SLOT + 1,
	/*
	 * The lines of one period of rounds, when they fit: N = 15 (3.4 MB) and
	 * N = 50 (7.6 MB) among others.  Its pages are touched only as lines
	 * are made, so a small deck's period costs it no more memory than that.
	 */
	PERIOD_TABLE_SIZE = 8 << 20,
	/*
	 * A short period is copied over and over up to this size, so that one
	 * write carries many lines.
	 */
	PERIOD_COPIES_SIZE = 1 << 17,
};

struct pileshuffle_state {
	int N;
	int deck_size;
	/* A pacing number counted whose digits after its first are not yet read. */
	bool number_open;

	/*
	 * Cards never change value, so the text of each is made once: "%2d " in the
	 * low bytes of a word, its length in the top byte.  A card is copied as a
	 * whole word and the cursor moved by its length.
	 */
	uint64_t card_word[MAX_CARDS];

	/*
	 * The deck, from its low end, held as its cards' words, so that a round
	 * moves each card's text straight into the next deck and into its line.
	 * stack is the deck now; a round deals it into the other half of decks.
	 */
	uint64_t decks[2][MAX_CARDS];
	uint64_t *stack; /* decks[0] or decks[1]; set when the deck is laid out */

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
	char *period_text;
	size_t period_room;
	long long period; /* 0 when the period's lines do not fit */
	size_t line_size;
	long long lines_made;          /* lines laid out so far, in the table or not */
	size_t period_end;             /* bytes in use: whole periods */
	size_t shown_from, shown_upto; /* what is due but not yet written */
};

extern pileshuffle_state TT;

#endif
