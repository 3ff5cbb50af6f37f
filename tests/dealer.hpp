// The dealer: a round worked by hand, the model that the tests and the fuzz
// target hold pileshuffle's rounds against.
#pragma once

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
