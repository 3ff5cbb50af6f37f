/*
 * The last two or three instructions of a length, which the search checks
 * from each state of the last layer it keeps and never stores: most of its
 * work, shared between the threads in blocks of states.
 *
 * The file reads top to bottom: the goal, the last instruction, NUM k and
 * an operation, the last two, the last three, the blocks.
 */
#ifndef STACKTOOLS_TAIL_HPP
#define STACKTOOLS_TAIL_HPP

#include "states.hpp"
#include "threads.hpp"

#include <atomic>

/* What the last instructions of a search are asked to give. */
struct goal {
	const int64_t *outputs;
	const int64_t *constants; /* increasing */
	int constant_count;
	int points;
	const int64_t *constant_rows; /* each constant once an input, as a level of a state */
	bool outputs_alike;           /* one output at every input */
};

/* The index of the first constant at least k. */
static int
first_constant_from(const goal *g, int64_t k)
{
	int low = 0, high = g->constant_count;
	while (low < high) {
		int middle = (low + high) / 2;
		if (g->constants[middle] < k)
			low = middle + 1;
		else
			high = middle;
	}
	return low;
}

/*
 * Whether the last instruction `op` on `top` and the level beneath it
 * `below` gives the outputs at inputs from to to - 1.
 */
static inline bool
last_gives(int op, const int64_t *top, const int64_t *below, int from, int to, const goal *g)
{
	for (int i = from; i < to; i++) {
		int64_t result = below[i];
		if (op >= S_ADD && !operate(op, below[i], top[i], &result))
			return false;
		if (result != g->outputs[i])
			return false;
	}
	return true;
}

/*
 * NUM k and then an operation, on a state whose top is `below`: the first
 * k and operation in the search's order that give the outputs, as
 * k's index * 8 + the operation; INT_MAX where none does.  Rather than
 * trying every constant, the k that could serve each operation follows
 * from one input and is looked up among the constants, which increase.
 */
static int
finish_with_constant(const int64_t *below, const goal *g)
{
	int best = INT_MAX;
	auto consider = [&](int op, int64_t low, int64_t high) {
		for (int c = first_constant_from(g, low);
		     c < g->constant_count && g->constants[c] <= high && c * 8 + op < best; c++)
			if (last_gives(op, g->constant_rows + c * g->points, below, 0, g->points,
			               g))
				best = c * 8 + op;
	};
	const int64_t *out = g->outputs;
	/* A k outside 64 bits is no constant, which fit 32. */
	int64_t k;
	if (!__builtin_sub_overflow(out[0], below[0], &k))
		consider(S_ADD, k, k);
	if (!__builtin_sub_overflow(below[0], out[0], &k))
		consider(S_SUB, k, k);
	/* MUL: an input where the value beneath is not 0 tells k, if any does (outputs fit 32
	 * bits). */
	for (int i = 0; i < g->points; i++)
		if (below[i] != 0) {
			if (out[i] % below[i] == 0)
				consider(S_MUL, out[i] / below[i], out[i] / below[i]);
			break;
		}
	/*
	 * DIV: at an input whose output w is not 0, |below| / |k| = |w| holds
	 * for |k| from |below| / (|w| + 1) + 1 to |below| / |w|, k of the sign
	 * that gives w's.  Outputs all 0 are NUM 0's, a program of one.
	 */
	for (int i = 0; i < g->points; i++)
		if (out[i] != 0) {
			uint64_t u = below[i] < 0 ? 0 - static_cast<uint64_t>(below[i])
			                          : static_cast<uint64_t>(below[i]);
			uint64_t w = out[i] < 0 ? 0 - static_cast<uint64_t>(out[i])
			                        : static_cast<uint64_t>(out[i]);
			/* Beyond 2^32 there are no constants, and the bounds stay in 64 bits. */
			uint64_t most = uint64_t{1} << 32;
			int64_t low = static_cast<int64_t>(std::min(u / (w + 1) + 1, most + 1));
			int64_t high = static_cast<int64_t>(std::min(u / w, most));
			if ((below[i] < 0) != (out[i] < 0))
				consider(S_DIV, -high, -low);
			else
				consider(S_DIV, low, high);
			break;
		}
	return best;
}

/*
 * The last two instructions on a state of `depth` levels whose top three
 * levels are level[0] (the top) to level[2]: the first pair in the
 * search's order that gives the outputs, into two[], or false.  Only POP,
 * SWP and the four operations can be the last instruction of a shortest
 * program of two or more: DUP or NUM last would mean that a shorter program
 * gives the outputs.  Each pair is tried at the first input before the
 * others, and an operation's values at the others are made only then: a
 * pair whose exact value at the first input is not its output cannot give
 * the outputs.
 */
