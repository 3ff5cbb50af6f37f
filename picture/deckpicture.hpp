/*
 * deckpicture's state, in one place, which a fuzz target sets back between
 * runs: the deck's lines as read, their colours and the line being read.
 */
#ifndef STACKTOOLS_DECKPICTURE_HPP
#define STACKTOOLS_DECKPICTURE_HPP

#include "../lib/message.hpp"

#include <cstddef>
#include <cstdint>

enum {
	/* Lines times cards: the largest picture, 64 MiB of cards. */
	MAX_CELLS = 1 << 24,
	/* A line may be the whole picture. */
	MAX_CARDS = MAX_CELLS,
	/* Small decks and short runs are scaled up towards this many pixels... */
	AIM_PIXELS = 1000,
	/* ...with cells of at most this many pixels a side. */
	MAX_CELL_SIDE = 64,
	/*
	 * ...and at most this many times as high as wide: a long line becomes a
	 * thin strip, not a band 64 pixels high, so that time and memory stay a
	 * few nanoseconds and bytes a cell whatever the deck's shape.
	 */
	MAX_CELL_ASPECT = 4,
	READ_SIZE = 1 << 16,
	/* Bytes of a row past which libpng is given one filter: see write_picture. */
	WIDE_ROW = 1 << 20,
};

struct deckpicture_state {
	/*
	 * The tables below are mapped as the input needs them, so that a small
	 * deck, or --help, starts under a small limit on memory.
	 */

	/*
	 * The cards of every line, line after line: line l's card at position p
	 * is cells[l * deck + p].
	 */
	uint32_t *cells;
	size_t cells_room;
	int deck;   /* cards a line; set by the first line */
	long lines; /* lines read whole */

	/* The line on which each card was last seen, to find a card given twice. */
	uint32_t *seen_on_line;
	size_t seen_room;

	/* The colour of each card of the deck, as the bytes of a 16-bit RGB pixel. */
	unsigned char (*card_colour)[6];
	size_t colour_room;

	/* The token being read, for messages: its first TOKEN_SHOWN bytes. */
	char token_text[TOKEN_SHOWN];
	size_t token_len;

	unsigned char *row;
	size_t row_room;

	/*
	 * The line being read: its cards so far, and the token being read
	 * (token_len 0 between tokens).
	 */
	long line_cards;
	bool token_bad;         /* the token is not a number */
	size_t bad_at;          /* where its first bad byte lies, from 1 */
	long long value_at_bad; /* what its digits before that byte were worth */
	bool blank_first_line;
	long long token_value;

	/*
	 * A card of the first line beyond the largest deck: its cell holds
	 * BEYOND, and the first such card's text is kept, for the message that
	 * names the line's own deck once the line is read.
	 */
	char beyond_text[TOKEN_SHOWN];
	size_t beyond_len;

	/*
	 * Until the picture's first IDAT chunk, by which libpng and zlib have made
	 * all the memory they will ask for, its bytes are held, and a failure to
	 * make it throws them away: a picture that cannot be made leaves nothing.
	 */
	bool output_held;

	/* The input's buffer: each read writes what it is read for first. */
	char in_buf[READ_SIZE];
};

extern deckpicture_state TT;

#endif
