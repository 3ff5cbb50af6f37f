/*
 * deckperiod's modes past the period and the cycles: the deck after any
 * number of rounds, and the first round after which a deck shows an
 * order, by the Chinese remainder theorem over its cycles.
 */
#include "deckperiod.hpp"

#include "../lib/big.hpp"
#include "../lib/tool.hpp"

#include <cstring>

static_assert(int{NUMBER_ROOM} <= int{OUT_ROOM});

void
flush_output(void)
{
	flush_buffer();
}

void
put_number(const mpz_t value)
{
	if (mpz_sizeinbase(value, 10) + 2 > NUMBER_ROOM)
		fail(1, "a number of more than %d digits", NUMBER_ROOM - 2);
	put_big(value);
}

/*
 * Lays out the deck after some rounds in deck_at and writes it as
 * pileshuffle does.  The card that began at the k-th position of a cycle
 * of length L has moved s = rounds mod L positions on along it; shift
 * gives s for each length.  A card begins at the position of its number.
 */
static void
write_deck(uint32_t (*shift)(uint32_t length))
{
	for (uint32_t first = 0; first < TT.deck_size;) {
		uint32_t length = cycle_length(first);
		uint32_t s = shift(length);
		for (uint32_t k = 0; k < length; k++) {
			uint32_t lands = k + s < length ? k + s : k + s - length;
			TT.deck_at[TT.cycle_at[first + lands] & ~CYCLE_START] =
			    TT.cycle_at[first + k] & ~CYCLE_START;
		}
		first += length;
	}
	for (uint32_t p = 0; p < TT.deck_size; p++) {
		make_room();
		put_card(TT.deck_at[p]);
	}
	put_char('\n');
}

/*
 * Takes the rounds R, decimal digits of any number, modulo the period: a
 * cycle of length L is back where it began after any multiple of L rounds,
 * so only R mod L counts, and every L divides the period.  Nine digits at a
 * time, so that the work is linear in the digits and the memory is that of
 * the period.
 */
static void
reduce_rounds(const char *digits)
{
	mpz_set_ui(TT.rounds_left, 0);
	while (*digits) {
		unsigned long chunk = 0, scale = 1;
		for (int i = 0; i < 9 && *digits; i++, digits++) {
			chunk = chunk * 10 + (*digits - '0');
			scale *= 10;
		}
		mpz_mul_ui(TT.rounds_left, TT.rounds_left, scale);
		mpz_add_ui(TT.rounds_left, TT.rounds_left, chunk);
		if (mpz_cmp(TT.rounds_left, TT.period) >= 0)
			mpz_tdiv_r(TT.rounds_left, TT.rounds_left, TT.period);
	}
}

static uint32_t
shift_of_huge_round(uint32_t length)
{
	return TT.shift_at[length_slot(length)];
}

/* The deck after R rounds, as pileshuffle prints line R + 1. */
void
write_round(const char *rounds, uint32_t piles)
{
	collect_cycles(piles);
	TT.deck_at = cards_table(TT.deck_at, &TT.deck_room, TT.deck_size);
	reduce_rounds(rounds);
	for (int i = 0; i < TT.lengths; i++)
		TT.shift_at[TT.used_slots[i]] =
		    mpz_fdiv_ui(TT.rounds_left, TT.length_at[TT.used_slots[i]]);
	write_deck(shift_of_huge_round);
}

static uint32_t
shift_of_round_now(uint32_t length)
{
	return static_cast<uint32_t>(TT.round_now % length);
}

/* The deck after 0, 1, ..., R rounds, as pileshuffle prints R + 1 lines. */
void
write_rounds(uint64_t rounds, uint32_t piles)
{
	collect_cycles(piles);
	TT.deck_at = cards_table(TT.deck_at, &TT.deck_room, TT.deck_size);
	for (TT.round_now = 0;; TT.round_now++) {
		write_deck(shift_of_round_now);
		if (TT.round_now == rounds)
			break;
	}
}

/*
 * Where the card at the cycle's first position, s, is in the order wanted:
 * how many steps along the cycle from s, or the cycle's length where it is
 * not on this cycle at all.
 */
static uint32_t
steps_to_wanted(uint32_t first, uint32_t length)
{
	uint32_t wanted = TT.target_at[TT.cycle_at[first] & ~CYCLE_START];
	for (uint32_t k = 0; k < length; k++)
		if ((TT.cycle_at[first + k] & ~CYCLE_START) == wanted)
			return k;
	return length;
}

