/*
 * deckpicture: draws the lines that pileshuffle prints as a PNG image, one
 * row of cells a line and one column a deck position, each cell coloured by
 * the card that lies there.
 *
 * Its tables (the cards of every line, the colours) are deckpicture.hpp's;
 * the file reads top to bottom: the colour map, the buffers, input and its
 * checks, output, the picture, the tool's main.
 */
#include "deckpicture.hpp"

#include "../lib/tool.hpp"

#include <png.h>

/*
 * The colour map: viridis, sampled at 33 even steps as 16-bit RGB.  It runs
 * from dark blue-violet to yellow, growing lighter all the way, so that it
 * reads in grey and to colour-blind eyes, and neighbouring cards get
 * neighbouring colours.  16 bits a channel keep the cards of any deck of
 * up to 58,442 cards all different (a deck of 65,536 gets 64,961 colours).
 */
static const uint16_t viridis[33][3] = {
    {18201, 354, 21895},   {18386, 3234, 24702},  {18479, 6083, 27334},  {18439, 8860, 29670},
    {18238, 11539, 31643}, {17856, 14106, 33233}, {17290, 16557, 34451}, {16543, 18896, 35331},
    {15635, 21134, 35924}, {14595, 23283, 36285}, {13461, 25359, 36468}, {12284, 27378, 36524},
    {11121, 29356, 36491}, {10038, 31306, 36395}, {9105, 33239, 36247},  {8396, 35163, 36042},
    {7987, 37082, 35757},  {7954, 38996, 35358},  {8368, 40900, 34795},  {9295, 42785, 34014},
    {10791, 44641, 32955}, {12899, 46452, 31563}, {15648, 48201, 29791}, {19045, 49870, 27611},
    {23075, 51440, 25026}, {27692, 52892, 22074}, {32821, 54214, 18844}, {38347, 55393, 15492},
    {44114, 56428, 12249}, {49917, 57323, 9438},  {55500, 58094, 7495},  {60547, 58771, 6982},
    {64678, 59401, 8605},
};

const char tool_name[] = "deckpicture";
deckpicture_state TT;

/*
 * A card of the first line beyond the largest deck: its cell holds
 * BEYOND (see beyond_text).
 */
static const uint32_t BEYOND = UINT32_MAX;

static const char usage[] =
    "usage: pileshuffle < numbers.txt | deckpicture > deck.png\n"
    "\n"
    "Reads the lines of a deck, as pileshuffle prints them, from standard\n"
    "input and writes a PNG image of them to standard output: a row of\n"
    "cells for each line, top down, and a column for each position of the\n"
    "deck, left to right, each cell coloured by its card, from dark violet\n"
    "for card 0 to yellow for the last card.  Every line must hold the\n"
    "cards 0 to D-1 once each, for the D cards of the first line; at most\n"
    "16777216 cards in all.  '--' ends the options.\n"
    "\n"
    "Standard output must not be a terminal.\n"
    "\n"
    "Exit status: 0 on success, 1 on bad input, standard output a terminal, a\n"
    "read or write error or too little memory, 2 on a bad argument.\n";

/* A table grown as the input needs; all of them say the same when memory runs out. */
static void *
grow_picture_table(void *table, size_t *room, size_t need)
{
	return grow_table(table, room, need, "not enough memory for the picture");
}

/* The token just read, as messages show it. */
static const char *
shown_token(void)
{
	return shown(TT.token_text, TT.token_len);
}

/* The cards a line may hold: any of the largest deck on the first, else the first line's. */
static long long
card_limit(void)
{
	return TT.lines == 0 ? MAX_CARDS : TT.deck;
}

/* What a message about a first line that is no deck adds: what the input must be. */
static const char deck_lines[] =
    "; the input must be deck lines, as pileshuffle and deckperiod print them";

/* What a message about line `line` adds: on the first, what the input must be. */
static const char *
first_line_hint(long line)
{
	return line == 1 ? deck_lines : "";
}

[[noreturn, gnu::cold]] static void
card_beyond(long line, const char *text, long long limit, const char *hint)
{
	fail(1, "line %ld: card %s is not one of 0 to %lld%s", line, text, limit - 1, hint);
}

[[noreturn, gnu::cold]] static void
not_a_card(void)
{
	fail(1, "line %ld: '%s' is not a card number%s", TT.lines + 1, shown_token(), deck_lines);
}

