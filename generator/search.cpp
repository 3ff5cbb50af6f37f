/*
 * program's second engine, for --shortest: the shortest program for a case,
 * found by a search that proves it.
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
 * The states are states.hpp's, the last instructions tail.hpp's, the
 * interface search.hpp's; this file
 * reads top to bottom: a layer made from the one before, the search's
 * store, a length, every length.
 */
#include "search.hpp"

#include "../lib/tool.hpp"
#include "tail.hpp"

#include <algorithm>
#include <atomic>
#include <vector>

/* The pieces of a chunk of a layer, which the threads take in turn. */
enum { PIECES = 64 };

/* The key in the set of states met of a state cut to t levels. */
static inline fingerprint
cut_key(const fingerprint *cuts, int t)
{
	return {mix64(cuts[t - 1].a + static_cast<uint64_t>(t)) | 1, cuts[t - 1].b};
}

/*
 * Children of a piece of a layer that no state met so far leaves: their
 * values, the keys of each cut to KEPT_CUT to `stride` levels (the last
 * the child's own key) and the keys' shards; then whether each child is
 * new to the set, and where the first of those goes in the next layer.
 */
struct candidates {
	layer children;
	std::vector<int64_t> values;
	std::vector<fingerprint> keys;
	/*
	 * Each thread reads every key's shard to find its own: a byte apiece
	 * rather than the key's 16 took the list search to 9 on 8 threads
	 * from 0.39 s to 0.38 s.
	 */
	std::vector<uint8_t> shards;
	std::vector<uint8_t> fresh;
	size_t first_kept;
};

/*
 * The children of states begin to end of `from`, cut to `stride` levels,
 * that leave no state in `met`, in the search's order, into *out.
 */
static void
make_candidates(const layer &from, size_t begin, size_t end, bool at_start, int stride,
                const fingerprint_set *met, const search_bounds *bounds, int points,
                candidates *out)
{
	layer *children = &out->children;
	std::vector<int64_t> *kept_values = &out->values;
	kept_values->clear();
	children->depth.clear();
	children->parent.clear();
	children->code.clear();
	out->keys.clear();
	out->shards.clear();
	int codes = S_NUM + bounds->constant_count;
	int64_t child[(MAX_SEARCH_LENGTH + 2) * SEARCH_POINTS];
	fingerprint cuts[MAX_SEARCH_LENGTH + 2];
	for (size_t s = begin; s < end; s++) {
		const int64_t *values = from.values + s * from.stride * points;
		unsigned undone = undone_after(at_start ? -1 : from.code[s], bounds->constants);
		for (int code = 0; code < codes; code++) {
			if (is_undone(undone, code))
				continue;
			int depth =
			    step_state(values, from.depth[s], points, static_cast<uint16_t>(code),
			               bounds->constants, child);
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
			for (int cut = KEPT_CUT; cut <= stride; cut++) {
				fingerprint f = cut < stride ? cut_key(cuts, cut) : key;
				out->keys.push_back(f);
				out->shards.push_back(static_cast<uint8_t>(shard_of(f)));
			}
		}
	}
	out->fresh.resize(children->depth.size());
}

/*
 * Slice t of adding the keys of pieces made[0 .. pieces - 1] to `met`:
 * those in shards t, t + threads, ..., in the search's order, each child
 * marked fresh where its own key was new, so that the first child to
 * leave a state is the one kept, whatever the number of threads.  The
 * keys of its shorter cuts are added whether it is fresh or not: a child
 * that is not leaves a state met before, whose cuts are these.
 */
static void
add_keys(std::vector<candidates> &made, size_t pieces, int threads, int t, int stride,
         fingerprint_set *met)
{
	size_t per = static_cast<size_t>(stride - KEPT_CUT + 1);
	for (size_t p = 0; p < pieces; p++) {
		candidates &them = made[p];
		for (size_t k = 0; k < them.keys.size(); k++) {
			int shard = them.shards[k];
			if (shard % threads != t)
				continue;
			bool added = shard_add(&met->shards[shard], them.keys[k]);
			if (k % per == per - 1)
				them.fresh[k / per] = added;
		}
	}
}

