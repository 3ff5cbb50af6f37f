/*
 * deckperiod's shuffles and their cycles: where a round sends each
 * position (a pile deal, a faro or a given round), the walk along its
 * cycles in stretches, and the period that their lengths make.
 */
#include "deckperiod.hpp"

#include "../lib/big.hpp"
#include "../lib/tool.hpp"
#include "pile_deal.hpp"

#include <bit>
#include <cstring>

/*
 * Where a round sends the card at position p, for the walks: each stepper
 * takes what it needs from TT when it is made, so that a walk holds it in
 * registers, where a load from TT would follow every store into the
 * walk's tables (any of which might, for all the compiler knows, lie in
 * TT).
 *
 * pileshuffle's round is worked out rather than looked up: no table, so a
 * large deck costs only the walk's marks, and walks five times faster than
 * through a table that misses the cache.
 */
struct pileshuffle_step {
	uint32_t piles;
	uint32_t operator()(uint32_t p) const
	{
		return pile_deal_to(piles, p);
	}
};

struct table_step {
	const uint32_t *next_at;
	uint32_t operator()(uint32_t p) const
	{
		return next_at[p];
	}
};

/*
 * A faro: the deck of deck_size cards, an even number, cut into halves and
 * interleaved card by card.  Positions count from the bottom, as a deck's
 * line shows them.  An out-faro keeps the top and the bottom card where
 * they are, so the lower half goes to the even positions and the upper
 * half to the odd ones; an in-faro moves the top card to second place, so
 * the lower half goes to the odd ones.  Worked out, not looked up: a large
 * deck's table would miss the cache at every step.
 */
struct faro_step {
	uint32_t half;
	uint32_t in; /* 1 for an in-faro */
	uint32_t operator()(uint32_t p) const
	{
		uint32_t upper = p >= half;
		return 2 * (p - upper * half) + (upper ^ in);
	}
};

/*
 * Fills next_at for a deal of deck_size cards into N piles.  The cards
 * come off the top, position deck_size - 1 first; a pile holds its cards
 * in the order dealt, so the j-th card of a pile in pass t (counting from
 * 0) is its card base + j, base being what each pile got in passes before.
 * Gathered, the piles lie one above another from the top, each from its
 * first card down (or, face down, from its last).
 */
static void
deal_cards(void)
{
	/*
	 * Every pass but the last gives every pile the same: full cards a
	 * pile.  The last, of size last, gives it to the first long_piles
	 * piles, then short_cards to one more, and nothing to the others.
	 */
	uint32_t full = 0, last = 0, long_piles = 0, short_cards = 0;
	uint32_t left = TT.deck_size;
	for (uint32_t t = 0; left > 0; t = t + 1 == TT.passes ? 0 : t + 1) {
		uint32_t size = TT.pass_size[t];
		if (static_cast<uint64_t>(TT.N) * size <= left) {
			left -= TT.N * size;
			full += size;
		} else {
			last = size;
			long_piles = left / size;
			short_cards = left % size;
			left = 0;
		}
	}
	uint32_t top = TT.deck_size - 1;
	/* Face down, a pile's later cards lie higher. */
	uint32_t step = TT.face_down ? 1 : UINT32_MAX;
	uint32_t dealt = 0, base = 0;
	if (long_piles == 0 && short_cards == 0) {
		/*
		 * Every pass is whole and every pile alike, so where a pile's
		 * cards go moves on by a pile's cards from pile to pile: a
		 * strided loop over the piles for each card of a group, without
		 * the piles' sizes worked out one by one (the table of N = 1 ...
		 * 1010 in a quarter less time).
		 */
		uint32_t pile_step = TT.last_on_top ? full : 0u - full;
		uint32_t first_above = TT.last_on_top ? TT.deck_size - full : 0;
		for (uint32_t t = 0; dealt < TT.deck_size; t = t + 1 == TT.passes ? 0 : t + 1) {
			uint32_t size = TT.pass_size[t];
			uint32_t to = top - first_above - (TT.face_down ? full - 1 - base : base);
			for (uint32_t j = 0; j < size; j++, to += step) {
				uint32_t *from = TT.next_at + (top - dealt - j);
				uint32_t lands = to;
				for (uint32_t pile = 0; pile < TT.N;
				     pile++, from -= size, lands += pile_step)
					*from = lands;
			}
			dealt += TT.N * size;
			base += size;
		}
		return;
	}
	for (uint32_t t = 0; dealt < TT.deck_size; t = t + 1 == TT.passes ? 0 : t + 1) {
		uint32_t size = TT.pass_size[t];
		uint32_t before = 0; /* the cards of the piles before this one */
		for (uint32_t pile = 0; pile < TT.N && dealt < TT.deck_size; pile++) {
			uint32_t pile_size = full + (pile < long_piles    ? last
			                             : pile == long_piles ? short_cards
			                                                  : 0);
			uint32_t above =
			    TT.last_on_top ? TT.deck_size - before - pile_size : before;
			before += pile_size;
			uint32_t to = top - above - (TT.face_down ? pile_size - 1 - base : base);
			uint32_t take = size < TT.deck_size - dealt ? size : TT.deck_size - dealt;
			uint32_t *from = TT.next_at + (top - dealt);
			for (uint32_t j = 0; j < take; j++, to += step)
				*from-- = to;
			dealt += take;
		}
		base += size;
	}
}

