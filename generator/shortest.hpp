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
 * `op_names`, constants in increasing order; the first program of the
 * shortest length that gives every output is the one written.
 *
 * The file reads top to bottom: the tables, the states and their
 * fingerprints, the layers, the search, the construction, the text.
 */
#include <gmp.h>
#include <string>
#include <thread>
#include <vector>

enum {
	MAX_SEARCH_LENGTH = 16,
	MAX_CONSTANTS = 1024,
	SEARCH_POINTS = 5,
};

/* The instructions the search tries, in its order; NUM comes once a constant. */
enum search_op : uint8_t { S_POP, S_DUP, S_SWP, S_ADD, S_SUB, S_MUL, S_DIV, S_NUM };
static const char *const op_names[] = {"POP", "DUP", "SWP", "ADD", "SUB", "MUL", "DIV", "NUM"};
static_assert(sizeof op_names / sizeof op_names[0] == S_NUM + 1);

struct search_bounds {
	int max_length;
	uint64_t max_states;
	int jobs; /* threads for the last layer of each length */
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
 * was reached: the state of the layer before, and the instruction.
 */
struct layer {
	std::vector<int64_t> values;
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

static void set_add(fingerprint_set *set, fingerprint f);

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

static void
set_add(fingerprint_set *set, fingerprint f)
{
	if ((set->used + 1) * 2 > set->slots.size())
		set_grow(set);
	size_t mask = set->slots.size() - 1;
	size_t at = f.a & mask;
	while (set->slots[at].a != 0) {
		if (set->slots[at].a == f.a && set->slots[at].b == f.b)
			return;
		at = (at + 1) & mask;
	}
	set->slots[at] = f;
	set->used++;
}

static inline void
copy_values(int64_t *to, const int64_t *from, int count)
{
	for (int i = 0; i < count; i++)
		to[i] = from[i];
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
	if (depth < 2)
		return -1;
	/* The left operand lies beneath the top. */
	for (int i = 0; i < points; i++) {
		int64_t left = values[points + i], right = values[i], result;
		bool overflow = false;
		switch (op) {
		case S_ADD:
			overflow = __builtin_add_overflow(left, right, &result);
			break;
		case S_SUB:
			overflow = __builtin_sub_overflow(left, right, &result);
			break;
		case S_MUL:
			overflow = __builtin_mul_overflow(left, right, &result);
			break;
		default:
			if (right == 0)
				return -1;
			overflow = left == INT64_MIN && right == -1;
			result = overflow ? 0 : left / right;
			break;
		}
		if (overflow) {
			*wide = true;
			return -1;
		}
		out[i] = result;
	}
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
 * Whether `code` after `before` (-1 at the start) does what a shorter
 * program does, so that no shortest program has them so: POP after DUP or
 * NUM, SWP after SWP or DUP, ADD or MUL after SWP, ADD or SUB after NUM 0,
 * MUL or DIV after NUM 1.  Each would be dropped as met before anyway; not
 * making them spares the search a fingerprint and a look-up each.
 */
static bool
undoes(int before, int code, const int64_t *constants)
{
	if (before < 0)
		return false;
	int64_t pushed = before >= S_NUM ? constants[before - S_NUM] : -1;
	switch (code) {
	case S_POP:
		return before == S_DUP || before >= S_NUM;
	case S_SWP:
		return before == S_SWP || before == S_DUP;
	case S_ADD:
		return before == S_SWP || (before >= S_NUM && pushed == 0);
	case S_MUL:
		return before == S_SWP || (before >= S_NUM && pushed == 1);
	case S_SUB:
		return before >= S_NUM && pushed == 0;
	case S_DIV:
		return before >= S_NUM && pushed == 1;
	}
	return false;
}

/*
 * The last layer of a length: each state is only asked whether it gives the
 * outputs, which is most of a search's work and needs nothing shared, so
 * threads take slices of the layer before it, and of what they find the
 * first in the search's order is kept.  Returns the state and instruction
 * found in *parent and *found, or false.
 */
static bool
check_last_layer(const layer &from, bool at_start, int points, const int64_t *outputs,
                 const search_bounds *bounds, uint32_t *parent, uint16_t *found, bool *wide)
{
	size_t count = from.depth.size();
	int codes = S_NUM + bounds->constant_count;
	int threads = bounds->jobs > 1 && count >= 4096 ? bounds->jobs : 1;
	std::vector<size_t> first(threads, SIZE_MAX);
	std::vector<uint16_t> first_code(threads);
	std::vector<char> wide_in(threads, 0);
	auto slice = [&](int t) {
		int64_t child[(MAX_SEARCH_LENGTH + 2) * SEARCH_POINTS];
		bool slice_wide = false;
		size_t end = count * (t + 1) / threads;
		for (size_t s = count * t / threads; s < end; s++) {
			const int64_t *values = from.values.data() + s * from.stride * points;
			int before = at_start ? -1 : from.code[s];
			for (int code = 0; code < codes; code++) {
				if (undoes(before, code, bounds->constants))
					continue;
				int depth = step_state(values, from.depth[s], points,
				                       static_cast<uint16_t>(code),
				                       bounds->constants, child, &slice_wide);
				if (depth >= 0 && gives_outputs(child, depth, points, outputs)) {
					first[t] = s;
					first_code[t] = static_cast<uint16_t>(code);
					wide_in[t] = slice_wide;
					return;
				}
			}
		}
		wide_in[t] = slice_wide;
	};
	std::vector<std::thread> pool;
	for (int t = 1; t < threads; t++)
		pool.emplace_back(slice, t);
	slice(0);
	for (std::thread &thread : pool)
		thread.join();
	for (int t = 0; t < threads; t++) {
		if (first[t] != SIZE_MAX) {
			*parent = static_cast<uint32_t>(first[t]);
			*found = first_code[t];
			return true;
		}
		*wide = *wide || wide_in[t];
	}
	return false;
}

/* Shows how far the search is, on a terminal, once it has run a second. */
static void (*search_progress)(int length, uint64_t states);

/*
 * The programs of exactly `length` instructions, breadth first: layer k
 * keeps the top length - k + 1 levels of each state, all that the
 * instructions left can reach.  The last layer is not kept: each of its
 * states is only asked whether it gives the outputs.  Returns whether one
 * does, with its program in outcome->code; false too where the budget runs
 * out (outcome->by_budget set).
 */
static bool
search_length(const int64_t *inputs, const int64_t *outputs, int points, int length,
              const search_bounds *bounds, search_outcome *outcome)
{
	int codes = S_NUM + bounds->constant_count;
	std::vector<layer> layers(length);
	/* The states met so far, each cut to t levels, its fingerprint's first word mixed with t.
	 */
	fingerprint_set met = {};
	fingerprint cuts[MAX_SEARCH_LENGTH + 2];
	uint64_t states = 1;

	layer &first = layers[0];
	first.stride = length + 1;
	first.values.assign(static_cast<size_t>(first.stride) * points, 0);
	memcpy(first.values.data(), inputs, sizeof *inputs * points);
	first.depth.push_back(1);
	first.parent.push_back(0);
	first.code.push_back(0);
	cut_fingerprints(first.values.data(), 1, points, first.stride, cuts);
	for (int t = 1; t <= first.stride; t++)
		set_add(&met, {mix64(cuts[t - 1].a + static_cast<uint64_t>(t)) | 1, cuts[t - 1].b});
	std::vector<int64_t> child(static_cast<size_t>(length + 2) * points);
	for (int k = 0; k < length; k++) {
		if (search_progress)
			search_progress(length, outcome->states + states);
		const layer &from = layers[k];
		if (k + 1 == length) {
			uint32_t parent;
			bool found =
			    check_last_layer(from, k == 0, points, outputs, bounds, &parent,
			                     &outcome->code[length - 1], &outcome->wide_values);
			if (found)
				trace_back(layers, k, parent, outcome->code);
			outcome->states += states;
			return found;
		}
		layer *to = &layers[k + 1];
		int stride = length - k;
		size_t count = from.depth.size();
		{
			/* Room for all it may hold, so that it never moves: untouched room costs no
			 * memory. */
			uint64_t most = count * static_cast<uint64_t>(codes);
			if (most > bounds->max_states - states)
				most = bounds->max_states - states;
			to->values.reserve(most * stride * points);
			to->depth.reserve(most);
			to->parent.reserve(most);
			to->code.reserve(most);
		}
		for (size_t s = 0; s < count; s++) {
			const int64_t *values = from.values.data() + s * from.stride * points;
			int before = k == 0 ? -1 : from.code[s];
			for (int code = 0; code < codes; code++) {
				if (undoes(before, code, bounds->constants))
					continue;
				int depth = step_state(
				    values, from.depth[s], points, static_cast<uint16_t>(code),
				    bounds->constants, child.data(), &outcome->wide_values);
				if (depth < 0)
					continue;
				cut_fingerprints(child.data(), depth, points, stride, cuts);
				fingerprint key = {
				    mix64(cuts[stride - 1].a + static_cast<uint64_t>(stride)) | 1,
				    cuts[stride - 1].b};
				if (set_has(&met, key))
					continue;
				if (states == bounds->max_states) {
					outcome->by_budget = true;
					outcome->states += states;
					return false;
				}
				for (int t = 1; t <= stride; t++)
					set_add(
					    &met,
					    {mix64(cuts[t - 1].a + static_cast<uint64_t>(t)) | 1,
					     cuts[t - 1].b});
				int kept = depth < stride ? depth : stride;
				to->stride = stride;
				to->values.insert(to->values.end(), child.data(),
				                  child.data() +
				                      static_cast<size_t>(kept) * points);
				to->values.resize(to->values.size() +
				                  static_cast<size_t>(stride - kept) * points);
				to->depth.push_back(static_cast<uint8_t>(kept));
				to->parent.push_back(static_cast<uint32_t>(s));
				to->code.push_back(static_cast<uint16_t>(code));
				states++;
			}
		}
		/* Layer k's values are needed no more; its way back is. */
		std::vector<int64_t>().swap(layers[k].values);
	}
	outcome->states += states;
	return false;
}

/*
 * Searches the programs over `bounds` for the shortest that maps each of the
 * `points` inputs to its output, one length after another, each length
 * searched whole within the state budget or not at all.  Deterministic: the
 * same bounds give the same outcome on any machine.
 */
static search_outcome
search_shortest(const int64_t *inputs, const int64_t *outputs, int points,
                const search_bounds *bounds)
{
	search_outcome outcome = {};
	outcome.states = 1;
	if (gives_outputs(inputs, 1, points, outputs)) {
		outcome.found = true;
		return outcome;
	}
	for (int length = 1; length <= bounds->max_length; length++) {
		outcome.proven = length;
		if (search_length(inputs, outputs, points, length, bounds, &outcome)) {
			outcome.found = true;
			outcome.length = length;
			return outcome;
		}
		if (outcome.by_budget)
			return outcome;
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
		snprintf(line, sizeof line, "POP\nNUM %lld\nEND\n\n",
		         static_cast<long long>(outputs[0]));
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
		text += "NUM ";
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
		line("POP");
		num(coefficient[0]);
	} else {
		for (int i = 1; i < top; i++)
			line("DUP");
		num(coefficient[top]);
		line("MUL");
		for (int i = top - 1; i >= 1; i--) {
			if (mpq_sgn(coefficient[i]) != 0) {
				num(coefficient[i]);
				line("ADD");
			}
			line("MUL");
		}
		if (mpq_sgn(coefficient[0]) != 0) {
			num(coefficient[0]);
			line("ADD");
		}
	}
	if (mpz_cmp_ui(denominator, 1) != 0) {
		push(denominator);
		line("DIV");
	}
	text += "END\n\n";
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
