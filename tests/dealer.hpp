// The dealer: a round worked by hand, the model that the tests and the fuzz
// targets hold pileshuffle's rounds and deckperiod's cycles against.
#pragma once

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

// One round, worked as a dealer would: cards come off the top (the high
// end), go onto piles two, two and one at a time, and the piles are stacked
// back with the first pile on top.
inline std::vector<int>
deal_round(const std::vector<int> &deck, int piles)
{
	std::vector<int> rest = deck;
	std::vector<std::vector<int>> pile(piles);
	for (int dealt : {2, 2, 1})
		for (auto &p : pile)
			for (int c = 0; c < dealt; c++) {
				p.push_back(rest.back());
				rest.pop_back();
			}
	std::vector<int> top_down;
	for (const auto &p : pile)
		top_down.insert(top_down.end(), p.begin(), p.end());
	return {top_down.rbegin(), top_down.rend()};
}

// Where one round sends the card at each position: next[p] is where the card
// at p lies after it.
inline std::vector<int>
next_positions(int piles)
{
	std::vector<int> deck(5 * piles);
	std::iota(deck.begin(), deck.end(), 0);
	std::vector<int> dealt = deal_round(deck, piles);
	std::vector<int> next(deck.size());
	for (size_t at = 0; at < dealt.size(); at++)
		next[dealt[at]] = static_cast<int>(at);
	return next;
}

// The cycles of the positions under one round, each from its smallest
// position, in the order of that position.
inline std::vector<std::vector<int>>
cycles_of(int piles)
{
	std::vector<int> next = next_positions(piles);
	std::vector<bool> seen(next.size());
	std::vector<std::vector<int>> cycles;
	for (size_t start = 0; start < next.size(); start++) {
		if (seen[start])
			continue;
		std::vector<int> cycle;
		for (int p = static_cast<int>(start); !seen[p]; p = next[p]) {
			seen[p] = true;
			cycle.push_back(p);
		}
		cycles.push_back(cycle);
	}
	return cycles;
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
