/*
 * GMP's memory, its small blocks kept on the freeing thread's own lists,
 * and the C++ library's, checked; an integer's digits.
 */
#include "big.hpp"

#include "message.hpp"
#include "output.hpp"
#include "system.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

/*
 * GMP's small blocks are kept, as they are let go, on free lists of the
 * thread that lets them go, a list for each size up to 512 bytes: the
 * search over every constant makes and clears rationals by the million on
 * each of its threads, which would otherwise all wait on the one heap
 * that the tools keep (see program.cpp).  GMP tells each block's size
 * when it lets it go, so a block needs no header.
 */
enum { BLOCK_SIZES = 6, SMALLEST_BLOCK = 16 };

struct free_block {
	free_block *next;
};

static thread_local free_block *free_blocks[BLOCK_SIZES];

/* The list of a block of `size` bytes, or -1 where it is too large for one. */
static int
list_of(size_t size)
{
	for (int list = 0; list < BLOCK_SIZES; list++)
		if (size <= size_t{SMALLEST_BLOCK} << list)
			return list;
	return -1;
}

void
release_thread_blocks(void)
{
	for (free_block *&list : free_blocks)
		while (list) {
			free_block *next = list->next;
			free(list);
			list = next;
		}
}

static void *
big_allocate(size_t size)
{
	int list = list_of(size);
	if (list >= 0 && free_blocks[list]) {
		free_block *block = free_blocks[list];
		free_blocks[list] = block->next;
		return block;
	}
	void *block = malloc(list >= 0 ? size_t{SMALLEST_BLOCK} << list : size);
	if (!block)
		out_of_memory();
	return block;
}

static void
big_free(void *block, size_t size)
{
	int list = list_of(size);
	if (list < 0) {
		free(block);
		return;
	}
	free_block *freed = static_cast<free_block *>(block);
	freed->next = free_blocks[list];
	free_blocks[list] = freed;
}

static void *
big_reallocate(void *old, size_t old_size, size_t size)
{
	int from = list_of(old_size), to = list_of(size);
	if (from >= 0 && from == to)
		return old;
	if (from < 0 && to < 0) {
		void *block = realloc(old, size);
		if (!block)
			out_of_memory();
		return block;
	}
	void *block = big_allocate(size);
	memcpy(block, old, old_size < size ? old_size : size);
	big_free(old, old_size);
	return block;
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