/* Where each piece's first fresh child goes, after `kept` states; how many are fresh. */
static size_t
place_fresh(std::vector<candidates> &made, size_t pieces, size_t kept)
{
	size_t fresh = 0;
	for (size_t p = 0; p < pieces; p++) {
		made[p].first_kept = kept + fresh;
		for (uint8_t is : made[p].fresh)
			fresh += is;
	}
	return fresh;
}

/* The fresh children of a piece into their places in layer `to`, from `first` in to_values. */
static void
keep_fresh(const candidates &them, size_t first, int points, layer *to, int64_t *to_values)
{
	size_t width = static_cast<size_t>(to->stride) * points;
	size_t at = them.first_kept;
	for (size_t c = 0; c < them.fresh.size(); c++) {
		if (!them.fresh[c])
			continue;
		copy_values(to_values + (at - first) * width, them.values.data() + c * width,
		            static_cast<int>(width));
		to->depth[at] = them.children.depth[c];
		to->parent[at] = them.children.parent[c];
		to->code[at] = them.children.code[c];
		at++;
	}
}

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
};

/*
 * Made by the first search, let go after the last: a pointer, so that no
 * destructor frees it while a thread still searches and the tool ends out
 * of memory.
 */
static search_store *search_memory;

void
release_search_memory(void)
{
	if (!search_memory)
		return;
	for (value_table &table : search_memory->values)
		let_go_table(table.data, table.room);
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
	made.resize(PIECES);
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
			progress(length, outcome->states + states,
			         outcome->states + bounds->max_states);
		const layer &from = layers[k];
		int left = length - k;
		if (left <= 3) {
			uint32_t parent;
			bool found = check_tail(from, k == 0, left, g, bounds->jobs, &parent,
			                        &outcome->code[k]);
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
		 * A chunk of the layer at a time, in pieces that the threads take
		 * in turn: the children of each piece that no earlier state has
		 * met are made, their keys added to the set of states met, each
		 * shard by one thread, and those that were new kept in order.
		 * The chunks and pieces do not depend on the number of threads,
		 * so neither does anything the search finds or says.
		 */
		size_t chunk = std::max<size_t>(1, 65536 / static_cast<size_t>(codes));
		for (size_t begin = 0; begin < count; begin += chunk) {
			size_t end = std::min(count, begin + chunk);
			size_t pieces = std::min<size_t>(PIECES, end - begin);
			int threads = end - begin >= 64 ? bounds->jobs : 1;
			std::atomic<size_t> next{0};
			auto making = [&](int) {
				for (size_t p; (p = next.fetch_add(1)) < pieces;)
					make_candidates(from, begin + (end - begin) * p / pieces,
					                begin + (end - begin) * (p + 1) / pieces,
					                k == 0, stride, &met, bounds, points,
					                &made[p]);
			};
			on_threads(threads, making);
			auto adding = [&](int t) {
				add_keys(made, pieces, threads, t, stride, &met);
			};
			on_threads(threads, adding);
			if (progress)
				progress(length, outcome->states + states,
				         outcome->states + bounds->max_states);
			size_t first = to->depth.size();
			size_t fresh = place_fresh(made, pieces, first);
			if (fresh > bounds->max_states - states) {
				outcome->by_budget = true;
				outcome->states += bounds->max_states;
				return false;
			}
			int64_t *placed =
			    table_extend(to_values, fresh * static_cast<size_t>(stride) * points);
			to->depth.resize(first + fresh);
			to->parent.resize(first + fresh);
			to->code.resize(first + fresh);
			next = 0;
			auto keeping = [&](int) {
				for (size_t p; (p = next.fetch_add(1)) < pieces;)
					keep_fresh(made[p], first, points, to, placed);
			};
			on_threads(threads, keeping);
			states += fresh;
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
search_outcome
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
		if (search_length(inputs, &g, length, bounds, progress, store, &outcome)) {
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
