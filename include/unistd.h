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

/* The names of pathconf and fpathconf. */
/* The names of sysconf. */
#define _SC_ARG_MAX             1
#define _SC_CHILD_MAX           2
#define _SC_CLK_TCK             3
#define _SC_NGROUPS_MAX         4
#define _SC_OPEN_MAX            5
#define _SC_JOB_CONTROL         6
#define _SC_SAVED_IDS           7
#define _SC_VERSION             8
#define _SC_STREAM_MAX          26
#define _SC_TZNAME_MAX          27
#define _SC_PAGESIZE            47
#define _SC_PAGE_SIZE           _SC_PAGESIZE
#define _SC_SIGQUEUE_MAX        51
#define _SC_NPROCESSORS_ONLN    58

/* The modes of access. */
#define F_OK            0
#define X_OK            1
#define W_OK            2
#define R_OK            4

/* The requests of lockf. */
#define F_ULOCK         0
#define F_LOCK          1
#define F_TLOCK         2
#define F_TEST          3

#define _PC_LINK_MAX            1
#define _PC_MAX_CANON           2
#define _PC_MAX_INPUT           3
#define _PC_NAME_MAX            4
#define _PC_PATH_MAX            5
#define _PC_PIPE_BUF            6
#define _PC_CHOWN_RESTRICTED    7
#define _PC_NO_TRUNC            8
#define _PC_VDISABLE            9
#define _PC_ALLOC_SIZE_MIN      10
#define _PC_FILESIZEBITS        12
#define _PC_REC_INCR_XFER_SIZE  14
#define _PC_REC_MAX_XFER_SIZE   15
#define _PC_REC_MIN_XFER_SIZE   16
#define _PC_REC_XFER_ALIGN      17
#define _PC_SYMLINK_MAX         18
#define _PC_CAP_PRESENT         61
#define _PC_INF_PRESENT         62
#define _PC_MAC_PRESENT         63

__BEGIN_DECLS

/* Waits until a signal handler has run: -1 with errno EINTR. */
__LIBC_STD(int, pause, (void));
__LIBC_STD(ssize_t, read, (int, void *, size_t));
__LIBC_STD(ssize_t, write, (int, const void *, size_t));
__LIBC_STD(int, close, (int));
__LIBC_STD(int, dup, (int));
__LIBC_STD(int, dup2, (int, int));
__LIBC_STD(int, pipe, (int *));

/* Positions and sizes are 64-bit. */
__LIBC_STD(off_t, lseek, (int, off_t, int));
__LIBC_STD(int, ftruncate, (int, off_t));
__LIBC_STD(int, truncate, (const char *, off_t));
__LIBC_STD(int, fsync, (int));
__LIBC_STD(void, sync, (void));

/* 0 when the path exists and the caller may use it as the mode asks,
   else -1 with errno; access judges by the real ids, eaccess by the
   effective ones. */
__LIBC_STD(int, access, (const char *, int));
__LIBC_STD(int, eaccess, (const char *, int));

/* Locks the range from the current position on (size 0: to the end for
   good); 0, or -1 with errno. */
__LIBC_STD(int, lockf, (int, int, off_t));

/* The ids of the calling process and of its parent. */
__LIBC_STD(pid_t, getpid, (void));
__LIBC_STD(pid_t, getppid, (void));

/* Changes of the current directory: chdir also makes the directory's
   drive the default drive; fchdir by a directory descriptor; chroot makes
   the directory the Unix root (root only); rmdir removes an empty
   directory. 0, or -1 with errno. */
__LIBC_STD(int, chdir, (const char *));
__LIBC_STD(int, fchdir, (int));
__LIBC_STD(int, chroot, (const char *));
__LIBC_STD(int, rmdir, (const char *));

/* The current directory: getcwd into the buffer, or into a new block of
   the size (260 bytes, shrunk to the string, for size 0), or null with
   errno (ERANGE when it does not fit); getwd into 260 bytes, with the
   error's text there on failure; get_current_dir_name a new block, PWD's
   text when PWD names the current directory. */
__LIBC_STD(char *, getcwd, (char *, size_t));
__LIBC_STD(char *, getwd, (char *));
__LIBC_EXPORT char *get_current_dir_name(void);

/* The system's limits: sysconf by the _SC_ names (-1 with EINVAL for an
   unknown one, -1 without errno for what is not supported), pathconf and
   fpathconf by the _PC_ names. */
__LIBC_STD(long, sysconf, (int));
__LIBC_STD(long, pathconf, (const char *, int));
__LIBC_STD(long, fpathconf, (int, int));
__LIBC_EXPORT int getdtablesize(void);
__LIBC_EXPORT int getpagesize(void);

