/*
 * The system headers that lib/ uses, apart, so that a fuzz target can take
 * them in before it wraps a tool's source in a namespace of its own.
 */
#ifndef STACKTOOLS_SYSTEM_HPP
#define STACKTOOLS_SYSTEM_HPP

#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#endif
