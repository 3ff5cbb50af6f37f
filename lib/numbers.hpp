/*
 * What a number's text is: white space and digits as "%d" knows them, and
 * a reader of one token a byte at a time, which the arguments and the
 * deck tools use (docs/hacking.md says which reader suits what).
 */
#ifndef STACKTOOLS_NUMBERS_HPP
#define STACKTOOLS_NUMBERS_HPP

#include "message.hpp"

#include <cstdint>

inline bool
is_space(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool
is_digit(char c)
{
	return static_cast<unsigned char>(c - '0') < 10;
}

/*
 * A number's text, a byte at a time: an optional sign, then decimal
 * digits.  Its value saturates past a limit; its first bytes are kept for
 * a message.
 */
struct number_reader {
	int sign;       /* 0 before the first byte, then +1 or -1 */
	bool signed_;   /* the text began with a sign */
	bool digits;    /* at least one digit */
	bool bad;       /* a byte that has no place in a number */
	uint64_t value; /* saturates at limit + 1 */
	uint64_t limit;
	char text[TOKEN_SHOWN + 1];
	size_t text_len; /* bytes of the token, of which text holds the first */
};

inline void
take_number_byte(number_reader *reader, char c)
{
	if (reader->text_len < TOKEN_SHOWN)
		reader->text[reader->text_len] = c;
	reader->text_len++;
	if (reader->sign == 0 && (c == '+' || c == '-')) {
		reader->sign = c == '-' ? -1 : 1;
		reader->signed_ = true;
		return;
	}
	if (reader->sign == 0)
		reader->sign = 1;
	if (!is_digit(c)) {
		reader->bad = true;
		return;
	}
	reader->digits = true;
	/* Saturated before it can wrap: the limit may be near the largest word. */
	if (reader->value > (reader->limit - (c - '0')) / 10)
		reader->value = reader->limit + 1;
	else
		reader->value = reader->value * 10 + (c - '0');
}

/* The whole of a text of len bytes, as one token. */
number_reader read_number(const char *text, size_t len, uint64_t limit);

/* The token a number reader took, as messages show it. */
const char *shown_number(const number_reader *reader);

#endif
