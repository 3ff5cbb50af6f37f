/*
 * program's second engine, for --shortest: the shortest program for a case,
 * found by a search that proves it, and a short one made by construction
 * where the search finds none within its bounds.
 *
 * The search goes length by length, breadth first: a layer holds every
 * stack state that a program of that length leaves, one stack for each
 * input of the case.  Programs that leave equal states are merged, the
 * first in the search's order kept, and of each stack only the values that
 * the instructions left could still reach are kept (the top r + 1 with r
 * instructions to go), so that far fewer states than programs are looked
 * at.  A state already met in an earlier layer, as far as the instructions
 * left can tell, is met again to no purpose and dropped.  The order of the
 * search is the order of the programs: instructions in the order of
 * lib/instructions.hpp, constants in increasing order; the first program of the
 * shortest length that gives every output is the one written.
 *
 * The file reads top to bottom: the tables, the states and their
 * fingerprints, the layers, the search, the construction, the text.
 */
#include "../lib/instructions.hpp"

#include <algorithm>
#include <gmp.h>
#include <pthread.h>
#include <string>
#include <vector>

enum {
	MAX_SEARCH_LENGTH = 16,
	/* Threads a search may run on. */
	MAX_JOBS = 64,
	MAX_CONSTANTS = 1024,
	SEARCH_POINTS = 5,
	/* The fewest levels a kept state is cut to: the last kept layer has three instructions to
	   go. */
	KEPT_CUT = 4,
};

/*
 * The instructions the search tries, in the shared order; NUM comes once a
 * constant, and a program's code is an op, or S_NUM + the constant's index.
 */
enum search_op : uint8_t {
	S_POP = I_POP,
	S_DUP = I_DUP,
	S_SWP = I_SWP,
	S_ADD = I_ADD,
	S_SUB = I_SUB,
	S_MUL = I_MUL,
	S_DIV = I_DIV,
	S_NUM = I_NUM,
};

struct search_bounds {
	int max_length;
	uint64_t max_states;
	int jobs; /* threads that make each layer and check the last instructions */
	int64_t constants[MAX_CONSTANTS];
	int constant_count;
};

/* What the search found, and how far it proved that nothing shorter exists. */
struct search_outcome {
	bool found;
	int length;                       /* of the program found */
	uint16_t code[MAX_SEARCH_LENGTH]; /* each an op, or S_NUM + the constant's index */
	int proven;                       /* no program of fewer than this many gives the outputs */
	bool by_budget;                   /* the state budget, not the length bound, stopped it */
	bool wide_values;                 /* programs whose values left 64 bits were set aside */
	uint64_t states;
};

/*
 * The states of one layer: for each, its depth, its values (level 0 the
 * top, each level one value an input, `stride` levels a state), and how it
 * was reached: the state of the layer before, and the instruction.  The
 * values are needed only until the next layer is made, so they are held
 * apart, by the search's store.
 */
struct layer {
	const int64_t *values;
	std::vector<uint8_t> depth;
	std::vector<uint32_t> parent;
	std::vector<uint16_t> code;
	int stride; /* levels kept a state */
};

/* A 128-bit fingerprint of a state cut to its top levels; never all zero. */
struct fingerprint {
	uint64_t a, b;
};

static inline uint64_t
mix64(uint64_t z)
{
	z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
	z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
	return z ^ (z >> 31);
}

/*
 * The fingerprints of a state cut to 1, 2, ..., levels top levels, into
 * out[0 .. levels-1]: a cut state keeps its depth up to the cut, so two
 * states with the same cut fingerprint behave alike for as many
 * instructions as the cut allows, less one.
 */
static void
cut_fingerprints(const int64_t *values, int depth, int points, int levels, fingerprint *out)
{
	uint64_t a = 0x9E3779B97F4A7C15ull, b = 0xC2B2AE3D27D4EB4Full;
	for (int t = 1; t <= levels; t++) {
		if (t <= depth)
			for (int i = 0; i < points; i++) {
				uint64_t v = static_cast<uint64_t>(values[(t - 1) * points + i]);
				a = mix64(a ^ v) + 0x632BE59BD9B4E019ull;
				b = mix64(b + v * 0x9E3779B97F4A7C15ull) ^ 0x85EBCA77C2B2AE63ull;
			}
		int kept = t < depth ? t : depth;
		out[t - 1] = {mix64(a + static_cast<uint64_t>(kept)) | 1,
		              mix64(b ^ static_cast<uint64_t>(kept) << 32)};
	}
}

