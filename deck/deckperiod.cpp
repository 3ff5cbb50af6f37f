/*
 * deckperiod: how pileshuffle's round moves a deck of 5N cards.  Tells after
 * how many rounds the deck is first back in order, how its positions form
 * cycles, and what the deck is after any number of rounds, exactly, for
 * decks far larger than pileshuffle prints.
 *
 * The file reads top to bottom: the tables (the walk's marks, the deck, the
 * cycle lengths, the buffers), messages, input, output, the round and its
 * cycles, the three modes, main.
 */
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gmp.h>
#include <poll.h>
#include <unistd.h>

#ifndef VERSION
#define VERSION "unknown"
#endif

enum {
	MAX_PILES = 1000000,
	MAX_CARDS = 5 * MAX_PILES,
	/*
	 * A deck's cycle lengths add up to its cards, so it has fewer than
	 * 3163 different ones (1 + 2 + ... + 3163 > 5,000,000): a table of
	 * 8192 slots holds them, never more than 40% full.
	 */
	LENGTH_SLOTS = 8192,
	IN_SIZE = 1 << 16,
	OUT_SIZE = 1 << 16,
	/*
	 * Room past OUT_SIZE for the longest text written at once: a period.
	 * The order of a permutation of n points is below e^(1.05314 sqrt(n ln n))
	 * (Massias, Nicolas, Robin), fewer than 4100 digits for 5,000,000 cards.
	 */
	OUT_ROOM = 8192,
	TOKEN_SHOWN = 40,
};

static uint32_t N;
static uint32_t deck_size;

/* Positions already walked, one bit each. */
static uint64_t walked[MAX_CARDS / 64 + 1];

/* The deck after some rounds: deck[p] is the card at position p. */
static uint32_t deck[MAX_CARDS];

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

static char in_buf[IN_SIZE];
static char *in_pos = in_buf;
static char *in_end = in_buf;
static bool in_eof;

static char out_buf[OUT_SIZE + OUT_ROOM];
static size_t out_len;

static const char usage[] =
    "usage: deckperiod [N...]\n"
    "       deckperiod --cycles N\n"
    "       deckperiod --round R N\n"
    "\n"
    "Tells how pileshuffle's round moves a deck of N piles (5N cards, N from 1\n"
    "to 1000000).  With N's, writes a line for each: N and the number of rounds\n"
    "after which the deck is first back in order.  Without, reads the N's from\n"
    "standard input.\n"
    "\n"
    "  --cycles N   the cycles of the positions, one a line: the length, then\n"
    "               the positions in the order a card travels them\n"
    "  --round R N  the deck after R rounds (R >= 0, any size), as pileshuffle\n"
    "               prints it\n"
    "\n"
    "Example:  deckperiod 2 10 757\n"
    "\n"
    "Exit status: 0 on success, 1 on a bad pile count on standard input or a\n"
    "read or write error, 2 on bad arguments.\n";

static void flush_output(void);

/*
 * Text from outside, fit to be shown in a message: printable ASCII as it
 * is, every other byte escaped; past TOKEN_SHOWN bytes, shortened with "...".
 */
static const char *
shown(const char *text, size_t len)
{
	static char buf[4 * TOKEN_SHOWN + 4];
	size_t keep = len > TOKEN_SHOWN ? TOKEN_SHOWN - 3 : len;
	size_t at = 0;
	for (size_t i = 0; i < keep; i++) {
		unsigned char c = text[i];
		if (c >= ' ' && c <= '~')
			buf[at++] = c;
		else if (c == 0 && !(i + 1 < keep && text[i + 1] >= '0' && text[i + 1] <= '7'))
			at += snprintf(buf + at, sizeof buf - at, "\\0");
		else
			at += snprintf(buf + at, sizeof buf - at, "\\x%02x", c);
	}
	if (len > TOKEN_SHOWN)
		at += snprintf(buf + at, sizeof buf - at, "...");
	buf[at] = '\0';
	return buf;
}

