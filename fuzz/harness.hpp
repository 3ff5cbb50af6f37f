// Runs a tool's main inside the fuzzer's own process, as often as it likes.
//
// A target links the tool's units and system.cpp in place of lib/'s
// seam, which routes the tool's read, write, lseek, poll, isatty and exit
// here; before each run the target sets the tool's state back with renew.
//
// Standard input is the fuzzer's bytes, handed out in reads of sizes that
// the input chooses, so that tokens and lines fall across every boundary
// the tool's buffers have; a read may first say EAGAIN, as a non-blocking
// descriptor does. Standard input can be a file, whose offset the tool may
// move back, or a pipe, which cannot seek.
#pragma once

#include "../lib/input.hpp"
#include "../lib/message.hpp"
#include "../lib/output.hpp"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fuzz
{

struct Stdin {
	std::string bytes;
	size_t at = 0;         // the offset: bytes handed out, less what was given back
	size_t piece_max = 1;  // each read hands out 1 to piece_max bytes
	bool seekable = false; // a file, else a pipe
	bool again = false;    // reads now and then fail with EAGAIN first
	uint32_t random = 1;   // the sizes of the pieces
	bool said_again = false;
};

inline Stdin in;
inline std::string out, err;
inline size_t out_piece_max = 1 << 20; // writes take at most this many bytes at once
inline int status;
inline jmp_buf back_to_harness;

inline uint32_t
next_random()
{
	// xorshift32: cheap, and the same sequence for the same input
	in.random ^= in.random << 13;
	in.random ^= in.random >> 17;
	in.random ^= in.random << 5;
	return in.random;
}

inline ssize_t
read_stdin(int fd, void *buf, size_t len)
{
	if (fd != STDIN_FILENO) {
		errno = EBADF;
		return -1;
	}
	if (in.again && !in.said_again && next_random() % 3 == 0) {
		in.said_again = true;
		errno = EAGAIN;
		return -1;
	}
	in.said_again = false;
	size_t left = in.bytes.size() - in.at;
	size_t piece = 1 + next_random() % in.piece_max;
	size_t give = std::min(len, std::min(left, piece));
	memcpy(buf, in.bytes.data() + in.at, give);
	in.at += give;
	return static_cast<ssize_t>(give);
}

inline ssize_t
write_stdout(int fd, const void *buf, size_t len)
{
	const char *bytes = static_cast<const char *>(buf);
	if (fd == STDERR_FILENO) {
		err.append(bytes, len);
		return static_cast<ssize_t>(len);
	}
	if (fd != STDOUT_FILENO) {
		errno = EBADF;
		return -1;
	}
	size_t put = std::min(len, out_piece_max);
	out.append(bytes, put);
	return static_cast<ssize_t>(put);
}

inline off_t
seek_stdin(int fd, off_t offset, int whence)
{
	if (fd != STDIN_FILENO || !in.seekable || whence != SEEK_CUR) {
		errno = ESPIPE;
		return -1;
	}
	long long to = static_cast<long long>(in.at) + offset;
	if (to < 0 || to > static_cast<long long>(in.bytes.size()))
		abort(); // the tool asked for a place the file does not have
	in.at = static_cast<size_t>(to);
	return static_cast<off_t>(to);
}

inline int
poll_ready(pollfd *fds, nfds_t count, int)
{
	for (nfds_t i = 0; i < count; i++)
		fds[i].revents = fds[i].events;
	return static_cast<int>(count);
}

// The tool's standard streams are the harness's strings, never a terminal.
inline int
is_terminal(int)
{
	errno = ENOTTY;
	return 0;
}

[[noreturn]] inline void
exit_to_harness(int code)
{
	status = code;
	longjmp(back_to_harness, 1);
}

// Makes a state as a run starts: built anew where it lies, so that its
// pointers into itself point into it, with no copy on the stack.
template <class State>
void
renew(State &state)
{
	std::destroy_at(&state);
	std::construct_at(&state);
}

// How the fuzzer's input is handed to the tool: its first byte.
//   bits 0-3: reads of at most 2^bits bytes (1 to 32768)
//   bit 4:    reads sometimes say EAGAIN first
//   bit 5:    standard input is a file, else a pipe
//   bit 6:    writes take at most 7 bytes at once
//   bit 7:    left to the target
struct Setup {
	const uint8_t *rest;
	size_t rest_size;
	bool target_bit;
};

inline Setup
set_up(const uint8_t *data, size_t size)
{
	uint8_t control = size > 0 ? data[0] : 0;
	in = Stdin{};
	in.piece_max = size_t{1} << (control & 15);
	in.again = control & 16;
	in.seekable = control & 32;
	in.random = 0x9E3779B9u ^ static_cast<uint32_t>(size * 2654435761u);
	out_piece_max = control & 64 ? 7 : 1 << 20;
	out.clear();
	err.clear();
	status = -1;
	if (size == 0)
		return {data, 0, false};
	return {data + 1, size - 1, (control & 128) != 0};
}

// Runs the tool's main with these arguments, its exit status: first its
// state, `tool`, is set back, with the output buffer and standard input.
template <class State>
int
run(State &tool, std::vector<std::string> args)
{
	renew(tool);
	out_len = 0;
	renew(::in);
	std::vector<char *> argv;
	for (std::string &arg : args)
		argv.push_back(arg.data());
	argv.push_back(nullptr);
	if (setjmp(back_to_harness) == 0)
		status = tool_main(static_cast<int>(args.size()), argv.data());
	return status;
}

// A failure of the tool against its model: the input to reproduce it is
// the fuzzer's, which it writes out on abort.
[[noreturn]] inline void
mismatch(const char *what, const std::string &got, const std::string &want)
{
	fprintf(stderr,
	        "MISMATCH in %s\n--- tool gave (%zu bytes):\n%.2000s\n--- model wants (%zu "
	        "bytes):\n%.2000s\n",
	        what, got.size(), got.c_str(), want.size(), want.c_str());
	abort();
}

inline void
expect(bool holds, const char *what, const std::string &got = "", const std::string &want = "")
{
	if (!holds)
		mismatch(what, got, want);
}

} // namespace fuzz
