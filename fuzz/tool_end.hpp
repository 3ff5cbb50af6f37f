// Included just after a tool's source: the renames end here.
#undef read
#undef write
#undef lseek
#undef poll
#undef exit
#undef main
#undef mp_set_memory_functions