/* The slot of a cycle length in length_at: where it is, or the free one where it goes. */
int
length_slot(uint32_t length)
{
	/* Fibonacci hashing: the product's top 13 bits pick one of the 8192 slots. */
	static_assert(LENGTH_SLOTS == 1 << (32 - 19));
	uint32_t slot = (length * 2654435761u) >> 19;
	while (TT.length_at[slot] != 0 && TT.length_at[slot] != length)
		slot = (slot + 1) % LENGTH_SLOTS;
	return static_cast<int>(slot);
}

void
note_length(uint32_t length)
{
	int slot = length_slot(length);
	if (TT.length_at[slot] == 0) {
		TT.length_at[slot] = length;
		TT.used_slots[TT.lengths++] = slot;
	}
}

uint64_t
cards_for(uint32_t piles)
{
	return TT.cards_given ? TT.cards_given : piles * TT.pattern_cards;
}

/* How the walks find where a round sends a card. */
enum stepper { BY_TABLE, BY_PILESHUFFLE, BY_FARO };

/*
 * pileshuffle's own round on a large deck is worked out by
 * pileshuffle_step; a small deck's table, held in the cache, is faster.
 */
static bool
is_pileshuffle_worked_out(void)
{
	return TT.shuffle == PILES && TT.deck_size > TABLE_CARDS && !TT.cards_given &&
	       !TT.face_down && !TT.last_on_top && TT.passes == 3 && TT.pass_size[0] == 2 &&
	       TT.pass_size[1] == 2 && TT.pass_size[2] == 1;
}

/*
 * Sets up a deck, of N piles for a pile shuffle, none of its positions
 * walked, and says how to step through it.  A round given as a deck was
 * laid out in next_at as it was read; a faro is always worked out.
 */
stepper
set_up_deck(uint32_t piles)
{
	TT.N = piles;
	TT.deck_size = TT.shuffle == PILES   ? static_cast<uint32_t>(cards_for(piles))
	               : TT.shuffle == GIVEN ? TT.given_cards
	                                     : TT.cards_given;
	TT.walked = cards_table(TT.walked, &TT.walked_room, TT.deck_size, 64);
	memset(TT.walked, 0, (TT.deck_size + 63) / 64 * sizeof *TT.walked);
	for (int i = 0; i < TT.lengths; i++)
		TT.length_at[TT.used_slots[i]] = 0;
	TT.lengths = 0;
	if (TT.shuffle == FARO_OUT || TT.shuffle == FARO_IN)
		return BY_FARO;
	if (is_pileshuffle_worked_out())
		return BY_PILESHUFFLE;
	if (TT.shuffle == PILES) {
		TT.next_at = cards_table(TT.next_at, &TT.next_room, TT.deck_size);
		deal_cards();
	}
	return BY_TABLE;
}

/*
 * One round of stretches of cycles: where each began, how many positions
 * it walked, and which stretch's start it met.  Stretches are numbered in
 * the order of their starts.
 */
template <uint32_t walkers_at_most> struct stretches {
	enum { MOST = walkers_at_most * STRETCHES_A_WALKER };
	uint32_t began[MOST], steps[MOST], meets[MOST];
	uint32_t count;
};

/*
 * Walks a round of stretches, up to walkers_at_most at once, each from the
 * smallest position not walked yet, *start on: a walk through a large
 * table waits on the memory at each step, and walks side by side overlap
 * their waits.  Each walker stops at the first walked position it meets,
 * which is where a stretch of this round began: its own, if its cycle is
 * its own, or another's on the same cycle, whose stretch follows its own.
 * A walker that stops begins the next stretch at once, until the round
 * has begun its most, so that the walkers stay busy while the longest
 * stretches go on: a new start on a cycle being walked splits what is left
 * of it.  Starts are taken in order, so each cycle's first start is its
 * smallest position.  Returns false once every position is walked.
 */
