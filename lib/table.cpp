/*
 * Mapped tables, grown by mremap.  A large one lies on a huge page's
 * boundary, so that it can be made of huge pages from its first byte.
 * Part of the seam: WebAssembly has no mappings to move, and there a
 * table is the heap's, grown by realloc.
 */
#include "table.hpp"

#include "message.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

#ifndef __EMSCRIPTEN__

/*
 * A large table is made page by page otherwise: a page fault every 4 KiB,
 * which for pileshuffle's table of a period's lines cost more than making
 * the lines.  Mapped a huge page too large and trimmed to the boundary,
 * it takes a handful; where the system has no huge pages, nothing changes.
 */
static void *
map_on_huge_page(size_t size)
{
	void *map = mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE,
	                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (map == MAP_FAILED)
		return map;
	uintptr_t at = reinterpret_cast<uintptr_t>(map);
	size_t before = (HUGE_PAGE - at % HUGE_PAGE) % HUGE_PAGE;
	char *start = static_cast<char *>(map) + before;
	if (before > 0)
		munmap(map, before);
	munmap(start + size, HUGE_PAGE - before);
	madvise(start, size, MADV_HUGEPAGE);
	return start;
}

/*
 * The table of `room` bytes (null at first) remade as one of at least
 * *want, rounded up into *want, keeping what it holds; null where the
 * system refuses, the table as it was.
 */
static void *
moved_table(void *table, size_t room, size_t *want)
{
	void *map;
	if (*want >= HUGE_TABLE) {
		*want = (*want + HUGE_PAGE - 1) & ~size_t{HUGE_PAGE - 1};
		map = map_on_huge_page(*want);
		if (table && map != MAP_FAILED) {
			void *moved =
			    mremap(table, room, *want, MREMAP_MAYMOVE | MREMAP_FIXED, map);
			if (moved == MAP_FAILED)
				munmap(map, *want);
			map = moved;
		}
	} else {
		*want = (*want + 65535) & ~size_t{65535};
		map = table ? mremap(table, room, *want, MREMAP_MAYMOVE)
		            : mmap(nullptr, *want, PROT_READ | PROT_WRITE,
		                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	}
	return map == MAP_FAILED ? nullptr : map;
}

void
let_go_table(void *table, size_t room)
{
	if (table)
		munmap(table, room);
}

#else

/* As a fresh mapping is, the room a table grows by reads as zeros. */
static void *
moved_table(void *table, size_t room, size_t *want)
{
	*want = (*want + 65535) & ~size_t{65535};
	char *grown = static_cast<char *>(realloc(table, *want));
	if (grown)
		memset(grown + room, 0, *want - room);
	return grown;
}

void
let_go_table(void *table, size_t)
{
	free(table);
}

#endif

void *
grow_table(void *table, size_t *room, size_t need, const char *refused)
{
	if (need <= *room)
		return table;
	size_t want = *room * 2 > need ? *room * 2 : need;
	void *grown = moved_table(table, *room, &want);
	if (!grown) {
		if (!refused)
			return nullptr;
		fail(1, "%s", refused);
	}
	*room = want;
	return grown;
}
