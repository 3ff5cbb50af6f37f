/* GMP's memory and the C++ library's, checked; an integer's digits. */
#include "big.hpp"

#include "message.hpp"
#include "output.hpp"
#include "system.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

static void *
big_allocate(size_t size)
{
	void *block = malloc(size);
	if (!block)
		fail(1, "out of memory");
	return block;
}

static void *
big_reallocate(void *old, size_t, size_t size)
{
	void *block = realloc(old, size);
	if (!block)
		fail(1, "out of memory");
	return block;
}

static void
big_free(void *block, size_t)
{
	free(block);
}

size_t
format_big(char *to, const mpz_t value)
{
	mpz_get_str(to, 10, value);
	return strlen(to);
}

void
put_big(const mpz_t value)
{
	out_len += format_big(out_buf + out_len, value);
}

void
out_of_memory(void)
{
	static std::atomic_flag ending = ATOMIC_FLAG_INIT;
	if (ending.test_and_set())
		for (;;)
			pause();
	fail(1, "out of memory");
}

void
use_checked_memory(void)
{
	sys_set_gmp_memory(big_allocate, big_reallocate, big_free);
	std::set_new_handler(out_of_memory);
}
