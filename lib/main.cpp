/*
 * Every tool's main: its unit's tool_main, which a fuzz target calls in
 * its own process instead.
 */
#include "message.hpp"

int
main(int argc, char **argv)
{
	return tool_main(argc, argv);
}