/*
 * The rounds R, modulo the cycle's length, after which the cycle shows the
 * order wanted, or NO_SHIFT where no R does.  After R rounds the card that
 * began at the k-th position of a cycle of length L lies at its
 * (k + R) mod L-th: so the card wanted at the first position must lie on
 * the cycle, k steps on, R is -k mod L, and every other position of the
 * cycle must then want the card k steps on from it too.
 */
static uint32_t
rounds_for_cycle(uint32_t first, uint32_t length)
{
	uint32_t k = steps_to_wanted(first, length);
	if (k == length)
		return NO_SHIFT;
	for (uint32_t j = 0, from = k; j < length; j++, from = from + 1 == length ? 0 : from + 1)
		if (TT.target_at[TT.cycle_at[first + j] & ~CYCLE_START] !=
		    (TT.cycle_at[first + from] & ~CYCLE_START))
			return NO_SHIFT;
	return k == 0 ? 0 : length - k;
}

/* The inverse of a modulo m, where they are coprime and m > 1 (extended Euclid). */
static uint64_t
inverse_mod(uint64_t a, uint64_t m)
{
	int64_t old_r = static_cast<int64_t>(a % m), r = static_cast<int64_t>(m);
	int64_t old_s = 1, s = 0;
	while (r != 0) {
		int64_t q = old_r / r;
		int64_t t = old_r - q * r;
		old_r = r;
		r = t;
		t = old_s - q * s;
		old_s = s;
		s = t;
	}
	return static_cast<uint64_t>(old_s < 0 ? old_s + static_cast<int64_t>(m) : old_s);
}

/*
 * Joins R = r (mod m) with R = a (mod L) into r and m, their least common
 * multiple, keeping 0 <= r < m; false where the two disagree.  The moduli
 * need not be coprime: they must agree modulo g = gcd(m, L), and then
 * R = r + m t, where t solves (m / g) t = (a - r) / g modulo L / g.
 */
static bool
join_congruence(mpz_t r, mpz_t m, uint32_t a, uint32_t length, mpz_t scratch)
{
	uint64_t g = mpz_gcd_ui(nullptr, m, length);
	uint64_t r_mod = mpz_fdiv_ui(r, length);
	uint64_t gap = (a + length - r_mod) % length;
	if (gap % g != 0)
		return false;
	uint64_t step = length / g;
	if (step == 1)
		return true;
	mpz_divexact_ui(scratch, m, g);
	uint64_t m_mod = mpz_fdiv_ui(scratch, step);
	uint64_t t = (gap / g) % step * inverse_mod(m_mod, step) % step;
	mpz_addmul_ui(r, m, t);
	mpz_mul_ui(m, m, step);
	return true;
}

/*
 * The least R >= 0 after which the deck is in target_at's order, or
 * "never".  Each cycle fixes R modulo its length, and cycles of one length
 * must agree; the lengths need not be coprime, so the congruences are
 * joined one length at a time.
 */
void
write_when(uint32_t piles)
{
	collect_cycles(piles);
	for (int i = 0; i < TT.lengths; i++)
		TT.shift_at[TT.used_slots[i]] = NO_SHIFT;
	bool reached = true;
	for (uint32_t first = 0; first < TT.deck_size && reached;) {
		uint32_t length = cycle_length(first);
		uint32_t rounds = rounds_for_cycle(first, length);
		uint32_t &agreed = TT.shift_at[length_slot(length)];
		if (rounds == NO_SHIFT || (agreed != NO_SHIFT && agreed != rounds))
			reached = false;
		agreed = rounds;
		first += length;
	}
	mpz_t r, m, scratch;
	mpz_init_set_ui(r, 0);
	mpz_init_set_ui(m, 1);
	mpz_init(scratch);
	for (int i = 0; i < TT.lengths && reached; i++)
		reached = join_congruence(r, m, TT.shift_at[TT.used_slots[i]],
		                          TT.length_at[TT.used_slots[i]], scratch);
	make_room();
	if (reached)
		put_number(r);
	else
		put_text("never");
	put_char('\n');
	mpz_clear(r);
	mpz_clear(m);
	mpz_clear(scratch);
}
