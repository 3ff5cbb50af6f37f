/*
 * Mapped tables: memory that only one mode or a large input needs, taken
 * from the system when asked for and grown in place.
 */
#ifndef STACKTOOLS_TABLE_HPP
#define STACKTOOLS_TABLE_HPP

#include <cstddef>

enum {
	/* A table at least this large is asked to lie in huge pages, of this size. */
	HUGE_TABLE = 1 << 20,
	HUGE_PAGE = 2 << 20,
};

/*
 * Makes a mapped table (null before its first use) of *room bytes hold at
 * least `need`, keeping what it holds: twice the room each time, so that
 * what is read into it is moved only a few times.  Where the system
 * refuses, says `refused` and exits, or with `refused` null returns null
 * and leaves the table as it was.
 */
void *grow_table(void *table, size_t *room, size_t need, const char *refused);
/* Gives a table of `room` bytes (or null) back. */
void let_go_table(void *table, size_t room);

#endif
