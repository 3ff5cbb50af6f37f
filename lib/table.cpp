/* Mapped tables, grown by mremap. */
#include "table.hpp"

#include "message.hpp"

#include <sys/mman.h>

void *
grow_table(void *table, size_t *room, size_t need, const char *refused)
{
	if (need <= *room)
		return table;
	size_t want = *room * 2 > need ? *room * 2 : need;
	want = (want + 65535) & ~size_t{65535};
	void *map =
	    table ? mremap(table, *room, want, MREMAP_MAYMOVE)
	          : mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (map == MAP_FAILED)
		fail(1, "%s", refused);
	*room = want;
	return map;
}