/* An open-addressed set of fingerprints, grown by doubling. */
struct fingerprint_set {
	std::vector<fingerprint> slots;
	size_t used;
};

static bool
set_has(const fingerprint_set *set, fingerprint f)
{
	if (set->slots.empty())
		return false;
	size_t mask = set->slots.size() - 1;
	for (size_t at = f.a & mask;; at = (at + 1) & mask) {
		const fingerprint &slot = set->slots[at];
		if (slot.a == 0)
			return false;
		if (slot.a == f.a && slot.b == f.b)
			return true;
	}
}

static bool set_add(fingerprint_set *set, fingerprint f);

/* Empties the set, keeping its room for the next search. */
static void
set_clear(fingerprint_set *set)
{
	std::fill(set->slots.begin(), set->slots.end(), fingerprint{0, 0});
	set->used = 0;
}

static void
set_grow(fingerprint_set *set)
{
	std::vector<fingerprint> old;
	old.swap(set->slots);
	set->slots.assign(old.empty() ? 1024 : old.size() * 2, fingerprint{0, 0});
	set->used = 0;
	for (const fingerprint &f : old)
		if (f.a != 0)
			set_add(set, f);
}

/* Adds f; whether it was not there yet. */
static bool
set_add(fingerprint_set *set, fingerprint f)
{
	if ((set->used + 1) * 2 > set->slots.size())
		set_grow(set);
	size_t mask = set->slots.size() - 1;
	size_t at = f.a & mask;
	while (set->slots[at].a != 0) {
		if (set->slots[at].a == f.a && set->slots[at].b == f.b)
			return false;
		at = (at + 1) & mask;
	}
	set->slots[at] = f;
	set->used++;
	return true;
}

static inline void
copy_values(int64_t *to, const int64_t *from, int count)
{
	for (int i = 0; i < count; i++)
		to[i] = from[i];
}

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

/*
 * `op` on the levels `below` and `top` at inputs from to to - 1, into out;
 * false where the run fails there, *wide set where it fails because a
 * value leaves 64 bits rather than by a division by 0.
 */
static inline bool
operate_on(int op, const int64_t *below, const int64_t *top, int from, int to, int64_t *out,
           bool *wide)
{
	for (int i = from; i < to; i++)
		if (!operate(op, below[i], top[i], &out[i])) {
			*wide = *wide || op != S_DIV || top[i] != 0;
			return false;
		}
	return true;
}

/*
 * One instruction on a state of `depth` levels (values, level 0 the top),
 * into `out`; the depth after it, or -1 where the run fails: too few
 * values, a division by zero, or a value that leaves 64 bits (*wide set).
 */
static int
step_state(const int64_t *values, int depth, int points, uint16_t code, const int64_t *constants,
           int64_t *out, bool *wide)
{
	int op = code < S_NUM ? static_cast<int>(code) : static_cast<int>(S_NUM);
	/* Copies of a few values each: loops, which the compiler keeps inline. */
	switch (op) {
	case S_POP:
		if (depth < 1)
			return -1;
		copy_values(out, values + points, points * (depth - 1));
		return depth - 1;
	case S_DUP:
		if (depth < 1)
			return -1;
		copy_values(out, values, points);
		copy_values(out + points, values, points * depth);
		return depth + 1;
	case S_SWP:
		if (depth < 2)
			return -1;
		copy_values(out, values + points, points);
		copy_values(out + points, values, points);
		copy_values(out + 2 * points, values + 2 * points, points * (depth - 2));
		return depth;
	case S_NUM:
		for (int i = 0; i < points; i++)
			out[i] = constants[code - S_NUM];
		copy_values(out + points, values, points * depth);
		return depth + 1;
	}
	/* The left operand lies beneath the top. */
	if (depth < 2 || !operate_on(op, values + points, values, 0, points, out, wide))
		return -1;
	copy_values(out + points, values + 2 * points, points * (depth - 2));
	return depth - 1;
}

/* Whether a state gives every output: its top value, at each input. */
static bool
gives_outputs(const int64_t *values, int depth, int points, const int64_t *wanted)
{
	if (depth < 1)
		return false;
	for (int i = 0; i < points; i++)
		if (values[i] != wanted[i])
			return false;
	return true;
}