static bool
finish_two(const int64_t *const level[3], int depth, int before, const goal *g, uint16_t *two)
{
	static const uint8_t last_ops[] = {S_POP, S_SWP, S_ADD, S_SUB, S_MUL, S_DIV};
	int points = g->points;
	int64_t made[SEARCH_POINTS];
	unsigned undone = undone_after(before, g->constants);
	/*
	 * On a constant on top, DUP or NUM leaves two constants, and the last
	 * instruction then gives one value at every input.
	 */
	bool constants_only = before >= S_NUM && !g->outputs_alike;
	if (constants_only)
		undone |= 1u << S_DUP;
	for (int code = S_POP; code < S_NUM; code++) {
		if (is_undone(undone, code))
			continue;
		const int64_t *top, *below;
		int after;
		bool made_all = true;
		switch (code) {
		case S_POP:
			top = level[1], below = level[2], after = depth - 1;
			break;
		case S_DUP:
			top = below = level[0], after = depth + 1;
			break;
		case S_SWP:
			top = level[1], below = level[0], after = depth < 2 ? -1 : depth;
			break;
		default:
			/* With fewer than three levels nothing is left for the last instruction. */
			if (depth < 3)
				continue;
			if (!operate_on(code, level[1], level[0], 0, 1, made))
				continue;
			top = made, below = level[2], after = depth - 1, made_all = false;
			break;
		}
		if (after < 2 || depth < 1)
			continue;
		unsigned undone_last = undone_after(code, g->constants);
		for (uint8_t op : last_ops) {
			if (is_undone(undone_last, op) || !last_gives(op, top, below, 0, 1, g))
				continue;
			if (!made_all) {
				if (!operate_on(code, level[1], level[0], 1, points, made))
					break;
				made_all = true;
			}
			if (last_gives(op, top, below, 1, points, g)) {
				two[0] = static_cast<uint16_t>(code);
				two[1] = op;
				return true;
			}
		}
	}
	if (depth < 1 || constants_only)
		return false;
	int with = finish_with_constant(level[0], g);
	if (with == INT_MAX)
		return false;
	two[0] = static_cast<uint16_t>(S_NUM + with / 8);
	two[1] = static_cast<uint16_t>(with % 8);
	return true;
}

/*
 * The last three instructions on a state of `depth` levels (values, level
 * 0 the top, at least the top four levels there), as finish_two() the last
 * two.
 */
static bool
finish_three(const int64_t *values, int depth, int before, const goal *g, uint16_t *three)
{
	int points = g->points;
	const int64_t *s0 = values, *s1 = values + points, *s2 = values + 2 * points,
	              *s3 = values + 3 * points;
	int64_t made[SEARCH_POINTS];
	int codes = S_NUM + g->constant_count;
	unsigned undone = undone_after(before, g->constants);
	for (int code = 0; code < codes; code++) {
		if (is_undone(undone, code))
			continue;
		int after;
		const int64_t *level[3];
		switch (code < S_NUM ? code : S_NUM) {
		case S_POP:
			level[0] = s1, level[1] = s2, level[2] = s3, after = depth - 1;
			break;
		case S_DUP:
			/* On an empty stack DUP has nothing to copy: the machine stops there. */
			level[0] = s0, level[1] = s0, level[2] = s1,
			after = depth < 1 ? -1 : depth + 1;
			break;
		case S_SWP:
			level[0] = s1, level[1] = s0, level[2] = s2, after = depth < 2 ? -1 : depth;
			break;
		case S_NUM:
			level[0] = g->constant_rows + (code - S_NUM) * points;
			level[1] = s0, level[2] = s1, after = depth + 1;
			break;
		default:
			after = depth >= 2 && operate_on(code, s1, s0, 0, points, made) ? depth - 1
			                                                                : -1;
			level[0] = made, level[1] = s2, level[2] = s3;
			break;
		}
		if (after >= 0 && finish_two(level, after, code, g, three + 1)) {
			three[0] = static_cast<uint16_t>(code);
			return true;
		}
	}
	return false;
}

/*
 * The last `left` instructions of a length (two or three), from each state
 * of the layer before them: the states they make are only asked whether
 * they give the outputs, which is most of a search's work and needs nothing
 * shared, so that nothing of it is kept and threads take blocks of the
 * layer, of whose finds the first in the search's order is kept.  Returns
 * the state and the instructions found, or false.
 */
static bool
check_tail(const layer &from, bool at_start, int left, const goal *g, int jobs, uint32_t *parent,
           uint16_t *found)
{
	/*
	 * Blocks of states, taken in turn by whichever thread is free, so that
	 * none waits on another's harder share; each block keeps what it
	 * found, and no block after one that found is taken.
	 */
	const size_t block = 256;
	size_t count = from.depth.size();
	size_t blocks = (count + block - 1) / block;
	int threads = jobs > 1 && blocks > 1 ? jobs : 1;
	std::vector<uint32_t> first(blocks, UINT32_MAX);
	std::vector<uint16_t> first_code(blocks * 3);
	std::atomic<size_t> next_block{0}, found_block{SIZE_MAX};
	auto slice = [&](int) {
		for (;;) {
			size_t b = next_block.fetch_add(1);
			if (b >= blocks || b > found_block.load())
				return;
			size_t end = std::min(count, (b + 1) * block);
			for (size_t s = b * block; s < end; s++) {
				const int64_t *values = from.values + s * from.stride * g->points;
				int before = at_start ? -1 : from.code[s];
				const int64_t *level[3] = {values, values + g->points,
				                           values + 2 * g->points};
				if (left == 2 ? finish_two(level, from.depth[s], before, g,
				                           &first_code[3 * b])
				              : finish_three(values, from.depth[s], before, g,
				                             &first_code[3 * b])) {
					first[b] = static_cast<uint32_t>(s);
					size_t seen = found_block.load();
					while (b < seen &&
					       !found_block.compare_exchange_weak(seen, b))
						;
					break;
				}
			}
		}
	};
	on_threads(threads, slice);
	for (size_t b = 0; b < blocks; b++) {
		if (first[b] != UINT32_MAX) {
			*parent = first[b];
			for (int i = 0; i < left; i++)
				found[i] = first_code[3 * b + i];
			return true;
		}
	}
	return false;
}

#endif
