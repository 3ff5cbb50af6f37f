// Runs a built tool as a real process: standard input in; standard output,
// standard error and exit status out.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

struct Outcome {
	std::string out;
	std::string err;
	int status = -1; // exit status, or 128 + signal (137 when killed at the deadline)
};

struct Launch {
	std::vector<std::string> args;
	std::string input;
	// Standard input comes from this file instead of `input`.
	const char *stdin_path = nullptr;
	// Standard input is this open descriptor, shared with the caller, who can
	// see where the child left its offset.
	int stdin_fd = -1;
	// Standard output goes to this file instead of a pipe (e.g. /dev/full).
	const char *stdout_path = nullptr;
	// Standard output is a pipe whose reader is gone, with SIGPIPE ignored.
	bool stdout_closed = false;
	// Deliver the input in pieces, of 1 to 8 bytes or of 1 to piece_max,
	// each consumed before the next is sent, so a read(2) sees one at most.
	size_t piece_max = 0;
	int timeout_ms = 120000;
	// The child's standard input and output are non-blocking, as a parent
	// may leave them; with output_pause_us, its output is read slowly.
	bool nonblocking = false;
	int output_pause_us = 0;
	// Run the command itself, never through the tools' emulator.
	bool native = false;
	// This descriptor (0, 1 or 2) is closed in the child.
	int closed_fd = -1;
	// After `input`, this is sent over and over, until the child stops reading.
	std::string repeat;
	// Standard error is a terminal (a pseudo-terminal in raw mode, so that
	// what the child writes arrives as written).
	bool stderr_terminal = false;
};

struct Child {
	pid_t pid = -1;
	int in = -1;  // the child's standard input
	int out = -1; // its standard output, unless redirected
	int err = -1; // its standard error
	std::chrono::steady_clock::time_point deadline;
};

inline void
set_nonblocking(int fd)
{
	fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Whether a pseudo-terminal can be had here (a chroot may have none).
inline bool
terminal_available()
{
	int terminal = posix_openpt(O_RDWR | O_NOCTTY);
	if (terminal < 0)
		return false;
	close(terminal);
	return true;
}

inline Child
spawn(const std::string &path, const Launch &launch)
{
	signal(SIGPIPE, SIG_IGN);
	int in[2], out[2], err[2];
	if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
		abort();
	if (launch.stderr_terminal) {
		int terminal = posix_openpt(O_RDWR | O_NOCTTY);
		if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0)
			abort();
		int side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
		if (side < 0)
			abort();
		termios raw;
		tcgetattr(side, &raw);
		cfmakeraw(&raw);
		tcsetattr(side, TCSANOW, &raw);
		close(err[0]);
		close(err[1]);
		err[0] = terminal;
		err[1] = side;
	}
	Child child;
	child.deadline =
	    std::chrono::steady_clock::now() + std::chrono::milliseconds(launch.timeout_ms);
	child.pid = fork();
	if (child.pid == 0) {
		signal(SIGPIPE, launch.stdout_closed ? SIG_IGN : SIG_DFL);
		if (launch.stdin_path)
			dup2(open(launch.stdin_path, O_RDONLY), 0);
		else if (launch.stdin_fd >= 0)
			dup2(launch.stdin_fd, 0);
		else
			dup2(in[0], 0);
		if (launch.stdout_path) {
			int fd = open(launch.stdout_path, O_WRONLY);
			dup2(fd, 1);
		} else {
			dup2(out[1], 1);
		}
		dup2(err[1], 2);
		for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
			close(fd);
		if (launch.nonblocking) {
			set_nonblocking(0);
			set_nonblocking(1);
		}
		if (launch.closed_fd >= 0)
			close(launch.closed_fd);
		std::vector<std::string> words;
		if (!launch.native) {
			// Tools built for another architecture run under an emulator.
			std::istringstream emulator(TOOLS_EMULATOR);
			for (std::string word; emulator >> word;)
				words.push_back(word);
		}
		words.push_back(path);
		words.insert(words.end(), launch.args.begin(), launch.args.end());
		std::vector<char *> argv;
		for (std::string &word : words)
			argv.push_back(word.data());
		argv.push_back(nullptr);
		execvp(argv[0], argv.data());
		_exit(127);
	}
	close(in[0]);
	close(out[1]);
	close(err[1]);
	child.in = in[1];
	child.err = err[0];
	if (launch.stdout_path || launch.stdout_closed)
		close(out[0]);
	else
		child.out = out[0];
	for (int fd : {child.in, child.out, child.err})
		if (fd >= 0)
			set_nonblocking(fd);
	return child;
}

inline int
ms_left(const Child &child)
{
	auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
	    child.deadline - std::chrono::steady_clock::now());
	return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads what is ready on fd into sink; closes fd at end of file.