/* The cells hold at least one more than the card at `at`. */
static void
room_for_cell(long long at)
{
	TT.cells = static_cast<uint32_t *>(
	    grow_picture_table(TT.cells, &TT.cells_room, (at + 1) * sizeof *TT.cells));
}

/*
 * A card beyond the line's limit: on the first line, one beyond every
 * deck, held against the line once it is read; on the others, refused.
 */
[[gnu::cold]] static void
take_beyond(long line, long long at)
{
	if (line > 1)
		card_beyond(line, shown_token(), card_limit(), "");
	if (TT.beyond_len == 0) {
		TT.beyond_len = TT.token_len;
		memcpy(TT.beyond_text, TT.token_text, sizeof TT.token_text);
	}
	room_for_cell(at);
	TT.cells[at] = BEYOND;
	TT.line_cards++;
}

/*
 * Takes one card of the line being read.  The first line may hold any card
 * of the largest deck; the others only those of the first line's deck.
 */
static void
take_card(long long card)
{
	long line = TT.lines + 1;
	/* deck is 0 until the first line ends, so the first line starts at 0 too. */
	long long at = static_cast<long long>(TT.lines) * TT.deck + TT.line_cards;
	if (at == MAX_CELLS)
		fail(1, "line %ld: the picture would have more than %d cells (lines times cards)",
		     line, MAX_CELLS);
	if (card >= card_limit()) [[unlikely]] {
		take_beyond(line, at);
		return;
	}
	if (line == 1)
		TT.seen_on_line = static_cast<uint32_t *>(grow_picture_table(
		    TT.seen_on_line, &TT.seen_room, (card + 1) * sizeof *TT.seen_on_line));
	if (TT.seen_on_line[card] == static_cast<uint32_t>(line))
		fail(1, "line %ld: card %lld appears twice%s", line, card, first_line_hint(line));
	room_for_cell(at);
	TT.seen_on_line[card] = static_cast<uint32_t>(line);
	TT.cells[at] = static_cast<uint32_t>(card);
	TT.line_cards++;
}

/*
 * A token longer than a message shows is judged at the first of its bytes
 * past those at which it cannot be a card: a byte no number has, or a
 * value past the line's cards.  Whether that has happened, and what it
 * says, follow from where the first bad byte lay and the value before it,
 * so that this is worked out only where the token ends and where the
 * buffer does, never a byte at a time: an endless token ends there.
 */
static bool
long_token_judged(void)
{
	return TT.token_len > TOKEN_SHOWN && (TT.token_bad || TT.token_value >= card_limit());
}

[[noreturn, gnu::cold]] static void
judge_long_token(void)
{
	if (TT.token_bad && (TT.bad_at <= TOKEN_SHOWN + 1 || TT.value_at_bad < card_limit()))
		not_a_card();
	card_beyond(TT.lines + 1, shown_token(), card_limit(), first_line_hint(TT.lines + 1));
}

static void
end_token(void)
{
	if (TT.token_len == 0)
		return;
	if (long_token_judged())
		judge_long_token();
	if (TT.token_bad)
		not_a_card();
	take_card(TT.token_value);
	TT.token_len = 0;
}

static void
add_to_token(unsigned char c)
{
	if (TT.blank_first_line)
		fail(1, "line 1: no cards: an empty deck cannot be drawn");
	if (TT.token_len == 0) {
		TT.token_bad = false;
		TT.token_value = 0;
	}
	if (TT.token_len < TOKEN_SHOWN)
		TT.token_text[TT.token_len] = static_cast<char>(c);
	TT.token_len++;
	if (c >= '0' && c <= '9') {
		/* Saturates: a value this large is refused anyway. */
		TT.token_value = TT.token_value * 10 + (c - '0');
		if (TT.token_value > MAX_CARDS)
			TT.token_value = MAX_CARDS;
	} else if (!TT.token_bad) {
		TT.token_bad = true;
		TT.bad_at = TT.token_len;
		TT.value_at_bad = TT.token_value;
	}
}

/*
 * Closes the line being read: the first sets the deck, the others must
 * match it.  A first line without cards is held against the input only
 * once a card follows it: input of white space alone is no deck to draw.
 */