/* Reports a failure and exits; what is already written out goes first. */
static void
fail(int status, const char *fmt, ...)
{
	if (out_len > 0)
		flush_output();
	char msg[512];
	int len = snprintf(msg, sizeof msg, "deckperiod: ");
	va_list ap;
	va_start(ap, fmt);
	len += vsnprintf(msg + len, sizeof msg - len - 1, fmt, ap);
	va_end(ap);
	if (len > static_cast<int>(sizeof msg) - 2)
		len = sizeof msg - 2;
	msg[len++] = '\n';
	ssize_t ignored = write(STDERR_FILENO, msg, len);
	(void)ignored;
	exit(status);
}

static void
usage_error(const char *fmt, const char *arg)
{
	char what[256];
	snprintf(what, sizeof what, fmt, arg);
	fail(2, "%s; see 'deckperiod --help'", what);
}

static bool
is_space(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

static bool
is_digit(char c)
{
	return c >= '0' && c <= '9';
}

/* A descriptor left non-blocking by whoever started us is waited on, as a blocking one would be. */
static void
wait_until_ready(int fd, short events)
{
	pollfd ready = {fd, events, 0};
	while (poll(&ready, 1, -1) < 0 && errno == EINTR)
		;
}

/*
 * Refills the input buffer.  The lines so far go out first: read may
 * block, and whoever feeds us through a pipe may be waiting for them.
 */
static bool
fill_input(void)
{
	in_pos = in_end = in_buf;
	if (in_eof)
		return false;
	flush_output();
	for (;;) {
		ssize_t got = read(STDIN_FILENO, in_buf, IN_SIZE);
		if (got > 0) {
			in_end = in_buf + got;
			return true;
		}
		if (got == 0) {
			in_eof = true;
			return false;
		}
		if (errno == EAGAIN || errno == EWOULDBLOCK)
			wait_until_ready(STDIN_FILENO, POLLIN);
		else if (errno != EINTR)
			fail(1, "read error: %s", strerror(errno));
	}
}

/*
 * A pile count's text, taken a byte at a time: its value, saturated past the
 * largest deck, whether it is a whole number at all, and its first bytes.
 */
struct count_reader {
	int sign;       /* 0 before the first byte, then +1 or -1 */
	bool digits;    /* at least one digit */
	bool bad;       /* a byte that has no place in a number */
	uint64_t value; /* saturates at MAX_PILES + 1 */
	char text[TOKEN_SHOWN + 1];
	size_t text_len; /* bytes of the token, of which text holds the first */
};

static void
take_count_byte(count_reader *reader, char c)
{
	if (reader->text_len < TOKEN_SHOWN)
		reader->text[reader->text_len] = c;
	reader->text_len++;
	if (reader->sign == 0 && (c == '+' || c == '-')) {
		reader->sign = c == '-' ? -1 : 1;
		return;
	}
	if (reader->sign == 0)
		reader->sign = 1;
	if (!is_digit(c)) {
		reader->bad = true;
		return;
	}
	reader->digits = true;
	reader->value = reader->value * 10 + (c - '0');
	if (reader->value > MAX_PILES)
		reader->value = MAX_PILES + 1;
}

/* The pile count that a token spells, or a message about it: 0 when it is none. */
static uint32_t
pile_count(const count_reader *reader, char *why, size_t why_size)
{
	const char *text = shown(reader->text, reader->text_len);
	if (reader->bad || !reader->digits) {
		snprintf(why, why_size, "pile count '%s' is not a whole number", text);
		return 0;
	}
	if (reader->sign < 0 || reader->value == 0 || reader->value > MAX_PILES) {
		snprintf(why, why_size, "pile count '%s' is not from 1 to %d", text, MAX_PILES);
		return 0;
	}
	return static_cast<uint32_t>(reader->value);
}

/* A pile count from the command line, or a usage error. */
static uint32_t
pile_count_argument(const char *arg)
{
	count_reader reader = {};
	for (const char *c = arg; *c; c++)
		take_count_byte(&reader, *c);
	char why[256];
	uint32_t piles = pile_count(&reader, why, sizeof why);
	if (piles == 0)
		usage_error("%s", why);
	return piles;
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
	count_reader reader = {};
	for (;;) {
		while (in_pos < in_end && !is_space(*in_pos))
			take_count_byte(&reader, *in_pos++);
		if (in_pos < in_end || !fill_input())
			break;
	}
	char why[256];
	uint32_t piles = pile_count(&reader, why, sizeof why);
	if (piles == 0)
		fail(1, "%s", why);
	return piles;
}

static bool
write_all(const char *data, size_t len)
{
	while (len > 0) {
		ssize_t put = write(STDOUT_FILENO, data, len);
		if (put < 0) {
			if (errno == EAGAIN || errno == EWOULDBLOCK)
				wait_until_ready(STDOUT_FILENO, POLLOUT);
			else if (errno != EINTR)
				return false;
			continue;
		}
		data += put;
		len -= put;
	}
	return true;
}

static void
flush_output(void)
{
	bool written = write_all(out_buf, out_len);
	out_len = 0;
	if (!written)
		fail(1, "write error: %s", strerror(errno));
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
	size_t len = strlen(text);
	memcpy(out_buf + out_len, text, len);
	out_len += len;
}

static void
put_uint(uint32_t value)
{
	char digits[10];
	int at = sizeof digits;
	do {
		digits[--at] = static_cast<char>('0' + value % 10);
		value /= 10;
	} while (value > 0);
	memcpy(out_buf + out_len, digits + at, sizeof digits - at);
	out_len += sizeof digits - at;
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
 * Where one round moves the card at position p.  The round deals from the
 * high end two cards to each of the N piles, two more to each, then one to
 * each, and gathers the piles with the last at the low end: pile N-1-q
 * lands at positions 5q to 5q+4 and holds, from the bottom, the card dealt
 * last from position q, the second pair from positions N+2q and N+2q+1, and
 * the first pair from 3N+2q and 3N+2q+1.
 */
static uint32_t
next_position(uint32_t p)
{
	if (p < N)
		return 5 * p;
	if (p < 3 * N)
		return 5 * ((p - N) >> 1) + 1 + ((p - N) & 1);
	return 5 * ((p - 3 * N) >> 1) + 3 + ((p - 3 * N) & 1);
}

static bool
was_walked(uint32_t p)
{
	return walked[p >> 6] >> (p & 63) & 1;
}

static void
clear_walks(void)
{
	memset(walked, 0, (deck_size + 63) / 64 * sizeof walked[0]);
}

/* Walks the cycle of start, which was not walked yet, marking it; returns its length. */
static uint32_t
walk_cycle(uint32_t start)
{
	uint32_t length = 0;
	uint32_t p = start;
	do {
		walked[p >> 6] |= uint64_t{1} << (p & 63);
		p = next_position(p);
		length++;
	} while (p != start);
	return length;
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
set_up_deck(uint32_t piles)
{
	N = piles;
	deck_size = 5 * piles;
	for (int i = 0; i < lengths; i++)
		length_at[used_slots[i]] = 0;
	lengths = 0;
}

/*
 * Finds the deck's different cycle lengths and the period, their least
 * common multiple: the rounds after which every card is back.
 */
static void
find_period(uint32_t piles)
{
	set_up_deck(piles);
	clear_walks();
	for (uint32_t start = 0; start < deck_size; start++) {
		if (was_walked(start))
			continue;
		uint32_t length = walk_cycle(start);
		int slot = length_slot(length);
		if (length_at[slot] == 0) {
			length_at[slot] = length;
			used_slots[lengths++] = slot;
		}
	}
	mpz_set_ui(period, 1);
	for (int i = 0; i < lengths; i++)
		mpz_lcm_ui(period, period, length_at[used_slots[i]]);
}

static void
write_period(uint32_t piles)
{
	find_period(piles);
	make_room();
	put_uint(piles);
	put_char(' ');
	put_big(period);
	put_char('\n');
}

/* The cycles, each from its smallest position, in the order of that position. */
static void
write_cycles(uint32_t piles)
{
	set_up_deck(piles);
	clear_walks();
	for (uint32_t start = 0; start < deck_size; start++) {
		if (was_walked(start))
			continue;
		make_room();
		put_uint(walk_cycle(start));
		uint32_t p = start;
		do {
			make_room();
			put_char(' ');
			put_uint(p);
			p = next_position(p);
		} while (p != start);
		put_char('\n');
	}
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

/*
 * The deck after R rounds, as pileshuffle prints it.  After R rounds, the
 * card that began at c lies s = R mod L steps on along its cycle: each cycle
 * is walked with two fingers s steps apart, the card at the first finger
 * landing where the second points.
 */
static void
write_round(const char *rounds, uint32_t piles)
{
	find_period(piles);
	reduce_rounds(rounds);
	for (int i = 0; i < lengths; i++)
		shift_at[used_slots[i]] = mpz_fdiv_ui(rounds_left, length_at[used_slots[i]]);
	clear_walks();
	for (uint32_t start = 0; start < deck_size; start++) {
		if (was_walked(start))
			continue;
		uint32_t length = walk_cycle(start);
		uint32_t shift = shift_at[length_slot(length)];
		uint32_t card = start, lands = start;
		for (uint32_t s = 0; s < shift; s++)
			lands = next_position(lands);
		for (uint32_t k = 0; k < length; k++) {
			deck[lands] = card;
			card = next_position(card);
			lands = next_position(lands);
		}
	}
	for (uint32_t p = 0; p < deck_size; p++) {
		make_room();
		put_card(deck[p]);
	}
	put_char('\n');
}

/* The digits of a round count, a whole number of no sign or '+', or "-0"; else a usage error. */
static const char *
round_digits(const char *arg)
{
	const char *digits = arg + (*arg == '+' || *arg == '-');
	bool whole = *digits != '\0';
	bool zero = true;
	for (const char *c = digits; *c; c++) {
		whole = whole && is_digit(*c);
		zero = zero && *c == '0';
	}
	if (!whole || (*arg == '-' && !zero))
		usage_error("round count '%s' is not a whole number of 0 or more",
		            shown(arg, strlen(arg)));
	return digits;
}

/*
 * deckperiod tells how pileshuffle's deal-and-gather round moves a deck of
 * 5N cards: after how many rounds every card is back (for each N given, or
 * read from standard input), the cycles the positions form (--cycles), or
 * the deck after any number of rounds (--round).
 */
int
main(int argc, char **argv)
{
	for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; i++) {
		if (strcmp(argv[i], "--help") == 0) {
			put_text(usage);
			flush_output();
			return 0;
		}
		if (strcmp(argv[i], "--version") == 0) {
			put_text("deckperiod " VERSION "\n");
			flush_output();
			return 0;
		}
	}
	bool cycles = false;
	const char *rounds = nullptr;
	/* Every argument is checked before the first line, so that a bad one leaves no output. */
	int counts = 0;
	uint32_t only_count = 0;
	bool options_end = false;
	for (int i = 1; i < argc; i++) {
		const char *arg = argv[i];
		if (options_end || strncmp(arg, "--", 2) != 0) {
			only_count = pile_count_argument(arg);
			counts++;
		} else if (strcmp(arg, "--") == 0) {
			options_end = true;
		} else if (strcmp(arg, "--cycles") == 0) {
			cycles = true;
		} else if (strcmp(arg, "--round") == 0) {
			if (!argv[i + 1])
				usage_error("%s needs a number of rounds", "--round");
			if (rounds)
				usage_error("%s is given twice", "--round");
			rounds = round_digits(argv[++i]);
		} else {
			usage_error("unknown option '%s'", shown(arg, strlen(arg)));
		}
	}
	if (cycles && rounds)
		usage_error("%s and --round do not go together", "--cycles");
	if ((cycles || rounds) && counts != 1)
		usage_error("%s takes exactly one pile count", cycles ? "--cycles" : "--round");

	mpz_init(period);
	mpz_init(rounds_left);
	if (cycles) {
		write_cycles(only_count);
	} else if (rounds) {
		write_round(rounds, only_count);
	} else if (counts > 0) {
		/* Here the only option there can be is "--". */
		options_end = false;
		for (int i = 1; i < argc; i++) {
			if (!options_end && strcmp(argv[i], "--") == 0)
				options_end = true;
			else
				write_period(pile_count_argument(argv[i]));
		}
	} else {
		for (uint32_t piles; (piles = read_pile_count()) != 0;)
			write_period(piles);
	}
	flush_output();
	return 0;
}
