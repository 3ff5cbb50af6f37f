/*
 * What program asks of its second engine, for --shortest: the shortest
 * program that a search proves (search.cpp), and a short one made
 * (construction.cpp) where the search finds none.
 */
#ifndef STACKTOOLS_SEARCH_HPP
#define STACKTOOLS_SEARCH_HPP

#include "search_types.hpp"

#include <cstdint>

/*
 * Searches the programs over `bounds` for the shortest that maps each of the
 * `points` inputs to its output, one length after another, each length
 * searched whole within the state budget or not at all.  Deterministic: the
 * same bounds give the same outcome on any machine and any bounds->jobs.
 */
search_outcome search_shortest(const int64_t *inputs, const int64_t *outputs, int points,
                               const search_bounds *bounds, progress_shown progress);

/*
 * The memory the searches keep from one case to the next, made by the
 * first and let go here, after the last.
 */
void release_search_memory(void);

/*
 * A short program made where the search finds none: put() is given its
 * text, END and its empty line included; returns how many instructions it
 * has, and in *bits how wide a machine its runs at the inputs need.
 */
int put_constructed(const int64_t *inputs, const int64_t *outputs, int points,
                    void (*put)(const char *text), int *bits);

#endif