/* Spells out the program that reached state `at` of layer `length`. */
static void
trace_back(const std::vector<layer> &layers, int length, uint32_t at, uint16_t *code)
{
	for (int k = length; k > 0; k--) {
		code[k - 1] = layers[k].code[at];
		at = layers[k].parent[at];
	}
}

/*
 * The instructions that after `before` (-1 at the start) do what a shorter
 * program does, so that no shortest program has them so, one bit each: POP
 * after DUP or NUM, SWP after SWP or DUP, ADD or MUL after SWP, ADD or SUB
 * after NUM 0, MUL or DIV after NUM 1.  Each would be dropped as met before
 * anyway; not making them spares the search a fingerprint and a look-up
 * each.
 */
static inline unsigned
undone_after(int before, const int64_t *constants)
{
	if (before == S_DUP)
		return 1u << S_POP | 1u << S_SWP;
	if (before == S_SWP)
		return 1u << S_SWP | 1u << S_ADD | 1u << S_MUL;
	if (before < S_NUM)
		return 0;
	int64_t pushed = constants[before - S_NUM];
	return 1u << S_POP | (pushed == 0 ? 1u << S_ADD | 1u << S_SUB : 0) |
	       (pushed == 1 ? 1u << S_MUL | 1u << S_DIV : 0);
}

/* Whether `code` is among the instructions of `undone`. */
static inline bool
is_undone(unsigned undone, int code)
{
	return code < S_NUM && (undone >> code & 1);
}

/*
 * A worker's stack: what the slices need, with room to spare, rather than
 * the process's own, which `ulimit -s` may set to gigabytes.
 */
enum { WORKER_STACK = 256 << 10 };

template <typename Slice> struct slice_job {
	const Slice *slice;
	int t;
};

template <typename Slice>
static void *
run_slice(void *arg)
{
	const slice_job<Slice> *job = static_cast<const slice_job<Slice> *>(arg);
	(*job->slice)(job->t);
	return nullptr;
}

/*
 * Runs slice(t) for t from 0 to threads - 1, each but the first on a
 * thread of its own where one can be started.  The slices that get none
 * (a limit on threads or on memory) run here after the first: what they
 * make does not depend on where they run, so the search goes on unchanged,
 * only slower.
 */
template <typename Slice>
static void
on_threads(int threads, const Slice &slice)
{
	pthread_t pool[MAX_JOBS];
	slice_job<Slice> jobs[MAX_JOBS];
	int started = 1;
	pthread_attr_t attr;
	if (threads > 1 && pthread_attr_init(&attr) == 0) {
		if (pthread_attr_setstacksize(&attr, WORKER_STACK) == 0)
			for (; started < threads; started++) {
				jobs[started] = {&slice, started};
				if (pthread_create(&pool[started], &attr, run_slice<Slice>,
				                   &jobs[started]) != 0)
					break;
			}
		pthread_attr_destroy(&attr);
	}
	slice(0);
	for (int t = started; t < threads; t++)
		slice(t);
	for (int t = 1; t < started; t++)
		pthread_join(pool[t], nullptr);
}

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
 * `below` gives the outputs at inputs from to to - 1.  A last value that
 * leaves 64 bits cannot be an output, which fits them, so no program is
 * set aside here for wide values.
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
 * the outputs, wide values elsewhere or not.
 */
