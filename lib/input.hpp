/*
 * Standard input for the tools that read numbers as "%d" does: a buffer
 * refilled as it runs out, numbers read eight digits at a time, the last
 * token kept for messages, and what was read ahead given back at the end.
 * The reading of a number is inline, for the tools' loops; the rest lives
 * in input.cpp.
 *
 * The header reads top to bottom: the buffer, words of text, reading a
 * number.
 */
#ifndef STACKTOOLS_INPUT_HPP
#define STACKTOOLS_INPUT_HPP

#include "message.hpp"
#include "numbers.hpp"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

enum {
	IN_SIZE = 1 << 16,
	/* Bytes past the end of the input that a word load, or a 16-byte copy of a value, may
	   touch. */
	IN_SLACK = 16,
};

inline constexpr uint64_t powers_of_ten[] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000,
};

struct input_state {
	/* A sentinel after the data stops every scan; the slack lets a word load run past it. */
	char buf[IN_SIZE + 1 + IN_SLACK];
	char *pos = buf;
	char *end = buf;
	bool eof;
	/*
	 * Bytes taken from the input, and how many of them the run used: set by
	 * the first read that finds no number, which ends the run; -1 before that.
	 */
	long long total;
	long long used = -1;
	/*
	 * Where the input comes from: standard input, unless a tool reads a
	 * file through the buffer.
	 */
	int fd;
	const char *label = ""; /* for a read error: the file's name, quoted */
	/*
	 * The text of the last token, for messages: its first TOKEN_SHOWN characters.
	 * token_len counts one past TOKEN_SHOWN when there were more.
	 */
	char token_text[TOKEN_SHOWN + 1];
	size_t token_len;
	const char *token_start;
};

/* The input, which a fuzz target sets back between runs. */
extern input_state in;

/*
 * Moves the unread bytes to the front and appends what read(2) gives.
 * Pending output goes first: read may block, and whoever feeds us through a
 * pipe may be waiting for what the input so far has made.
 */
bool fill_input(void);
/* Reads from fd, labelled so in messages, from an empty buffer on. */
void read_from(int fd, const char *label);
/*
 * A read that finds no number ends the run, which used the input up to
 * `used`; a later read that finds none again uses nothing more.
 */
bool no_number(long long used);
/* The last token read, shortened with "..." if it is long. */
const char *last_token(void);
/*
 * When the run ends before the end of a file, the next reader should get
 * what follows the last number used, not lose what we read ahead.  On a
 * pipe the seek fails, harmlessly.
 */
void give_back_unused_input(void);

/*
 * Numbers are read and written eight digits at a time, as words whose first
 * byte is the lowest.  Built from single bytes, these are right on either
 * byte order; compilers make them one load or store (and a byte swap on a
 * big-endian machine).  Without `inline`, g++ judges them by their many
 * byte operations, leaves them as calls and costs the tools some 10%.
 */
inline uint64_t
load_le64(const char *p)
{
	const unsigned char *b = reinterpret_cast<const unsigned char *>(p);
	return uint64_t{b[0]} | uint64_t{b[1]} << 8 | uint64_t{b[2]} << 16 | uint64_t{b[3]} << 24 |
	       uint64_t{b[4]} << 32 | uint64_t{b[5]} << 40 | uint64_t{b[6]} << 48 |
	       uint64_t{b[7]} << 56;
}

inline void
store_le64(char *p, uint64_t word)
{
	unsigned char b[8];
	for (int i = 0; i < 8; i++)
		b[i] = static_cast<unsigned char>(word >> 8 * i);
	memcpy(p, b, 8);
}

/* Eight bytes of text, '0' taken from each, so that digits become 0 to 9. */
inline uint64_t
load_word(const char *p)
{
	return load_le64(p) ^ 0x3030303030303030;
}

/* 0x80 in each of the eight bytes, '0' already taken away, that is a digit. */
inline uint64_t
digit_flags(uint64_t word)
{
	return ~(((word & 0x7F7F7F7F7F7F7F7F) + 0x7676767676767676) | word) & 0x8080808080808080;
}

/* How many of the eight bytes, '0' already taken away, are digits, from the first. */
inline int
digit_run(uint64_t word)
{
	uint64_t not_digit = ~digit_flags(word) & 0x8080808080808080;
	return not_digit ? std::countr_zero(not_digit) >> 3 : 8;
}

/* The value of the first len (1 to 8) digits of the word. */
inline uint64_t
digits_value(uint64_t word, int len)
{
	word <<= 8 * (8 - len);
	word = (word * 2561) >> 8;
	word = ((word & 0x00FF00FF00FF00FF) * 6553601) >> 16;
	return ((word & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
}

inline void
keep_token_text(const char *from, const char *to)
{
	for (; from < to && in.token_len <= TOKEN_SHOWN; from++, in.token_len++)
		if (in.token_len < TOKEN_SHOWN)
			in.token_text[in.token_len] = *from;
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
/*
 * Steps over white space to the next token, reading on as needed; true
 * where it begins an integer (a digit, or a sign and a digit), in.pos at
 * its first byte.  Otherwise the run ends there.
 */
inline bool
at_int_start(void)
{
	/* Between reads, in.pos lies just past the last number used. */
	long long before = in.total - (in.end - in.pos);
	while (is_space(*in.pos))
		in.pos++;
	while (in.pos == in.end) {
		if (!fill_input())
			return no_number(before);
		while (is_space(*in.pos))
			in.pos++;
	}
	char sign = *in.pos;
	if (sign == '+' || sign == '-') {
		if (in.pos + 1 == in.end)
			fill_input();
		if (!is_digit(in.pos[1]))
			return no_number(before);
	} else if (!is_digit(sign)) {
		return no_number(before);
	}
	return true;
}

/* Steps over the digits from in.pos on, however many, reading on as they pass the buffer. */
inline void
skip_digits(void)
{
	for (;;) {
		int len;
		while ((len = digit_run(load_word(in.pos))) == 8)
			in.pos += 8;
		in.pos += len;
		if (in.pos < in.end || !fill_input())
			return;
	}
}

inline bool
read_int_anywhere(long long *value, bool whole = true)
{
	if (!at_int_start())
		return false;
	char sign = *in.pos;
	in.token_start = in.pos;
	in.token_len = 0;
	if (sign == '+' || sign == '-')
		in.pos++;
	uint64_t magnitude = 0;
	for (;;) {
		int len;
		do {
			uint64_t word = load_word(in.pos);
			len = digit_run(word);
			if (len == 0)
				break;
			magnitude = magnitude * powers_of_ten[len] + digits_value(word, len);
			/* Saturate, so that long tokens never wrap into range. */
			if (magnitude > UINT_MAX)
				magnitude = UINT_MAX + 1ull;
			in.pos += len;
		} while (len == 8);
		if (in.pos < in.end)
			break;
		keep_token_text(in.token_start, in.pos);
		if (!whole && magnitude > UINT_MAX && in.token_len > TOKEN_SHOWN) {
			in.token_start = in.pos;
			break;
		}
		bool more = fill_input();
		in.token_start = in.pos;
		if (!more)
			break;
	}
	*value =
	    sign == '-' ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
	return true;
}

#endif
