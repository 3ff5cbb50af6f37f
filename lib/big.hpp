/*
 * GMP's memory for the tools that keep exact integers: an allocation that
 * fails ends the tool with "out of memory" and exit status 1, where GMP's
 * own functions would print their own words and abort.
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

/* Before the first integer is made. */
static inline void
use_checked_big_memory(void)
{
	mp_set_memory_functions(big_allocate, big_reallocate, big_free);
}

#endif