static bool
finish_two(const int64_t *const level[3], int depth, int before, const goal *g, bool *wide,
           uint16_t *two)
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
			if (!operate_on(code, level[1], level[0], 0, 1, made, wide))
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
				if (!operate_on(code, level[1], level[0], 1, points, made, wide))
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
finish_three(const int64_t *values, int depth, int before, const goal *g, bool *wide,
             uint16_t *three)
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
			after = depth >= 2 && operate_on(code, s1, s0, 0, points, made, wide)
			            ? depth - 1
			            : -1;
			level[0] = made, level[1] = s2, level[2] = s3;
			break;
		}
		if (after >= 0 && finish_two(level, after, code, g, wide, three + 1)) {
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
           uint16_t *found, bool *wide)
{
	/*
	 * Blocks of states, taken in turn by whichever thread is free, so that
	 * none waits on another's harder share; each block keeps what it
	 * found and set aside, and no block after one that found is taken.
	 */
	const size_t block = 256;
	size_t count = from.depth.size();
	size_t blocks = (count + block - 1) / block;
	int threads = jobs > 1 && blocks > 1 ? jobs : 1;
	std::vector<uint32_t> first(blocks, UINT32_MAX);
	std::vector<uint16_t> first_code(blocks * 3);
	std::vector<char> wide_in(blocks, 0);
	std::atomic<size_t> next_block{0}, found_block{SIZE_MAX};
	auto slice = [&](int) {
		for (;;) {
			size_t b = next_block.fetch_add(1);
			if (b >= blocks || b > found_block.load())
				return;
			bool block_wide = false;
			size_t end = std::min(count, (b + 1) * block);
			for (size_t s = b * block; s < end; s++) {
				const int64_t *values = from.values + s * from.stride * g->points;
				int before = at_start ? -1 : from.code[s];
				const int64_t *level[3] = {values, values + g->points,
				                           values + 2 * g->points};
				if (left == 2 ? finish_two(level, from.depth[s], before, g,
				                           &block_wide, &first_code[3 * b])
				              : finish_three(values, from.depth[s], before, g,
				                             &block_wide, &first_code[3 * b])) {
					first[b] = static_cast<uint32_t>(s);
					size_t seen = found_block.load();
					while (b < seen &&
					       !found_block.compare_exchange_weak(seen, b))
						;
					break;
				}
			}
			wide_in[b] = block_wide;
		}
	};
	on_threads(threads, slice);
	for (size_t b = 0; b < blocks; b++) {
		*wide = *wide || wide_in[b];
		if (first[b] != UINT32_MAX) {
			*parent = first[b];
			for (int i = 0; i < left; i++)
				found[i] = first_code[3 * b + i];
			return true;
		}
	}
	return false;
}

/* The key in the set of states met of a state cut to t levels. */
static inline fingerprint
cut_key(const fingerprint *cuts, int t)
{
	return {mix64(cuts[t - 1].a + static_cast<uint64_t>(t)) | 1, cuts[t - 1].b};
}

/* Children of a slice of a layer that no state met so far leaves, with their keys. */
struct candidates {
	layer children;
	std::vector<int64_t> values;
	std::vector<fingerprint> keys;
};

/*
 * The children of states begin to end of `from`, cut to `stride` levels,
 * that leave no state in `met`, in the search's order, into *out.
 */
static void
make_candidates(const layer &from, size_t begin, size_t end, bool at_start, int stride,
                const fingerprint_set *met, const search_bounds *bounds, int points,
                candidates *out, char *wide)
{
	layer *children = &out->children;
	std::vector<int64_t> *kept_values = &out->values;
	kept_values->clear();
	children->depth.clear();
	children->parent.clear();
	children->code.clear();
	out->keys.clear();
	int codes = S_NUM + bounds->constant_count;
	int64_t child[(MAX_SEARCH_LENGTH + 2) * SEARCH_POINTS];
	fingerprint cuts[MAX_SEARCH_LENGTH + 2];
	bool went_wide = false;
	for (size_t s = begin; s < end; s++) {
		const int64_t *values = from.values + s * from.stride * points;
		unsigned undone = undone_after(at_start ? -1 : from.code[s], bounds->constants);
		for (int code = 0; code < codes; code++) {
			if (is_undone(undone, code))
				continue;
			int depth =
			    step_state(values, from.depth[s], points, static_cast<uint16_t>(code),
			               bounds->constants, child, &went_wide);
			if (depth < 0)
				continue;
			cut_fingerprints(child, depth, points, stride, cuts);
			fingerprint key = cut_key(cuts, stride);
			if (set_has(met, key))
				continue;
			int kept = depth < stride ? depth : stride;
			size_t at = kept_values->size();
			kept_values->resize(at + static_cast<size_t>(stride) * points);
			copy_values(kept_values->data() + at, child, kept * points);
			children->depth.push_back(static_cast<uint8_t>(kept));
			children->parent.push_back(static_cast<uint32_t>(s));
			children->code.push_back(static_cast<uint16_t>(code));
			out->keys.push_back(key);
		}
	}
	*wide = went_wide;
}

/* What the search calls as it goes: the length it searches and the states so far; or null. */
typedef void (*progress_shown)(int length, uint64_t states);

/*
 * The values of a layer: mapped, so that the table grows where it lies, or
 * is moved by the system without a copy, and asks for no room before it
 * needs it.
 */
