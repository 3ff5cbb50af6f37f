/* A token's text read whole, and shown. */
#include "numbers.hpp"

number_reader
read_number(const char *text, size_t len, uint64_t limit)
{
	number_reader reader = {};
	reader.limit = limit;
	for (size_t i = 0; i < len; i++)
		take_number_byte(&reader, text[i]);
	return reader;
}

const char *
shown_number(const number_reader *reader)
{
	return shown(reader->text, reader->text_len);
}
