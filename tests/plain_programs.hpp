// A plain stack machine and a plain enumerator of its programs, with no
// merging, no pruning and no solving: what the tests and program's fuzz
// target hold program --shortest's claims against.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plain
{

struct Point {
	long long x, y;
};

// The instructions in program's order; NUM k follows, a code a constant.
const char *const op_names[] = {"POP", "DUP", "SWP", "ADD", "SUB", "MUL", "DIV"};
const int NUM = 7;

// Runs a program given as codes at x on a plain machine, as stackrun does:
// false where it underflows, divides by zero, leaves its stack empty or
// needs more than 64 bits (stackrun would go on; the search sets such
// programs aside, and values this small never reach them).
inline bool
run_plain(const std::vector<int> &codes, const std::vector<long long> &constants, long long x,
          long long *result)
{
	long long stack[24];
	int depth = 0;
	stack[depth++] = x;
	for (int code : codes) {
		if (code >= NUM) {
			stack[depth++] = constants[code - NUM];
			continue;
		}
		if (code == 0 || code == 1) {
			if (depth < 1)
				return false;
			if (code == 0)
				depth--;
			else
				stack[depth] = stack[depth - 1], depth++;
			continue;
		}
		if (depth < 2)
			return false;
		long long right = stack[depth - 1], left = stack[depth - 2], value = 0;
		if (code == 2) {
			std::swap(stack[depth - 1], stack[depth - 2]);
			continue;
		}
		bool wide = code == 3   ? __builtin_add_overflow(left, right, &value)
		            : code == 4 ? __builtin_sub_overflow(left, right, &value)
		            : code == 5 ? __builtin_mul_overflow(left, right, &value)
		                        : right == -1 && left == INT64_MIN;
		if (code == 6) {
			if (right == 0)
				return false;
			value = wide ? 0 : left / right;
		}
		if (wide)
			return false;
		stack[--depth - 1] = value;
	}
	if (depth == 0)
		return false;
	*result = stack[depth - 1];
	return true;
}

inline bool
gives_all(const std::vector<int> &codes, const std::vector<long long> &constants,
          const std::vector<Point> &points)
{
	for (const Point &p : points) {
		long long got;
		if (!run_plain(codes, constants, p.x, &got) || got != p.y)
			return false;
	}
	return true;
}

// The text of a program given as codes, one instruction a line.
inline std::vector<std::string>
text_of(const std::vector<int> &codes, const std::vector<long long> &constants)
{
	std::vector<std::string> lines;
	for (int code : codes)
		lines.push_back(code < NUM ? std::string(op_names[code])
		                           : "NUM " + std::to_string(constants[code - NUM]));
	return lines;
}

// Constants in the order that ties are broken in: 0, 1, -1, 2, -2, ...
inline std::vector<long long>
in_magnitude_order(std::vector<long long> constants)
{
	std::sort(constants.begin(), constants.end(), [](long long a, long long b) {
		unsigned long long ma = a < 0 ? -static_cast<unsigned long long>(a) : a;
		unsigned long long mb = b < 0 ? -static_cast<unsigned long long>(b) : b;
		return ma < mb || (ma == mb && a > b);
	});
	constants.erase(std::unique(constants.begin(), constants.end()), constants.end());
	return constants;
}

// The first program of the fewest instructions, up to `most`, over the
// constants given, in the order ties are broken in: the instructions
// first (NUM one of them, after DIV), then the constants, the first NUM's
// first.  No merging, no pruning, no solving: every shape, and every
// choice of constants for it.
struct FirstProgram {
	int length = -1; // -1: none up to the bound
	std::vector<std::string> text;
};

inline FirstProgram
enumerate_in_order(const std::vector<Point> &points, int most,
                   const std::vector<long long> &constants)
{
	for (int length = 0; length <= most; length++) {
		std::vector<int> shape(length, 0);
		for (;;) {
			std::vector<int> nums;
			for (int k = 0; k < length; k++)
				if (shape[k] == NUM)
					nums.push_back(k);
			std::vector<size_t> choice(nums.size(), 0);
			for (;;) {
				std::vector<int> codes = shape;
				std::vector<long long> used;
				for (size_t j = 0; j < nums.size(); j++) {
					codes[nums[j]] = NUM + static_cast<int>(j);
					used.push_back(constants[choice[j]]);
				}
				if (gives_all(codes, used, points))
					return {length, text_of(codes, used)};
				int j = static_cast<int>(nums.size()) - 1;
				while (j >= 0 && ++choice[j] == constants.size())
					choice[j--] = 0;
				if (j < 0)
					break;
			}
			int at = length - 1;
			while (at >= 0 && ++shape[at] == NUM + 1)
				shape[at--] = 0;
			if (at < 0)
				break;
		}
	}
	return {};
}

} // namespace plain