struct value_table {
	int64_t *data;
	size_t room; /* bytes */
	size_t used; /* values */
};

/* Room for `more` values after the table's; where they go. */
static int64_t *
table_extend(value_table *table, size_t more)
{
	size_t need = (table->used + more) * sizeof *table->data;
	table->data =
	    static_cast<int64_t *>(grow_table(table->data, &table->room, need, "out of memory"));
	int64_t *at = table->data + table->used;
	table->used += more;
	return at;
}

/*
 * What a search keeps from one length and case to the next, so that it
 * asks for its memory once: the layers' way back, the values of a layer
 * and of the one made from it, the states met, the threads' candidates.
 */
struct search_store {
	std::vector<layer> layers;
	value_table values[2];
	fingerprint_set met;
	std::vector<candidates> made;
	std::vector<char> wide_in;
};

/*
 * Made by the first search, let go after the last: a pointer, so that no
 * destructor frees it while a thread still searches and the tool ends out
 * of memory.
 */
static search_store *search_memory;

static void
release_search_memory(void)
{
	if (!search_memory)
		return;
	for (value_table &table : search_memory->values)
		if (table.data)
			munmap(table.data, table.room);
	delete search_memory;
	search_memory = nullptr;
}

/*
 * The programs of exactly `length` instructions, breadth first: layer k
 * keeps the top length - k + 1 levels of each state, all that the
 * instructions left can reach.  The last three layers are not kept: each
 * of their states is only asked whether it gives the outputs.  Returns whether
 * one does, with its program in outcome->code; false too where the budget
 * runs out (outcome->by_budget set).
 */
static bool
search_length(const int64_t *inputs, const goal *g, int length, const search_bounds *bounds,
              progress_shown progress, search_store *store, search_outcome *outcome)
{
	int codes = S_NUM + bounds->constant_count;
	int points = g->points;
	if (length == 1) {
		/* Only a constant can be a program of one: DUP gives what no program does. */
		int c = first_constant_from(g, g->outputs[0]);
		if (!g->outputs_alike || c == g->constant_count || g->constants[c] != g->outputs[0])
			return false;
		outcome->code[0] = static_cast<uint16_t>(S_NUM + c);
		return true;
	}
	std::vector<layer> &layers = store->layers;
	size_t layer_count = length > 2 ? length - 2 : 1;
	if (layers.size() < layer_count)
		layers.resize(layer_count);
	for (size_t k = 0; k < layer_count; k++) {
		layers[k].depth.clear();
		layers[k].parent.clear();
		layers[k].code.clear();
	}
	/* The states met so far, each cut to t levels, its fingerprint's first word mixed with t.
	 */
	fingerprint_set &met = store->met;
	set_clear(&met);
	std::vector<candidates> &made = store->made;
	std::vector<char> &wide_in = store->wide_in;
	made.resize(bounds->jobs);
	wide_in.resize(bounds->jobs);
	fingerprint cuts[MAX_SEARCH_LENGTH + 2];
	uint64_t states = 1;

	layer &first = layers[0];
	first.stride = length + 1;
	store->values[0].used = 0;
	int64_t *start =
	    table_extend(&store->values[0], static_cast<size_t>(first.stride) * points);
	std::fill(start, start + first.stride * points, 0);
	copy_values(start, inputs, points);
	first.values = start;
	first.depth.push_back(1);
	first.parent.push_back(0);
	first.code.push_back(0);
	cut_fingerprints(first.values, 1, points, first.stride, cuts);
	for (int t = KEPT_CUT; t <= first.stride; t++)
		set_add(&met, cut_key(cuts, t));
	for (int k = 0;; k++) {
		if (progress)
			progress(length, outcome->states + states);
		const layer &from = layers[k];
		int left = length - k;
		if (left <= 3) {
			uint32_t parent;
			bool found = check_tail(from, k == 0, left, g, bounds->jobs, &parent,
			                        &outcome->code[k], &outcome->wide_values);
			if (found)
				trace_back(layers, k, parent, outcome->code);
			outcome->states += states;
			return found;
		}
		layer *to = &layers[k + 1];
		value_table *to_values = &store->values[(k + 1) & 1];
		to_values->used = 0;
		int stride = length - k;
		to->stride = stride;
		size_t count = from.depth.size();
		/*
		 * A chunk of the layer at a time: threads make the children of
		 * its slices that no earlier state has met, and these are then
		 * kept in order, each unless an earlier one of them left the
		 * same state.  The chunks do not depend on the number of
		 * threads, so neither does anything the search finds or says.
		 */
		size_t chunk = std::max<size_t>(1, 65536 / static_cast<size_t>(codes));
		for (size_t begin = 0; begin < count; begin += chunk) {
			size_t end = std::min(count, begin + chunk);
			int threads = end - begin >= 64 ? bounds->jobs : 1;
			auto slice = [&](int t) {
				make_candidates(from, begin + (end - begin) * t / threads,
				                begin + (end - begin) * (t + 1) / threads, k == 0,
				                stride, &met, bounds, points, &made[t],
				                &wide_in[t]);
			};
			on_threads(threads, slice);
			if (progress)
				progress(length, outcome->states + states);
			for (int t = 0; t < threads; t++) {
				outcome->wide_values = outcome->wide_values || wide_in[t];
				const layer &them = made[t].children;
				for (size_t c = 0; c < them.depth.size(); c++) {
					if (!set_add(&met, made[t].keys[c]))
						continue;
					if (states == bounds->max_states) {
						outcome->by_budget = true;
						outcome->states += states;
						return false;
					}
					const int64_t *values =
					    made[t].values.data() +
					    c * static_cast<size_t>(stride) * points;
					cut_fingerprints(values, them.depth[c], points, stride,
					                 cuts);
					for (int cut = KEPT_CUT; cut < stride; cut++)
						set_add(&met, cut_key(cuts, cut));
					copy_values(
					    table_extend(to_values,
					                 static_cast<size_t>(stride) * points),
					    values, stride * points);
					to->depth.push_back(them.depth[c]);
					to->parent.push_back(them.parent[c]);
					to->code.push_back(them.code[c]);
					states++;
				}
			}
		}
		to->values = to_values->data;
	}
}

