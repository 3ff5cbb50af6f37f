/*
 * pileshuffle's round, as where each card goes, once for pileshuffle and
 * deckperiod: the deck of 5N cards is dealt from its high end, two cards
 * to each of the N piles, two more to each, then one to each, and the
 * piles are gathered with the last at the low end.  So pile N-1-q lands at
 * positions 5q to 5q+4 and holds, from the bottom, the card dealt last,
 * from position q; the second pair, from N+2q and N+2q+1; and the first
 * pair, from 3N+2q and 3N+2q+1.  Each tool walks the rule in its own loop.
 */
#ifndef STACKTOOLS_PILE_DEAL_HPP
#define STACKTOOLS_PILE_DEAL_HPP

#include <cstdint>

/*
 * The position whose card the round brings to position 5q + k (k from 0 to
 * 4), in the caller's type of positions.
 */
template <typename Position>
inline constexpr Position
pile_deal_from(Position piles, Position q, int k)
{
	return k == 0 ? q : k < 3 ? piles + 2 * q + (k - 1) : 3 * piles + 2 * q + (k - 3);
}

/* The position to which the round moves the card at position p. */
inline constexpr uint32_t
pile_deal_to(uint32_t piles, uint32_t p)
{
	if (p < piles)
		return 5 * p;
	if (p < 3 * piles)
		return 5 * ((p - piles) >> 1) + 1 + ((p - piles) & 1);
	return 5 * ((p - 3 * piles) >> 1) + 3 + ((p - 3 * piles) & 1);
}

/* The two say the same: a round of two piles, every position. */
static_assert([] {
	for (uint32_t q = 0; q < 2; q++)
		for (int k = 0; k < 5; k++)
			if (pile_deal_to(2, pile_deal_from<uint32_t>(2, q, k)) != 5 * q + k)
				return false;
	return true;
}());

#endif
