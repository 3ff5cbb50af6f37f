/*
 * The machine's arithmetic as every part of the search runs it: exact in
 * 64 bits, a value that leaves them or a division by 0 failing the run.
 */
#ifndef STACKTOOLS_OPERATE_HPP
#define STACKTOOLS_OPERATE_HPP

#include "search_types.hpp"

#include <cstdint>

/* The value of `op` on left and right, false where it fails or leaves 64 bits. */
static inline bool
operate(int op, int64_t left, int64_t right, int64_t *result)
{
	switch (op) {
	case S_ADD:
		return !__builtin_add_overflow(left, right, result);
	case S_SUB:
		return !__builtin_sub_overflow(left, right, result);
	case S_MUL:
		return !__builtin_mul_overflow(left, right, result);
	default:
		if (right == 0 || (left == INT64_MIN && right == -1))
			return false;
		*result = left / right;
		return true;
	}
}

#endif