/*
 * Searches the programs over `bounds` for the shortest that maps each of the
 * `points` inputs to its output, one length after another, each length
 * searched whole within the state budget or not at all.  Deterministic: the
 * same bounds give the same outcome on any machine.
 */
static search_outcome
search_shortest(const int64_t *inputs, const int64_t *outputs, int points,
                const search_bounds *bounds, progress_shown progress)
{
	search_outcome outcome = {};
	outcome.states = 1;
	if (gives_outputs(inputs, 1, points, outputs)) {
		outcome.found = true;
		return outcome;
	}
	/* Rows of each constant, for the levels that NUM makes in the last instructions. */
	std::vector<int64_t> constant_rows(static_cast<size_t>(bounds->constant_count) * points);
	for (int c = 0; c < bounds->constant_count; c++)
		for (int i = 0; i < points; i++)
			constant_rows[static_cast<size_t>(c) * points + i] = bounds->constants[c];
	bool alike = true;
	for (int i = 1; i < points; i++)
		alike = alike && outputs[i] == outputs[0];
	goal g = {outputs, bounds->constants,    bounds->constant_count,
	          points,  constant_rows.data(), alike};
	if (!search_memory)
		search_memory = new search_store();
	search_store *store = search_memory;
	for (int length = 1; length <= bounds->max_length; length++) {
		outcome.proven = length;
		bool wide_before = outcome.wide_values;
		if (search_length(inputs, &g, length, bounds, progress, store, &outcome)) {
			outcome.found = true;
			outcome.length = length;
			return outcome;
		}
		if (outcome.by_budget) {
			/* What the unfinished length set aside bears on nothing it claims. */
			outcome.wide_values = wide_before;
			return outcome;
		}
	}
	outcome.proven = bounds->max_length + 1;
	return outcome;
}

/*
 * The construction: the polynomial through the points, times the least
 * common denominator D of its coefficients, in Horner's form on copies of
 * x, then divided by D.  P(v) = D r at each input, so the division is
 * exact.  n distinct points: n - 2 DUPs, NUM and MUL for the leading
 * coefficient, NUM, ADD and MUL for each of the n - 2 next, NUM and ADD for
 * the last, NUM D and DIV: 4n - 2 at most, less where a coefficient is 0
 * or D is 1.  Writes the program's text, END and its empty line included;
 * returns how many instructions it has.
 */
