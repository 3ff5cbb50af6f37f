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
 * The shuffles and their cycles are cycles.cpp's, the deck after some
 * rounds and --when modes.cpp's; this file reads top to bottom: the
 * usage, numbers in arguments and input, the deck files, the shuffle's
 * arguments, the tool's main.
 */
#include "deckperiod.hpp"

#include "../lib/big.hpp"
#include "../lib/input.hpp"
#include "../lib/tool.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

const char tool_name[] = "deckperiod";
deckperiod_state TT;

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
	return TT.cards_given ? TT.cards_given
	                      : static_cast<uint32_t>(MAX_CARDS / TT.pattern_cards);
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
 * The token at in.pos, up to white space, across refills, as a number of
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
		while (in.pos < in.end && !is_space(*in.pos)) {
			take_number_byte(&reader, *in.pos++);
			if (reader.text_len > TOKEN_SHOWN && (reader.bad || reader.value > limit))
				return reader;
		}
		if (in.pos < in.end || !fill_input())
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
		while (in.pos < in.end && is_space(*in.pos))
			in.pos++;
		if (in.pos < in.end)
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
 * The token at in.pos as a card, read across refills, leading zeros and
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
	/* Kept: the input buffer's messages name the file while it is read. */
	char *label = TT.deck_label;
	snprintf(label, sizeof TT.deck_label, "'%s'", shown_arg(name));
	bool from_stdin = strcmp(name, "-") == 0;
	int fd = from_stdin ? STDIN_FILENO : open(name, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		fail(1, "%s: %s", label, strerror(errno));
	read_from(fd, label);
	/* How many cards the file's first line holds, for a message; 0 until it ends. */
	uint32_t cards = 0, first_line = 0;
	for (;;) {
		for (; is_space(*in.pos); in.pos++)
			if (*in.pos == '\n' && first_line == 0)
				first_line = cards;
		/* A card's digits and the byte after them lie in the buffer, or the input ends. */
		if (in.end - in.pos < 16 && !in.eof) {
			fill_input();
			continue;
		}
		if (in.pos == in.end)
			break;
		/*
		 * Cards have at most seven digits: one word holds them and what
		 * ends them.  Anything else, leading zeros of any length among
		 * it, is read the careful way.
		 */
		int len = digit_run(load_word(in.pos));
		bool plain =
		    len > 0 && len < 8 && (in.pos + len == in.end || is_space(in.pos[len]));
		uint32_t value = plain ? static_cast<uint32_t>(digits_value(load_word(in.pos), len))
		                       : uint32_t{MAX_CARDS};
		if (value < MAX_CARDS) [[likely]]
			in.pos += len;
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
	TT.walked = cards_table(TT.walked, &TT.walked_room, cards, 64);
	memset(TT.walked, 0, (cards + 63) / 64 * sizeof *TT.walked);
	for (uint32_t p = 0; p < cards; p++) {
		uint32_t c = (*table)[p];
		/* A card past the first line's: more lines than one deck's, as pileshuffle prints.
		 */
		const char *hint =
		    first_line > 0 && p >= first_line ? "; a deck file holds one deck" : "";
		if (c >= cards)
			fail(2, "%s: card %u is not one of 0 to %u%s", label, c, cards - 1, hint);
		if (was_walked(c))
			fail(2, "%s: card %u appears twice%s", label, c, hint);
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
	TT.given_cards = read_deck_file(name, &TT.line_at, &TT.line_room);
	TT.next_at = cards_table(TT.next_at, &TT.next_room, TT.given_cards);
	for (uint32_t p = 0; p < TT.given_cards; p++)
		TT.next_at[TT.line_at[p]] = p;
	let_go_table(TT.line_at, TT.line_room);
	TT.line_at = nullptr;
	TT.line_room = 0;
}

/* --deal's pattern: pass sizes from 1 to MAX_CARDS, separated by single commas. */
static void
take_pattern(const char *arg)
{
	TT.passes = 0;
	TT.pattern_cards = 0;
	/* Each size takes a byte and a comma at least. */
	TT.pass_size = static_cast<uint32_t *>(
	    grow_table(TT.pass_size, &TT.pass_room, (strlen(arg) / 2 + 1) * sizeof *TT.pass_size,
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
		TT.pass_size[TT.passes++] = cards;
		TT.pattern_cards += cards;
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
tool_main(int argc, char **argv)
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
		TT.cards_given = number_argument(given[CARDS], "card count", MAX_CARDS);
	TT.face_down = given[FACE_DOWN];
	TT.last_on_top = given[LAST_ON_TOP];
	int counts = args.operand_count;
	if (source >= 0 && counts > 0)
		usage_error("%s takes no pile count: '%s'", options[source].name,
		            shown_arg(args.operands[0]));
	if (mode >= 0 && source < 0 && counts != 1)
		usage_error("%s takes exactly one pile count", options[mode].name);
	if (source < 0 && !TT.cards_given && TT.pattern_cards > MAX_CARDS)
		usage_error("deal gives each pile more than %d cards; give --cards", MAX_CARDS);
	if (source == FARO) {
		if (strcmp(given[FARO], "out") != 0 && strcmp(given[FARO], "in") != 0)
			usage_error("--faro takes 'out' or 'in', not '%s'", shown_arg(given[FARO]));
		if (!TT.cards_given)
			usage_error("--faro needs --cards, the deck's even number of cards");
		if (TT.cards_given % 2 != 0)
			usage_error("--faro needs an even number of cards, not %u", TT.cards_given);
		TT.shuffle = strcmp(given[FARO], "out") == 0 ? FARO_OUT : FARO_IN;
	}
	if (given[SHUFFLE] && given[WHEN] && strcmp(given[SHUFFLE], "-") == 0 &&
	    strcmp(given[WHEN], "-") == 0)
		usage_error("--shuffle and --when cannot both read standard input");
	uint32_t piles = 0;
	for (int i = 0; i < counts; i++)
		piles = number_argument(args.operands[i], "pile count", most_piles());
	if (source == SHUFFLE) {
		take_shuffle(given[SHUFFLE]);
		TT.shuffle = GIVEN;
	}
	if (mode == WHEN) {
		uint32_t cards = TT.shuffle == PILES   ? static_cast<uint32_t>(cards_for(piles))
		                 : TT.shuffle == GIVEN ? TT.given_cards
		                                       : TT.cards_given;
		uint32_t wanted = read_deck_file(given[WHEN], &TT.target_at, &TT.target_room);
		if (wanted != cards)
			fail(2, "'%s' holds %u cards, but the shuffle's deck has %u",
			     shown_arg(given[WHEN]), wanted, cards);
	}

	use_checked_memory();
	mpz_init(TT.period);
	mpz_init(TT.rounds_left);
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
