/* The seam's one GMP call, apart, so that a tool without GMP never links it. */
#include "system.hpp"

#include <gmp.h>

void
sys_set_gmp_memory(void *(*allocate)(size_t), void *(*reallocate)(void *, size_t, size_t),
                   void (*let_go)(void *, size_t))
{
	mp_set_memory_functions(allocate, reallocate, let_go);
}