static int
put_constructed(const int64_t *inputs, const int64_t *outputs, int points,
                void (*put)(const char *text))
{
	if (points == 1) {
		char line[64];
		snprintf(line, sizeof line, "%s\n%s %lld\n%s\n\n", instruction_name(I_POP),
		         instruction_name(I_NUM), static_cast<long long>(outputs[0]),
		         instruction_name(I_END));
		put(line);
		return 2;
	}
	mpq_t coefficient[SEARCH_POINTS], scale;
	mpz_t basis[SEARCH_POINTS], denominator, value, gap;
	for (int i = 0; i < points; i++) {
		mpq_init(coefficient[i]);
		mpz_init(basis[i]);
	}
	mpq_init(scale);
	mpz_init(denominator);
	mpz_init(value);
	mpz_init(gap);
	for (int j = 0; j < points; j++) {
		/*
		 * The product of (x - v_m) over m != j, lowest power first, and
		 * its value at v_j: the term of point j is r_j times their ratio.
		 */
		mpz_set_ui(basis[0], 1);
		for (int i = 1; i < points; i++)
			mpz_set_ui(basis[i], 0);
		mpz_set_ui(denominator, 1);
		int degree = 0;
		for (int m = 0; m < points; m++) {
			if (m == j)
				continue;
			mpz_set_si(value, static_cast<long>(inputs[m]));
			degree++;
			for (int i = degree; i > 0; i--) {
				mpz_mul(basis[i], basis[i], value);
				mpz_sub(basis[i], basis[i - 1], basis[i]);
			}
			mpz_mul(basis[0], basis[0], value);
			mpz_neg(basis[0], basis[0]);
			/* Inputs are 32-bit, so each fits a long even where a long has 32 bits. */
			mpz_set_si(gap, static_cast<long>(inputs[j]));
			mpz_sub(gap, gap, value);
			mpz_mul(denominator, denominator, gap);
		}
		mpz_set_si(value, static_cast<long>(outputs[j]));
		mpq_set_num(scale, value);
		mpq_set_den(scale, denominator);
		mpq_canonicalize(scale);
		for (int i = 0; i < points; i++) {
			mpq_t term;
			mpq_init(term);
			mpq_set_z(term, basis[i]);
			mpq_mul(term, term, scale);
			mpq_add(coefficient[i], coefficient[i], term);
			mpq_clear(term);
		}
	}
	mpz_set_ui(denominator, 1);
	for (int i = 0; i < points; i++)
		mpz_lcm(denominator, denominator, mpq_denref(coefficient[i]));
	std::string text;
	int instructions = 0;
	auto line = [&](const char *op) {
		text += op;
		text += "\n";
		instructions++;
	};
	auto push = [&](const mpz_t k) {
		char *digits = mpz_get_str(nullptr, 10, k);
		text += instruction_name(I_NUM);
		text += " ";
		text += digits;
		text += "\n";
		instructions++;
		void (*let_go)(void *, size_t);
		mp_get_memory_functions(nullptr, nullptr, &let_go);
		let_go(digits, strlen(digits) + 1);
	};
	/* A coefficient times D. */
	auto num = [&](mpq_t c) {
		mpz_divexact(value, denominator, mpq_denref(c));
		mpz_mul(value, value, mpq_numref(c));
		push(value);
	};
	int top = points - 1;
	while (top > 0 && mpq_sgn(coefficient[top]) == 0)
		top--;
	if (top == 0) {
		line(instruction_name(I_POP));
		num(coefficient[0]);
	} else {
		for (int i = 1; i < top; i++)
			line(instruction_name(I_DUP));
		num(coefficient[top]);
		line(instruction_name(I_MUL));
		for (int i = top - 1; i >= 1; i--) {
			if (mpq_sgn(coefficient[i]) != 0) {
				num(coefficient[i]);
				line(instruction_name(I_ADD));
			}
			line(instruction_name(I_MUL));
		}
		if (mpq_sgn(coefficient[0]) != 0) {
			num(coefficient[0]);
			line(instruction_name(I_ADD));
		}
	}
	if (mpz_cmp_ui(denominator, 1) != 0) {
		push(denominator);
		line(instruction_name(I_DIV));
	}
	text += instruction_name(I_END);
	text += "\n\n";
	put(text.c_str());
	for (int i = 0; i < points; i++) {
		mpq_clear(coefficient[i]);
		mpz_clear(basis[i]);
	}
	mpq_clear(scale);
	mpz_clear(denominator);
	mpz_clear(value);
	mpz_clear(gap);
	return instructions;
}
