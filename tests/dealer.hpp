// The dealer: a round worked by hand, the model that the tests and the fuzz
// targets hold pileshuffle's rounds and deckperiod's cycles against.
#pragma once

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

// A pile shuffle: each pass gives each pile, in turn, the next size of the
// pattern, until the deck runs out; cards = 0 is the pattern's sum for each
// pile.  By default it is pileshuffle's round.
struct Deal {
	std::vector<int> pattern{2, 2, 1};
	int cards = 0;
	bool face_down = false;
	bool last_on_top = false;
};

inline int
cards_of(int piles, const Deal &deal = {})
{
	if (deal.cards)
		return deal.cards;
	return piles * std::accumulate(deal.pattern.begin(), deal.pattern.end(), 0);
}

// One round, worked as a dealer would: cards come off the top (the high
// end) onto the piles, a group at a time, and the piles are stacked back,
// the first on top unless the last goes there, each the way up it was
// dealt or turned over.
inline std::vector<int>
deal_round(const std::vector<int> &deck, int piles, const Deal &deal = {})
{
	std::vector<int> rest = deck;
	std::vector<std::vector<int>> pile(piles);
	for (size_t pass = 0; !rest.empty(); pass++)
		for (auto &p : pile)
			for (int c = 0;
			     c < deal.pattern[pass % deal.pattern.size()] && !rest.empty(); c++) {
				p.push_back(rest.back());
				rest.pop_back();
			}
	if (deal.last_on_top)
		std::reverse(pile.begin(), pile.end());
	std::vector<int> top_down;
	for (auto &p : pile) {
		if (deal.face_down)
			std::reverse(p.begin(), p.end());
		top_down.insert(top_down.end(), p.begin(), p.end());
	}
	return {top_down.rbegin(), top_down.rend()};
}

inline std::vector<int>
ordered_deck(int cards)
{
	std::vector<int> deck(cards);
	std::iota(deck.begin(), deck.end(), 0);
	return deck;
}

// Where a round sends each position's card, from the deck it makes of one in
// order: the card c that lies at position p came from position c.
inline std::vector<int>
next_of_round(const std::vector<int> &once)
{
	std::vector<int> next(once.size());
	for (size_t p = 0; p < once.size(); p++)
		next[once[p]] = static_cast<int>(p);
	return next;
}

// Where one round of a pile shuffle sends the card at each position.
inline std::vector<int>
next_positions(int piles, const Deal &deal = {})
{
	return next_of_round(deal_round(ordered_deck(cards_of(piles, deal)), piles, deal));
}

// The cycles of any round's positions, each from its smallest position, in
// the order of that position.
inline std::vector<std::vector<int>>
cycles_of_next(const std::vector<int> &next)
{
	std::vector<bool> seen(next.size());
	std::vector<std::vector<int>> cycles;
	for (size_t start = 0; start < next.size(); start++) {
		std::vector<int> cycle;
		for (int p = static_cast<int>(start); !seen[p]; p = next[p]) {
			seen[p] = true;
			cycle.push_back(p);
		}
		if (!cycle.empty())
			cycles.push_back(cycle);
	}
	return cycles;
}

// The cycles of the positions under one round of a pile shuffle.
inline std::vector<std::vector<int>>
cycles_of(int piles, const Deal &deal = {})
{
	return cycles_of_next(next_positions(piles, deal));
}

// The cycles as deckperiod --cycles writes them: a line each, the length,
// then the positions, single spaces between.
inline std::string
cycles_text(const std::vector<std::vector<int>> &cycles)
{
	std::string text;
	for (const std::vector<int> &cycle : cycles) {
		text += std::to_string(cycle.size());
		for (int p : cycle) {
			text += ' ';
			text += std::to_string(p);
		}
		text += '\n';
	}
	return text;
}

// A deck line as "%2d " writes it.
inline std::string
deck_line(const std::vector<int> &deck)
{
	std::string line;
	char field[16];
	for (int card : deck) {
		snprintf(field, sizeof field, "%2d ", card);
		line += field;
	}
	return line + "\n";
}

// A faro worked as a magician does it: the deck cut into two halves, as
// lists from the top, and the cards taken from them by turns.  An out-faro
// takes from the upper half first, so that the top card stays on top; an
// in-faro from the lower half first.
inline std::vector<int>
faro_round(const std::vector<int> &deck, bool in)
{
	std::vector<int> top_down(deck.rbegin(), deck.rend());
	size_t half = top_down.size() / 2;
	std::vector<int> upper(top_down.begin(), top_down.begin() + half);
	std::vector<int> lower(top_down.begin() + half, top_down.end());
	std::vector<int> shuffled;
	for (size_t i = 0; i < half; i++) {
		shuffled.push_back(in ? lower[i] : upper[i]);
		shuffled.push_back(in ? upper[i] : lower[i]);
	}
	return {shuffled.rbegin(), shuffled.rend()};
}

// The deck after one more round of the round given by next.
inline std::vector<int>
apply_round(const std::vector<int> &deck, const std::vector<int> &next)
{
	std::vector<int> after(deck.size());
	for (size_t p = 0; p < deck.size(); p++)
		after[next[p]] = deck[p];
	return after;
}

// The least R after which the deck is `wanted`, found by stepping round by
// round up to the period; "never" where none is.
inline std::string
when_by_stepping(const std::vector<int> &next, const std::vector<int> &wanted)
{
	std::vector<int> start = ordered_deck(static_cast<int>(next.size()));
	std::vector<int> deck = start;
	for (unsigned long r = 0;; r++) {
		if (deck == wanted)
			return std::to_string(r);
		deck = apply_round(deck, next);
		if (deck == start)
			return "never";
	}
}
