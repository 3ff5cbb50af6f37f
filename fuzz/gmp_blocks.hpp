// GMP for the targets whose tools keep their integers until they exit: its
// memory, every block kept in a list and let go before the next run, and
// an integer's text.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gmp.h>
#include <string>
#include <vector>

namespace fuzz
{

// GMP's memory, the tool's and the model's: all of it let go before the
// next run, since the tool keeps its integers until it exits.  The list
// outlives the fuzzer's exit, when the leak checker looks for it.
inline std::vector<void *> &gmp_blocks = *new std::vector<void *>;

inline void *
gmp_allocate(size_t size)
{
	void *block = malloc(size);
	if (!block)
		abort();
	gmp_blocks.push_back(block);
	return block;
}

inline void *
gmp_reallocate(void *old, size_t old_size, size_t new_size)
{
	void *block = gmp_allocate(new_size);
	memcpy(block, old, std::min(old_size, new_size));
	return block;
}

inline void
gmp_let_go(void *, size_t)
{
}

// Hands GMP these functions once, and lets go of the last run's blocks.
inline void
free_gmp_blocks()
{
	static bool ready = [] {
		mp_set_memory_functions(gmp_allocate, gmp_reallocate, gmp_let_go);
		return true;
	}();
	(void)ready;
	for (void *block : gmp_blocks)
		free(block);
	gmp_blocks.clear();
}

// A GMP integer's decimal text, in memory of the caller's.
inline std::string
text_of(mpz_srcptr value)
{
	std::string digits(mpz_sizeinbase(value, 10) + 2, '\0');
	mpz_get_str(digits.data(), 10, value);
	digits.resize(strlen(digits.c_str()));
	return digits;
}

} // namespace fuzz
