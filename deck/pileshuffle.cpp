/*
 * pileshuffle: deals a numbered deck of 5N cards into N piles and gathers it,
 * round by round, printing the deck before each round.
 *
 * The file reads top to bottom: the tables (deck, card texts, the period's
 * lines, the I/O buffers), input, output, the round and the period, main.
 */
#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#ifndef VERSION
#define VERSION "unknown"
#endif

enum {
	MAX_PILES = 1010,
	MAX_CARDS = 5 * MAX_PILES,
	IN_SIZE = 1 << 16,
	OUT_SIZE = 1 << 17,
	/* Room for a card's text, "%2d " of up to four digits, and its length. */
	CARD_SLOT = 8,
	DECK_LINE_SIZE = MAX_CARDS * CARD_SLOT + 1,
	/* Bytes past the end of the input that a word-wide load may touch. */
	IN_SLACK = 8,
	TOKEN_SHOWN = 40,
	/*
	 * The lines of one period of rounds, when they fit: N = 15 (3.4 MB) and
	 * N = 50 (7.6 MB) among others.  Its pages are touched only as lines
	 * are made, so a small deck's period costs it no more memory than that.
	 */
	PERIOD_TABLE_SIZE = 8 << 20,
	/* A table at least this large is asked to lie in huge pages, of this size. */
	HUGE_TABLE_SIZE = 1 << 20,
	HUGE_PAGE = 2 << 20,
	/* What a pipe on standard output is raised to, so that it takes writes whole. */
	PIPE_SIZE = 1 << 20,
	/*
	 * A short period is copied over and over up to this size, so that one
	 * write carries many lines.
	 */
	PERIOD_COPIES_SIZE = 1 << 17,
};

static const uint64_t pow10[] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000,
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

/* A sentinel after the data stops every scan; the slack lets a word load run past it. */
static char in_buf[IN_SIZE + 1 + IN_SLACK];
static char *in_pos = in_buf;
static char *in_end = in_buf;
static bool in_eof;
/*
 * Bytes taken from standard input, and how many of them the run used: set by
 * the first read that finds no number, which ends the run; -1 before that.
 */
static long long in_total;
static long long in_used = -1;

/*
 * The text of the last token, for messages: its first TOKEN_SHOWN characters.
 * token_len counts one past TOKEN_SHOWN when there were more.
 */
static char token_text[TOKEN_SHOWN + 1];
static size_t token_len;
static const char *token_start;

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

static void flush_output(void);

