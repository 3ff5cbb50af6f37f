/*
 * The search's states: a layer of them, their 128-bit fingerprints cut to
 * their top levels, the set of those met, the instructions' semantics on
 * a state (values of 64 bits, a run that leaves them failing), and
 * the way back from a state to its program.
 *
 * The file reads top to bottom: layers, fingerprints, the set, the
 * instructions, what an instruction undoes.
 */
#ifndef STACKTOOLS_STATES_HPP
#define STACKTOOLS_STATES_HPP

#include "operate.hpp"
#include "search_types.hpp"

#include <algorithm>
#include <vector>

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

/*
 * A set of fingerprints: open-addressed shards, each grown by doubling, a
 * fingerprint's shard its top bits.  A shard is only ever changed by one
 * thread at a time, so that threads can add to the set each its own
 * shards, and whether a fingerprint was new does not depend on how many
 * there are.
 */
enum { SET_SHARDS = 64 };

struct fingerprint_shard {
	std::vector<fingerprint> slots;
	size_t used;
};

struct fingerprint_set {
	fingerprint_shard shards[SET_SHARDS];
};

static inline int
shard_of(fingerprint f)
{
	return static_cast<int>(f.a >> 58);
}

/* Where f's search in its shard begins: the low bit of a is always 1. */
static inline size_t
home_of(fingerprint f, size_t mask)
{
	return static_cast<size_t>(f.a >> 1) & mask;
}

static bool
set_has(const fingerprint_set *set, fingerprint f)
{
	const fingerprint_shard &shard = set->shards[shard_of(f)];
	if (shard.slots.empty())
		return false;
	size_t mask = shard.slots.size() - 1;
	for (size_t at = home_of(f, mask);; at = (at + 1) & mask) {
		const fingerprint &slot = shard.slots[at];
		if (slot.a == 0)
			return false;
		if (slot.a == f.a && slot.b == f.b)
			return true;
	}
}

static bool shard_add(fingerprint_shard *shard, fingerprint f);

/* Empties the set, keeping its room for the next search. */
static void
set_clear(fingerprint_set *set)
{
	for (fingerprint_shard &shard : set->shards) {
		std::fill(shard.slots.begin(), shard.slots.end(), fingerprint{0, 0});
		shard.used = 0;
	}
}

static void
shard_grow(fingerprint_shard *shard)
{
	std::vector<fingerprint> old;
	old.swap(shard->slots);
	shard->slots.assign(old.empty() ? 1024 : old.size() * 2, fingerprint{0, 0});
	shard->used = 0;
	for (const fingerprint &f : old)
		if (f.a != 0)
			shard_add(shard, f);
}

/* Adds f to its shard; whether it was not there yet. */
static bool
shard_add(fingerprint_shard *shard, fingerprint f)
{
	if ((shard->used + 1) * 2 > shard->slots.size())
		shard_grow(shard);
	size_t mask = shard->slots.size() - 1;
	size_t at = home_of(f, mask);
	while (shard->slots[at].a != 0) {
		if (shard->slots[at].a == f.a && shard->slots[at].b == f.b)
			return false;
		at = (at + 1) & mask;
	}
	shard->slots[at] = f;
	shard->used++;
	return true;
}

static inline bool
set_add(fingerprint_set *set, fingerprint f)
{
	return shard_add(&set->shards[shard_of(f)], f);
}

static inline void
copy_values(int64_t *to, const int64_t *from, int count)
{
	for (int i = 0; i < count; i++)
		to[i] = from[i];
}

/*
 * `op` on the levels `below` and `top` at inputs from to to - 1, into out;
 * false where the run fails there.
 */
static inline bool
operate_on(int op, const int64_t *below, const int64_t *top, int from, int to, int64_t *out)
{
	for (int i = from; i < to; i++)
		if (!operate(op, below[i], top[i], &out[i]))
			return false;
	return true;
}

/*
 * One instruction on a state of `depth` levels (values, level 0 the top),
 * into `out`; the depth after it, or -1 where the run fails: too few
 * values, a division by zero, or a value that leaves 64 bits.
 */
static int
step_state(const int64_t *values, int depth, int points, uint16_t code, const int64_t *constants,
           int64_t *out)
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
	if (depth < 2 || !operate_on(op, values + points, values, 0, points, out))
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

#endif