/* The real and effective user and group ids; they cannot fail. */
__LIBC_STD(uid_t, getuid, (void));
__LIBC_STD(uid_t, geteuid, (void));
__LIBC_STD(gid_t, getgid, (void));
__LIBC_STD(gid_t, getegid, (void));

/* Changes of the ids; 0, or -1 with errno (EPERM for what the caller may
   not do). -1 as an id leaves it unchanged. */
__LIBC_STD(int, setuid, (uid_t));
__LIBC_STD(int, setgid, (gid_t));
__LIBC_STD(int, seteuid, (uid_t));
__LIBC_STD(int, setegid, (gid_t));
__LIBC_STD(int, setreuid, (uid_t, uid_t));
__LIBC_STD(int, setregid, (gid_t, gid_t));
__LIBC_STD(int, setresuid, (uid_t, uid_t, uid_t));
__LIBC_STD(int, setresgid, (gid_t, gid_t, gid_t));
__LIBC_STD(int, setruid, (uid_t));
__LIBC_STD(int, setrgid, (gid_t));

/* The process group and session of the caller (pid 0 or its own; another
   process's give EACCES); neither can be changed (ENOSYS, EPERM). */
__LIBC_STD(pid_t, getpgrp, (void));
__LIBC_STD(pid_t, getpgid, (pid_t));
__LIBC_STD(pid_t, getsid, (pid_t));
__LIBC_STD(int, setpgid, (pid_t, pid_t));
__LIBC_STD(pid_t, setsid, (void));

/* The supplementary groups: getgroups(0, ...) gives their number, a
   smaller array gets the first ones; setgroups needs euid 0. */
__LIBC_STD(int, getgroups, (int, gid_t *));
__LIBC_STD(int, setgroups, (int, const gid_t *));

/* The owner and group of a file, of a symbolic link itself or of a
   descriptor's file; -1 keeps one as it is. 0, or -1 with errno. */
__LIBC_STD(int, chown, (const char *, uid_t, gid_t));
__LIBC_STD(int, lchown, (const char *, uid_t, gid_t));
__LIBC_STD(int, fchown, (int, uid_t, gid_t));

/* Symbolic links: symlink makes one (0, or -1 with errno); readlink reads
   its target, cut to the size and not terminated (its length, or -1). */
__LIBC_STD(int, symlink, (const char *, const char *));
__LIBC_STD(ssize_t, readlink, (const char *__restrict, char *__restrict, size_t));

/* The login name from LOGNAME, else USER (null with ENOENT without
   either, ERANGE when it is longer than 9 characters); getlogin_r copies
   it (ERANGE and the cut name when it does not fit). */
__LIBC_STD(char *, getlogin, (void));
__LIBC_STD(int, getlogin_r, (char *, size_t));
/* A password read from the keyboard without echo (128 characters at most,
   a static buffer). */
__LIBC_STD(char *, getpass, (const char *));
/* 0: no program runs with ids it did not start with. */
__LIBC_EXPORT int issetugid(void);

/* Adds to the caller's nice value; the new value, or -1 with errno. */
__LIBC_STD(int, nice, (int));

/* A child that continues from this call with a copy of the caller's
   memory: its pid in the parent, 0 in the child, -1 with errno. */
__LIBC_STD(int, fork, (void));

/* Transfers at an offset; the descriptor's position is kept. */
__LIBC_STD(ssize_t, pread, (int, void *, size_t, off_t));
__LIBC_STD(ssize_t, pwrite, (int, const void *, size_t, off_t));

/* Names: unlink deletes a file (a folder gives EISDIR); there are no
   hard links (link gives ENOSYS, or EEXIST, ENAMETOOLONG, the old name's
   errno). 0, or -1 with errno. */
__LIBC_STD(int, unlink, (const char *));
__LIBC_STD(int, link, (const char *, const char *));

/* Terminals: isatty is 1 for a character device; terminal names are not
   kept (NULL with ENOSYS). */
__LIBC_STD(int, isatty, (int));
__LIBC_STD(char *, ttyname, (int));
__LIBC_EXPORT int __ttyname(int, char *, size_t);

/* Temporary names from templates (also in <stdlib.h>). */
__LIBC_STD(int, mkstemp, (char *));
__LIBC_STD(int, mkstemps, (char *, int));
__LIBC_STD(char *, mkdtemp, (char *));
__LIBC_STD(char *, mktemp, (char *));
__LIBC_EXPORT char *_mktemp(char *);

__END_DECLS

#include <sys/_exec.h>

#endif
