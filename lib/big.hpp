/*
 * Memory for the tools that keep exact integers or large tables: an
 * allocation that fails, GMP's or the C++ library's, ends the tool with
 * "out of memory" and exit status 1, where GMP's own functions or the
 * library would print their own words and abort.
 */
#ifndef STACKTOOLS_BIG_HPP
#define STACKTOOLS_BIG_HPP

#include "tool.hpp"

#include <gmp.h>

static inline void *
big_allocate(size_t size)
{
	void *block = malloc(size);
	if (!block)
		fail(1, "out of memory");
	return block;
}

static inline void *
big_reallocate(void *old, size_t, size_t size)
{
	void *block = realloc(old, size);
	if (!block)
		fail(1, "out of memory");
	return block;
}

static inline void
big_free(void *block, size_t)
{
	free(block);
}

/*
 * Writes value's decimal digits, a '-' first where it is negative, at to,
 * which has room for mpz_sizeinbase(value, 10) + 2 bytes; returns how many.
 */
static inline size_t
format_big(char *to, const mpz_t value)
{
	mpz_get_str(to, 10, value);
	return strlen(to);
}

/* The end of a run out of memory, once, on whichever thread meets it first. */
static inline void
out_of_memory(void)
{
	static std::atomic_flag ending = ATOMIC_FLAG_INIT;
	if (ending.test_and_set())
		for (;;)
			pause();
	fail(1, "out of memory");
}

/* Before the first integer or table is made. */
static inline void
use_checked_memory(void)
{
	mp_set_memory_functions(big_allocate, big_reallocate, big_free);
	std::set_new_handler(out_of_memory);
}

#endif