static void
fail(int status, const char *fmt, ...)
{
	char msg[512];
	int len = snprintf(msg, sizeof msg, "pileshuffle: ");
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

static bool
is_space(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

static bool
is_digit(char c)
{
	return static_cast<unsigned char>(c - '0') < 10;
}

/*
 * Numbers are read and written eight digits at a time, as words whose first
 * byte is the lowest.  Built from single bytes, these are right on either
 * byte order; compilers make them one load or store (and a byte swap on a
 * big-endian machine).  Without `inline`, g++ judges them by their many
 * byte operations, leaves them as calls and costs the tools some 10%.
 */
static inline uint64_t
load_le64(const char *p)
{
	const unsigned char *b = reinterpret_cast<const unsigned char *>(p);
	return uint64_t{b[0]} | uint64_t{b[1]} << 8 | uint64_t{b[2]} << 16 | uint64_t{b[3]} << 24 |
	       uint64_t{b[4]} << 32 | uint64_t{b[5]} << 40 | uint64_t{b[6]} << 48 |
	       uint64_t{b[7]} << 56;
}

static inline void
store_le64(char *p, uint64_t word)
{
	unsigned char b[8];
	for (int i = 0; i < 8; i++)
		b[i] = static_cast<unsigned char>(word >> 8 * i);
	memcpy(p, b, 8);
}

/* Eight bytes of text, '0' taken from each, so that digits become 0 to 9. */
static uint64_t
load_word(const char *p)
{
	return load_le64(p) ^ 0x3030303030303030;
}

/*
 * A descriptor that whoever started us left non-blocking says EAGAIN
 * instead of waiting; wait for it here, as a blocking one would.
 */
static void
wait_until_ready(int fd, short events)
{
	pollfd ready = {fd, events, 0};
	while (poll(&ready, 1, -1) < 0 && errno == EINTR)
		;
}

/* 0x80 in each of the eight bytes, '0' already taken away, that is a digit. */
static uint64_t
digit_flags(uint64_t word)
{
	return ~(((word & 0x7F7F7F7F7F7F7F7F) + 0x7676767676767676) | word) & 0x8080808080808080;
}

/* How many of the eight bytes, '0' already taken away, are digits, from the first. */
static int
digit_run(uint64_t word)
{
	uint64_t not_digit = ~digit_flags(word) & 0x8080808080808080;
	return not_digit ? std::countr_zero(not_digit) >> 3 : 8;
}

/* The value of the first len (1 to 8) digits of the word. */
static uint64_t
digits_value(uint64_t word, int len)
{
	word <<= 8 * (8 - len);
	word = (word * 2561) >> 8;
	word = ((word & 0x00FF00FF00FF00FF) * 6553601) >> 16;
	return ((word & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
}

static void
keep_token_text(const char *from, const char *to)
{
	for (; from < to && token_len <= TOKEN_SHOWN; from++, token_len++)
		if (token_len < TOKEN_SHOWN)
			token_text[token_len] = *from;
}

/*
 * Moves the unread bytes to the front and appends what read(2) gives.
 * Pending output goes first: read may block, and whoever paces us through a
 * pipe may be waiting for the line of the number it has already sent.
 */
static bool
fill_input(void)
{
	size_t kept = in_end - in_pos;
	memmove(in_buf, in_pos, kept);
	in_pos = in_buf;
	in_end = in_buf + kept;
	*in_end = '\0';
	if (in_eof)
		return false;
	flush_output();
	for (;;) {
		ssize_t got = read(STDIN_FILENO, in_end, IN_SIZE - kept);
		if (got > 0) {
			in_end += got;
			*in_end = '\0';
			in_total += got;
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
 * A read that finds no number ends the run, which used the input up to
 * `used`; a later read that finds none again uses nothing more.
 */
static bool
no_number(long long used)
{
	if (in_used < 0)
		in_used = used;
	return false;
}

/*
 * Reads an integer as "%d" does: white space, an optional sign, digits of
 * any number.  Values far outside the 32-bit range saturate, so the caller
 * can tell them.  At the end of input, or at a token that does not begin
 * with an integer, returns false with that token left unread.
 */
static bool
read_int(long long *value)
{
	/* Between reads, in_pos lies just past the last number used. */
	long long before = in_total - (in_end - in_pos);
	while (is_space(*in_pos))
		in_pos++;
	while (in_pos == in_end) {
		if (!fill_input())
			return no_number(before);
		while (is_space(*in_pos))
			in_pos++;
	}
	char sign = *in_pos;
	if (sign == '+' || sign == '-') {
		if (in_pos + 1 == in_end)
			fill_input();
		if (!is_digit(in_pos[1]))
			return no_number(before);
	} else if (!is_digit(sign)) {
		return no_number(before);
	}
	token_start = in_pos;
	token_len = 0;
	if (sign == '+' || sign == '-')
		in_pos++;
	uint64_t magnitude = 0;
	for (;;) {
		int len;
		do {
			uint64_t word = load_word(in_pos);
			len = digit_run(word);
			if (len == 0)
				break;
			magnitude = magnitude * pow10[len] + digits_value(word, len);
			/* Saturate, so that long tokens never wrap into range. */
			if (magnitude > UINT_MAX)
				magnitude = UINT_MAX + 1ull;
			in_pos += len;
		} while (len == 8);
		if (in_pos < in_end)
			break;
		keep_token_text(token_start, in_pos);
		bool more = fill_input();
		token_start = in_pos;
		if (!more)
			break;
	}
	*value =
	    sign == '-' ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
	return true;
}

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
 * other number is read alone by read_int.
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
	return read_int(&ignored);
}

/* The last token read, shortened with "..." if it is long. */
static const char *
last_token(void)
{
	keep_token_text(token_start, in_pos);
	token_start = in_pos;
	if (token_len > TOKEN_SHOWN) {
		token_len = TOKEN_SHOWN;
		memcpy(token_text + TOKEN_SHOWN - 3, "...", 3);
	}
	token_text[token_len] = '\0';
	return token_text;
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
	if (!write_all(out_buf, out_len) ||
	    (shown_upto > shown_from &&
	     !write_all(period_text + shown_from, shown_upto - shown_from)))
		fail(1, "write error: %s", strerror(errno));
	out_len = 0;
	shown_from = shown_upto;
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

/*
 * One round: deal the deck from its high end into the piles, two cards to
 * each, two more to each, then one to each; gather the piles back with the
 * last pile at the low end and the first pile at the high end.
 *
 * Pile p lands at positions 5q to 5q+4, q = N-1-p, and holds from the bottom
 * its single card, stack[q], its second pair, stack[N+2q] and stack[N+2q+1],
 * and its first pair, stack[3N+2q] and stack[3N+2q+1].  So the next deck is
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
 * When the run ends before the end of a file, the next reader should get
 * what follows the last number used, not lose what we read ahead.  On a
 * pipe the seek fails, harmlessly.
 */
static void
give_back_unused_input(void)
{
	if (in_eof && in_pos == in_end)
		return;
	long long unused = in_total - in_used;
	if (unused > 0)
		lseek(STDIN_FILENO, -static_cast<off_t>(unused), SEEK_CUR);
}

/*
 * A pipe holds 64 KiB unless raised, so each write of the output buffer
 * would wait for the reader once or twice.  Raised, it takes the writes
 * whole: into `cat` on the same CPU, a run takes a sixth less time.  Only
 * ever raised; where the system refuses, the pipe stays as it is.
 */
static void
widen_output_pipe(void)
{
	int size = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
	if (size >= 0 && size < PIPE_SIZE)
		fcntl(STDOUT_FILENO, F_SETPIPE_SZ, PIPE_SIZE);
}

static void
put_text(const char *text)
{
	size_t len = strlen(text);
	memcpy(out_buf, text, len);
	out_len = len;
	flush_output();
}

/* --help or --version, wherever it stands before a "--": the first of them, or null. */
static const char *
help_or_version(int argc, char **argv)
{
	for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; i++)
		if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "--version") == 0)
			return argv[i];
	return nullptr;
}

/*
 * pileshuffle reads a pile count N from standard input and lays out a deck
 * of the cards 0 to 5N-1.  For every further number it reads, it prints the
 * deck on one line and then deals it into N piles of five and gathers them.
 */
int
main(int argc, char **argv)
{
	const char *asked = help_or_version(argc, argv);
	/* A "--" first ends the options; there are none, and no operands either. */
	int first = argc > 1 && strcmp(argv[1], "--") == 0 ? 2 : 1;
	if (asked || first < argc) {
		if (asked && strcmp(asked, "--help") == 0) {
			put_text(usage);
			return 0;
		}
		if (asked) {
			put_text("pileshuffle " VERSION "\n");
			return 0;
		}
		fail(2,
		     "unexpected argument '%s': numbers are read from standard input, as in "
		     "'pileshuffle < numbers.txt'",
		     shown(argv[first], strlen(argv[first])));
	}
	long long count;
	if (read_int(&count)) {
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
