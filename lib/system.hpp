/*
 * The system calls through which the tools meet their standard streams and
 * their end: the one seam between a tool and its process.  A tool's build
 * links system.cpp, which makes them the real calls; a fuzz target links a
 * file of its own in its place, which hands the streams to its harness and
 * turns an exit into a return to it.  Files a tool opens by name are no
 * part of the seam.
 */
#ifndef STACKTOOLS_SYSTEM_HPP
#define STACKTOOLS_SYSTEM_HPP

#include <cstddef>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h> /* STDIN_FILENO and its kin */

ssize_t sys_read(int fd, void *buf, size_t len);
ssize_t sys_write(int fd, const void *buf, size_t len);
off_t sys_lseek(int fd, off_t offset, int whence);
int sys_poll(pollfd *fds, nfds_t count, int timeout);
int sys_isatty(int fd);
[[noreturn]] void sys_exit(int status);
/*
 * Runs run(arg) on a thread of its own with a stack of `stack` bytes and
 * returns once it has; false, having run nothing, where no thread starts.
 */
bool sys_run_on_own_stack(void (*run)(void *), void *arg, size_t stack);
/* GMP's memory functions; in system_gmp.cpp, so that only the tools with GMP link GMP. */
void sys_set_gmp_memory(void *(*allocate)(size_t), void *(*reallocate)(void *, size_t, size_t),
                        void (*let_go)(void *, size_t));

#endif