static void
end_line(void)
{
	long line = TT.lines + 1;
	if (line == 1) {
		if (TT.line_cards == 0) {
			TT.blank_first_line = true;
			return;
		}
		/*
		 * Different cards all below their count are each of 0 to count - 1;
		 * different cards of 1 to count are a deck counted from 1.
		 */
		bool from_one = true;
		for (long i = 0; i < TT.line_cards; i++)
			from_one = from_one && TT.cells[i] != 0 &&
			           TT.cells[i] <= static_cast<uint64_t>(TT.line_cards);
		const char *hint = from_one ? "; cards count from 0" : deck_lines;
		for (long i = 0; i < TT.line_cards; i++)
			if (TT.cells[i] >= static_cast<uint64_t>(TT.line_cards)) {
				if (TT.cells[i] == BEYOND)
					card_beyond(1, shown(TT.beyond_text, TT.beyond_len),
					            TT.line_cards, hint);
				fail(1, "line 1: card %u is not one of 0 to %ld%s", TT.cells[i],
				     TT.line_cards - 1, hint);
			}
		TT.deck = static_cast<int>(TT.line_cards);
	} else if (TT.line_cards != TT.deck) {
		fail(1, "line %ld: %ld %s, but line 1 has %d", line, TT.line_cards,
		     TT.line_cards == 1 ? "card" : "cards", TT.deck);
	}
	TT.lines = line;
	TT.line_cards = 0;
}

