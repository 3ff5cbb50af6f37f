// Included just after a tool's source: the renames end here.
#undef read
#undef write
#undef lseek
#undef poll
#undef isatty
#undef exit
#undef main
#undef mp_set_memory_functions
#ifdef __GNU_MP__
#define mp_set_memory_functions __gmp_set_memory_functions
#endif
