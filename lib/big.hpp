/*
 * Memory for the tools that keep exact integers or large tables: an
 * allocation that fails, GMP's or the C++ library's, ends the tool with
 * "out of memory" and exit status 1, where GMP's own functions or the
 * library would print their own words and abort.  And an integer's text,
 * where it is wanted and in the output buffer, and its width on a machine.
 */
#ifndef STACKTOOLS_BIG_HPP
#define STACKTOOLS_BIG_HPP

#include <cstddef>
#include <gmp.h>

/*
 * Writes value's decimal digits, a '-' first where it is negative, at to,
 * which has room for mpz_sizeinbase(value, 10) + 2 bytes; returns how many.
 */
size_t format_big(char *to, const mpz_t value);
/* Writes value into the output buffer; the caller knows that its digits fit OUT_ROOM. */
void put_big(const mpz_t value);

/*
 * The bits of the narrowest two's-complement machine that holds z.
 * Inline: stackrun asks it of every result past a word.
 */
inline int
big_width(const mpz_t z)
{
	int sign = mpz_sgn(z);
	if (sign == 0)
		return 1;
	int bits = static_cast<int>(mpz_sizeinbase(z, 2));
	/* -2^k fits k + 1 bits, like 2^k - 1. */
	if (sign < 0 && mpz_scan1(z, 0) == static_cast<mp_bitcnt_t>(bits - 1))
		return bits;
	return bits + 1;
}

/* The blocks this thread keeps for GMP, let go: before a thread that has used GMP ends. */
void release_thread_blocks(void);

/* The end of a run out of memory, once, on whichever thread meets it first. */
[[noreturn]] void out_of_memory(void);

/* Before the first integer or table is made. */
void use_checked_memory(void);

#endif