static bool
is_blank(unsigned char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

/*
 * Reads the whole input into cells, checking each line as it goes: every
 * line a permutation of the first line's deck, numbers only.  A last line
 * without its line feed counts, unless it holds nothing but blanks.
 */
static void
read_lines(void)
{
	for (;;) {
		size_t got = read_some(STDIN_FILENO, TT.in_buf, sizeof TT.in_buf, "");
		if (got == 0)
			break;
		for (size_t i = 0; i < got; i++) {
			unsigned char c = TT.in_buf[i];
			if (c == '\n') {
				end_token();
				end_line();
			} else if (is_blank(c)) {
				end_token();
			} else {
				add_to_token(c);
			}
		}
		if (long_token_judged())
			judge_long_token();
	}
	end_token();
	if (TT.line_cards > 0)
		end_line();
}

void
flush_output(void)
{
	if (TT.output_held)
		out_len = 0;
	else
		flush_buffer();
}

/* libpng's output goes through out_buf, so that writes are large. */
static void
png_put(png_structp, png_bytep data, size_t len)
{
	/* A chunk's head comes in one piece: its length, then its name. */
	if (TT.output_held && len == 8 && memcmp(data + 4, "IDAT", 4) == 0)
		TT.output_held = false;
	while (len > 0) {
		if (out_len == OUT_SIZE)
			flush_output();
		size_t room = OUT_SIZE - out_len;
		size_t part = len < room ? len : room;
		memcpy(out_buf + out_len, data, part);
		out_len += part;
		data += part;
		len -= part;
	}
}

static void
png_flush(png_structp)
{
	if (!TT.output_held)
		flush_output();
}

[[noreturn]] static void
png_failed(png_structp, png_const_charp message)
{
	fail(1, "cannot make the image: %s", message);
}

static void
png_warned(png_structp, png_const_charp)
{
}

/* Card c of the deck gets the colour c / (deck - 1) of the way along the map. */
static void
colour_of(int card, unsigned char *rgb)
{
	const long long steps = 32;
	/* 16 bits of fraction; exact integers, so the same on every machine. */
	long long at = TT.deck > 1 ? card * steps * 65536 / (TT.deck - 1) : 0;
	long long step = at >> 16;
	long long fraction = at & 0xFFFF;
	const uint16_t *from = viridis[step];
	const uint16_t *to = viridis[step < steps ? step + 1 : steps];
	for (int channel = 0; channel < 3; channel++) {
		long long value = from[channel] + ((to[channel] - from[channel]) * fraction >> 16);
		rgb[2 * channel] = static_cast<unsigned char>(value >> 8);
		rgb[2 * channel + 1] = static_cast<unsigned char>(value);
	}
}

static void
make_card_colours(void)
{
	TT.card_colour = static_cast<unsigned char(*)[6]>(
	    grow_picture_table(TT.card_colour, &TT.colour_room,
	                       static_cast<size_t>(TT.deck) * sizeof *TT.card_colour));
	for (int card = 0; card < TT.deck; card++)
		colour_of(card, TT.card_colour[card]);
}

/* The pixels of a line of cards from the table of colours, each card cell_width of them. */
static void
fill_row(const uint32_t *card, int cell_width)
{
	unsigned char *pixel = TT.row;
	for (int position = 0; position < TT.deck; position++) {
		const unsigned char *colour = TT.card_colour[card[position]];
		for (int x = 0; x < cell_width; x++, pixel += 6)
			memcpy(pixel, colour, 6);
	}
}

/* Scales a side of n cells towards AIM_PIXELS, at least 1 and at most MAX_CELL_SIDE a cell. */
static int
cell_side(long n)
{
	long side = AIM_PIXELS / n;
	return side < 1 ? 1 : side > MAX_CELL_SIDE ? MAX_CELL_SIDE : static_cast<int>(side);
}

/*
 * Writes the picture.  Width and height are scaled each on its own, so that
 * a small deck's columns and a short run's rows are both easy to see, but a
 * cell is never more than MAX_CELL_ASPECT times as high as it is wide.
 */
static void
write_picture(void)
{
	int cell_width = cell_side(TT.deck);
	int cell_height = cell_side(TT.lines);
	if (cell_height > MAX_CELL_ASPECT * cell_width)
		cell_height = MAX_CELL_ASPECT * cell_width;
	/*
	 * A row this long has cards of a deck so large that each is drawn on
	 * few lines: each cell's colour is worked out as it is drawn, and the
	 * table of them is not made.
	 */
	bool wide = static_cast<size_t>(TT.deck) * cell_width * 6 > WIDE_ROW;
	if (!wide)
		make_card_colours();
	TT.output_held = true;
	TT.row = static_cast<unsigned char *>(grow_picture_table(
	    TT.row, &TT.row_room, static_cast<size_t>(TT.deck) * cell_width * 6));
	png_structp png =
	    png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
	png_infop info = png ? png_create_info_struct(png) : nullptr;
	if (!info)
		fail(1, "cannot make the image: out of memory");
	png_set_write_fn(png, nullptr, png_put, png_flush);
	/* A run of a small deck makes a tall picture; libpng refuses those by default. */
	png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
	png_set_IHDR(png, info, TT.deck * cell_width, TT.lines * cell_height, 16,
	             PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
	             PNG_FILTER_TYPE_DEFAULT);
	/*
	 * libpng keeps a row for each filter it tries and the row before: for
	 * rows this long, where these buffers would be most of the memory, one
	 * filter, which needs neither.  Sub makes the small steps of colour
	 * between neighbouring cards small numbers, which compress well.
	 */
	if (wide)
		png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
	png_write_info(png, info);
	for (long line = 0; line < TT.lines; line++) {
		const uint32_t *card = TT.cells + line * TT.deck;
		/* A deck this large has cells a pixel wide. */
		if (wide)
			for (int position = 0; position < TT.deck; position++)
				colour_of(static_cast<int>(card[position]), TT.row + 6 * position);
		else
			fill_row(card, cell_width);
		for (int y = 0; y < cell_height; y++)
			png_write_row(png, TT.row);
	}
	png_write_end(png, info);
	png_destroy_write_struct(&png, &info);
	flush_output();
}

/*
 * deckpicture reads the deck lines that pileshuffle prints and writes them
 * as a PNG picture.  Input is checked whole before anything is written, so
 * bad input gives a message and no picture at all.
 */
int
tool_main(int argc, char **argv)
{
	arguments args;
	start(argc, argv, usage, nullptr, 0, &args);
	refuse_operands(&args, "the deck's lines are read from standard input, as in 'pileshuffle "
	                       "< numbers.txt | deckpicture > deck.png'");
	if (sys_isatty(STDOUT_FILENO))
		fail(1, "standard output is a terminal; send the picture to a file, as in "
		        "'deckpicture < rounds.txt > rounds.png'");
	read_lines();
	if (TT.lines == 0)
		fail(1, "no deck to draw");
	/* Only the reading needs to know where each card was seen. */
	let_go_table(TT.seen_on_line, TT.seen_room);
	TT.seen_on_line = nullptr;
	TT.seen_room = 0;
	write_picture();
	return 0;
}