inline void
drain(int &fd, std::string &sink)
{
	char buf[65536];
	for (;;) {
		ssize_t got = read(fd, buf, sizeof buf);
		if (got > 0) {
			sink.append(buf, got);
			continue;
		}
		if (got < 0 && (errno == EAGAIN || errno == EINTR))
			return;
		close(fd);
		fd = -1;
		return;
	}
}

inline void
close_fd(int &fd)
{
	if (fd >= 0)
		close(fd);
	fd = -1;
}

// Waits for the child to end, after its pipes are drained; kills it at the deadline.
inline void
finish(Child &child, Outcome &outcome, int output_pause_us = 0)
{
	close_fd(child.in);
	while (child.out >= 0 || child.err >= 0) {
		pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
		int ready = poll(fds, 2, ms_left(child));
		if (ready == 0) {
			kill(child.pid, SIGKILL);
			break;
		}
		if (child.out >= 0 && fds[0].revents) {
			if (output_pause_us > 0)
				usleep(output_pause_us);
			drain(child.out, outcome.out);
		}
		if (child.err >= 0 && fds[1].revents)
			drain(child.err, outcome.err);
	}
	close_fd(child.out);
	close_fd(child.err);
	int status = 0;
	waitpid(child.pid, &status, 0);
	outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline Outcome
run(const std::string &path, const Launch &launch)
{
	Child child = spawn(path, launch);
	Outcome outcome;
	std::mt19937 pieces(1);
	size_t sent = 0;
	size_t piece_end = 0;
	const std::string *data = &launch.input;
	while (child.in >= 0) {
		if (sent == data->size() && !launch.repeat.empty()) {
			data = &launch.repeat;
			sent = piece_end = 0;
		}
		if (sent == data->size()) {
			close_fd(child.in);
			break;
		}
		bool may_send = true;
		if (launch.piece_max > 0) {
			int queued = 0;
			ioctl(child.in, FIONREAD, &queued);
			may_send = queued == 0;
			if (may_send && sent == piece_end) {
				size_t most = pieces() % 2 ? launch.piece_max : 8;
				piece_end = std::min(data->size(), sent + 1 + pieces() % most);
			}
		} else {
			piece_end = data->size();
		}
		// Even while nothing is sent, a reader that is gone shows as POLLERR.
		pollfd fds[3] = {{child.in, static_cast<short>(may_send ? POLLOUT : 0), 0},
		                 {child.out, POLLIN, 0},
		                 {child.err, POLLIN, 0}};
		int ready = poll(fds, 3, may_send ? ms_left(child) : 0);
		if (ready == 0 && !may_send)
			usleep(20);
		if (ms_left(child) == 0) {
			kill(child.pid, SIGKILL);
			break;
		}
		if (ready < 0)
			continue;
		if (fds[0].revents & (POLLERR | POLLHUP)) {
			close_fd(child.in); // the child stopped reading
			break;
		}
		if (fds[0].revents & POLLOUT) {
			ssize_t put = write(child.in, data->data() + sent, piece_end - sent);
			if (put > 0)
				sent += put;
			else if (errno == EPIPE)
				close_fd(child.in);
		}
		if (child.out >= 0 && fds[1].revents) {
			if (launch.output_pause_us > 0)
				usleep(launch.output_pause_us);
			drain(child.out, outcome.out);
		}
		if (child.err >= 0 && fds[2].revents)
			drain(child.err, outcome.err);
	}
	finish(child, outcome, launch.output_pause_us);
	return outcome;
}

inline Outcome
run_on(const std::string &path, const std::string &input)
{
	Launch launch;
	launch.input = input;
	return run(path, launch);
}

// Writes all of text to the child's standard input.
inline bool
send(Child &child, const std::string &text)
{
	size_t sent = 0;
	while (sent < text.size()) {
		pollfd fd = {child.in, POLLOUT, 0};
		if (poll(&fd, 1, ms_left(child)) <= 0)
			return false;
		ssize_t put = write(child.in, text.data() + sent, text.size() - sent);
		if (put < 0 && errno != EAGAIN && errno != EINTR)
			return false;
		if (put > 0)
			sent += put;
	}
	return true;
}

// Reads standard output until it holds `want` bytes, or gives up after timeout_ms.
inline std::string
receive(Child &child, size_t want, int timeout_ms)
{
	std::string got;
	auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	while (got.size() < want && child.out >= 0) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
		    until - std::chrono::steady_clock::now());
		if (left.count() <= 0)
			break;
		pollfd fd = {child.out, POLLIN, 0};
		if (poll(&fd, 1, static_cast<int>(left.count())) > 0)
			drain(child.out, got);
	}
	return got;
}
