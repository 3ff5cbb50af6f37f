/*
 * Standard input for the tools that read numbers as "%d" does: a buffer
 * refilled as it runs out, numbers read eight digits at a time, the last
 * token kept for messages, and what was read ahead given back at the end.
 *
 * The header reads top to bottom: the buffer, words of text, refilling,
 * reading a number, giving back.
 */
#ifndef STACKTOOLS_INPUT_HPP
#define STACKTOOLS_INPUT_HPP

#include "tool.hpp"

enum {
	IN_SIZE = 1 << 16,
	/* Bytes past the end of the input that a word load, or a 16-byte copy of a value, may
	   touch. */
	IN_SLACK = 16,
};

static const uint64_t pow10[] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000,
};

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
/* Where the input comes from: standard input, unless a tool reads a file through the buffer. */
static int in_fd = STDIN_FILENO;
static const char *in_label = ""; /* for a read error: the file's name, quoted */

/*
 * The text of the last token, for messages: its first TOKEN_SHOWN characters.
 * token_len counts one past TOKEN_SHOWN when there were more.
 */
static char token_text[TOKEN_SHOWN + 1];
static size_t token_len;
static const char *token_start;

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
static inline uint64_t
load_word(const char *p)
{
	return load_le64(p) ^ 0x3030303030303030;
}

/* 0x80 in each of the eight bytes, '0' already taken away, that is a digit. */
static inline uint64_t
digit_flags(uint64_t word)
{
	return ~(((word & 0x7F7F7F7F7F7F7F7F) + 0x7676767676767676) | word) & 0x8080808080808080;
}

/* How many of the eight bytes, '0' already taken away, are digits, from the first. */
static inline int
digit_run(uint64_t word)
{
	uint64_t not_digit = ~digit_flags(word) & 0x8080808080808080;
	return not_digit ? std::countr_zero(not_digit) >> 3 : 8;
}

/* The value of the first len (1 to 8) digits of the word. */
static inline uint64_t
digits_value(uint64_t word, int len)
{
	word <<= 8 * (8 - len);
	word = (word * 2561) >> 8;
	word = ((word & 0x00FF00FF00FF00FF) * 6553601) >> 16;
	return ((word & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
}

static inline void
keep_token_text(const char *from, const char *to)
{
	for (; from < to && token_len <= TOKEN_SHOWN; from++, token_len++)
		if (token_len < TOKEN_SHOWN)
			token_text[token_len] = *from;
}

/*
 * Moves the unread bytes to the front and appends what read(2) gives.
 * Pending output goes first: read may block, and whoever feeds us through a
 * pipe may be waiting for what the input so far has made.
 */
static inline bool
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
	size_t got = read_some(in_fd, in_end, IN_SIZE - kept, in_label);
	in_eof = got == 0;
	in_end += got;
	*in_end = '\0';
	in_total += got;
	return got > 0;
}

/* Reads from fd, labelled so in messages, from an empty buffer on. */
static inline void
read_from(int fd, const char *label)
{
	in_fd = fd;
	in_label = label;
	in_pos = in_end = in_buf;
	*in_end = '\0';
	in_eof = false;
}

/*
 * A read that finds no number ends the run, which used the input up to
 * `used`; a later read that finds none again uses nothing more.
 */
static inline bool
no_number(long long used)
{
	if (in_used < 0)
		in_used = used;
	return false;
}

/*
 * Reads an integer as "%d" does, wherever it lies in the buffer: white
 * space, an optional sign, digits of any number.  Values far outside the
 * 32-bit range saturate, so the caller can tell them.  At the end of input,
 * or at a token that does not begin with an integer, returns false with
 * that token left unread.  Unless `whole`, a number is read no further
 * than what judges it: once it is past the 32-bit range and its first
 * bytes for a message are kept, so that an endless run of digits ends.
 */
static inline bool
read_int_anywhere(long long *value, bool whole = true)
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
		if (!whole && magnitude > UINT_MAX && token_len > TOKEN_SHOWN) {
			token_start = in_pos;
			break;
		}
		bool more = fill_input();
		token_start = in_pos;
		if (!more)
			break;
	}
	*value =
	    sign == '-' ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
	return true;
}

/* The last token read, shortened with "..." if it is long. */
static inline const char *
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

/*
 * When the run ends before the end of a file, the next reader should get
 * what follows the last number used, not lose what we read ahead.  On a
 * pipe the seek fails, harmlessly.
 */
static inline void
give_back_unused_input(void)
{
	if (in_eof && in_pos == in_end)
		return;
	/* A run that ends at a count of 0 used the input up to just past it. */
	long long used = in_used >= 0 ? in_used : in_total - (in_end - in_pos);
	long long unused = in_total - used;
	if (unused > 0)
		lseek(STDIN_FILENO, -static_cast<off_t>(unused), SEEK_CUR);
}

#endif
