// Included just before a tool's source: routes its system calls, its exit
// and its choice of GMP's memory functions to the harness, renames its
// main, and gathers its globals into the
// sections TOOL_data and TOOL_bss (TOOL set by the target). The tool's own
// includes come first, so that the renames reach only the tool's code.
#define read fuzz::read_stdin
#define write fuzz::write_stdout
#define lseek fuzz::seek_stdin
#define poll fuzz::poll_ready
#define isatty fuzz::is_terminal
#define exit fuzz::exit_to_harness
#define main tool_main
#undef mp_set_memory_functions
#define mp_set_memory_functions fuzz::keep_gmp_memory_functions
