/* The input's buffer: refilling it, ending a run, giving back what was read ahead. */
#include "input.hpp"

#include "output.hpp"
#include "system.hpp"

#include <unistd.h>

input_state in;

bool
fill_input(void)
{
	size_t kept = in.end - in.pos;
	memmove(in.buf, in.pos, kept);
	in.pos = in.buf;
	in.end = in.buf + kept;
	*in.end = '\0';
	if (in.eof)
		return false;
	flush_output();
	size_t got = read_some(in.fd, in.end, IN_SIZE - kept, in.label);
	in.eof = got == 0;
	in.end += got;
	*in.end = '\0';
	in.total += got;
	return got > 0;
}

void
read_from(int fd, const char *label)
{
	in.fd = fd;
	in.label = label;
	in.pos = in.end = in.buf;
	*in.end = '\0';
	in.eof = false;
}

bool
no_number(long long used)
{
	if (in.used < 0)
		in.used = used;
	return false;
}

const char *
last_token(void)
{
	keep_token_text(in.token_start, in.pos);
	in.token_start = in.pos;
	if (in.token_len > TOKEN_SHOWN) {
		in.token_len = TOKEN_SHOWN;
		memcpy(in.token_text + TOKEN_SHOWN - 3, "...", 3);
	}
	in.token_text[in.token_len] = '\0';
	return in.token_text;
}

void
give_back_unused_input(void)
{
	if (in.eof && in.pos == in.end)
		return;
	/* A run that ends at a count of 0 used the input up to just past it. */
	long long used = in.used >= 0 ? in.used : in.total - (in.end - in.pos);
	long long unused = in.total - used;
	if (unused > 0)
		sys_lseek(STDIN_FILENO, -static_cast<off_t>(unused), SEEK_CUR);
}