template <uint32_t walkers_at_most, class Step>
static bool
walk_stretches(Step next, uint32_t *start, stretches<walkers_at_most> *round)
{
	enum { WALKERS = walkers_at_most, MOST = stretches<walkers_at_most>::MOST };
	round->count = 0;
	uint32_t at[WALKERS], walking[WALKERS];
	/* The next stretch into walker w, or false where the round takes no more. */
	auto begin_stretch = [&](uint32_t w) {
		while (*start < TT.deck_size && was_walked(*start))
			++*start;
		if (*start == TT.deck_size || round->count == MOST)
			return false;
		uint32_t s = round->count++;
		mark_walked(*start);
		round->began[s] = *start;
		round->steps[s] = 1;
		walking[w] = s;
		at[w] = next(*start);
		return true;
	};
	uint32_t walkers = 0;
	while (walkers < WALKERS && begin_stretch(walkers))
		walkers++;
	while (walkers > 0) {
		for (uint32_t w = 0; w < walkers;) {
			uint32_t p = at[w];
			if (!was_walked(p)) {
				mark_walked(p);
				at[w] = next(p);
				round->steps[walking[w]]++;
				w++;
				continue;
			}
			uint32_t v = 0;
			while (round->began[v] != p)
				v++;
			round->meets[walking[w]] = v;
			if (begin_stretch(w)) {
				w++;
				continue;
			}
			walkers--;
			walking[w] = walking[walkers];
			at[w] = at[walkers];
		}
	}
	return round->count > 0;
}

/*
 * Notes the length of every cycle, walkers_at_most stretches at once.
 * Through a large table more walkers overlap more waits: sixteen take half
 * the time of four on a deck of millions, and more buy nothing.  A walker
 * that ends its stretch begins the next at once, rather than each round of
 * sixteen waiting on its longest, which halves the time again.  Where the
 * steps are worked out, or the table is small, the waits are short, and
 * one walker is fastest.  docs/speed.md has the figures.
 */
template <uint32_t walkers_at_most, class Step>
static void
note_cycle_lengths(Step next)
{
	if constexpr (walkers_at_most == 1) {
		/* Alone, a walk goes round its cycle; working out the next step first lets it run
		 * ahead. */
		for (uint32_t start = 0; start < TT.deck_size; start++) {
			if (was_walked(start))
				continue;
			uint32_t length = 1;
			mark_walked(start);
			for (uint32_t p = next(start); p != start; length++) {
				uint32_t after = next(p);
				mark_walked(p);
				p = after;
			}
			note_length(length);
		}
		return;
	}
	stretches<walkers_at_most> round;
	for (uint32_t start = 0; walk_stretches(next, &start, &round);) {
		/* The stretches of one cycle, each followed by the next, add up to it. */
		for (uint32_t w = 0; w < round.count; w++) {
			if (round.steps[w] == 0)
				continue;
			uint32_t length = 0;
			for (uint32_t v = w; round.steps[v] != 0; v = round.meets[v]) {
				length += round.steps[v];
				round.steps[v] = 0;
			}
			note_length(length);
		}
	}
}

static void
find_period(void)
{
	mpz_set_ui(TT.period, 1);
	for (int i = 0; i < TT.lengths; i++)
		mpz_lcm_ui(TT.period, TT.period, TT.length_at[TT.used_slots[i]]);
}

void
write_period(uint32_t piles)
{
	stepper by = set_up_deck(piles);
	if (by == BY_TABLE && TT.deck_size > TABLE_CARDS)
		note_cycle_lengths<TABLE_WALKERS>(table_step{TT.next_at});
	else if (by == BY_TABLE)
		note_cycle_lengths<1>(table_step{TT.next_at});
	else if (by == BY_PILESHUFFLE)
		note_cycle_lengths<1>(pileshuffle_step{TT.N});
	else
		note_cycle_lengths<1>(faro_step{TT.deck_size / 2, TT.shuffle == FARO_IN});
	find_period();
	make_room();
	if (TT.shuffle == PILES) {
		put_uint(piles);
		put_char(' ');
	}
	put_number(TT.period);
	put_char('\n');
}

