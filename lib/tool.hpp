/*
 * What every tool includes: its messages, its arguments, the standard
 * streams and what a number's text is.  Each header is one job of lib/,
 * compiled once into the library the tools link.
 */
#ifndef STACKTOOLS_TOOL_HPP
#define STACKTOOLS_TOOL_HPP

#include "arguments.hpp"
#include "message.hpp"
#include "numbers.hpp"
#include "output.hpp"
#include "system.hpp"
#include "table.hpp"

#endif
