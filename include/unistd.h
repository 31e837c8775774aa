/* POSIX services. */
#ifndef _UNISTD_H_
#define _UNISTD_H_

#include <sys/cdefs.h>
#include <sys/types.h>

#define STDIN_FILENO    0
#define STDOUT_FILENO   1
#define STDERR_FILENO   2

#ifndef SEEK_SET
#define SEEK_SET        0
#define SEEK_CUR        1
#define SEEK_END        2
#endif

__BEGIN_DECLS

__LIBC_STD(ssize_t, read, (int, void *, size_t));
__LIBC_STD(ssize_t, write, (int, const void *, size_t));
__LIBC_STD(int, close, (int));

/* The ids of the calling process and of its parent. */
__LIBC_STD(pid_t, getpid, (void));
__LIBC_STD(pid_t, getppid, (void));

/* Adds to the caller's nice value; the new value, or -1 with errno. */
__LIBC_STD(int, nice, (int));

/* A child that continues from this call with a copy of the caller's
   memory: its pid in the parent, 0 in the child, -1 with errno. */
__LIBC_STD(int, fork, (void));

__END_DECLS

#endif