/*
 * Walks every cycle into cycle_at, one after another, each from its
 * smallest position, in the order of that position, and notes the
 * lengths.  Where the steps are worked out or the table is small, one walk
 * a cycle.  Through a large table, where each step may miss the cache, a
 * round of stretches is walked side by side twice: once to learn where
 * each stretch goes in cycle_at, its cycle's stretches one after another
 * from the first, and once to lay them there, each walker taking the next
 * stretch as it ends one.  Twice the steps, but overlapped: on a large
 * random deck about half the time of one walk, and a quarter once no
 * walker waits on another's stretch (docs/speed.md).
 */
template <uint32_t walkers_at_most, class Step>
static void
walk_cycles(Step next)
{
	uint32_t at = 0;
	if constexpr (walkers_at_most == 1) {
		for (uint32_t start = 0; start < TT.deck_size; start++) {
			if (was_walked(start))
				continue;
			uint32_t first = at;
			uint32_t p = start;
			do {
				mark_walked(p);
				TT.cycle_at[at++] = p;
				p = next(p);
			} while (p != start);
			TT.cycle_at[first] |= CYCLE_START;
			note_length(at - first);
		}
		return;
	}
	enum { WALKERS = walkers_at_most, MOST = stretches<walkers_at_most>::MOST };
	stretches<WALKERS> round;
	for (uint32_t start = 0; walk_stretches(next, &start, &round);) {
		uint32_t base[MOST];
		bool has_base[MOST] = {}, heads_cycle[MOST] = {};
		for (uint32_t s = 0; s < round.count; s++) {
			if (has_base[s])
				continue;
			heads_cycle[s] = true;
			uint32_t first = at;
			for (uint32_t v = s; !has_base[v]; v = round.meets[v]) {
				has_base[v] = true;
				base[v] = at;
				at += round.steps[v];
			}
			note_length(at - first);
		}
		/* Laid as walked: each walker takes the next stretch as it ends one. */
		uint32_t laying[WALKERS], placed[WALKERS], p[WALKERS];
		uint32_t walkers = 0, taken = 0;
		for (; walkers < WALKERS && taken < round.count; walkers++, taken++) {
			laying[walkers] = taken;
			placed[walkers] = 0;
			p[walkers] = round.began[taken];
		}
		while (walkers > 0) {
			for (uint32_t w = 0; w < walkers;) {
				uint32_t s = laying[w];
				TT.cycle_at[base[s] + placed[w]++] = p[w];
				p[w] = next(p[w]);
				if (placed[w] < round.steps[s]) {
					w++;
				} else if (taken < round.count) {
					laying[w] = taken;
					placed[w] = 0;
					p[w] = round.began[taken++];
					w++;
				} else {
					walkers--;
					laying[w] = laying[walkers];
					placed[w] = placed[walkers];
					p[w] = p[walkers];
				}
			}
		}
		for (uint32_t s = 0; s < round.count; s++)
			if (heads_cycle[s])
				TT.cycle_at[base[s]] |= CYCLE_START;
	}
}

void
collect_cycles(uint32_t piles)
{
	stepper by = set_up_deck(piles);
	TT.cycle_at = cards_table(TT.cycle_at, &TT.cycle_room, TT.deck_size);
	if (by == BY_TABLE && TT.deck_size > TABLE_CARDS)
		walk_cycles<TABLE_WALKERS>(table_step{TT.next_at});
	else if (by == BY_TABLE)
		walk_cycles<1>(table_step{TT.next_at});
	else if (by == BY_PILESHUFFLE)
		walk_cycles<1>(pileshuffle_step{TT.N});
	else
		walk_cycles<1>(faro_step{TT.deck_size / 2, TT.shuffle == FARO_IN});
	find_period();
}

/* The length of the cycle that begins at cycle_at[first]. */
uint32_t
cycle_length(uint32_t first)
{
	uint32_t end = first + 1;
	while (end < TT.deck_size && !(TT.cycle_at[end] & CYCLE_START))
		end++;
	return end - first;
}

/* The cycles, each from its smallest position, in the order of that position. */
void
write_cycles(uint32_t piles)
{
	collect_cycles(piles);
	for (uint32_t first = 0; first < TT.deck_size;) {
		uint32_t length = cycle_length(first);
		make_room();
		put_uint(length);
		/* A local, so that it is not loaded again after each byte written. */
		const uint32_t *cycle = TT.cycle_at + first;
		for (uint32_t k = 0; k < length; k++) {
			make_room();
			put_char(' ');
			put_uint(cycle[k] & ~CYCLE_START);
		}
		put_char('\n');
		first += length;
	}
}
