/* File control: the flags of open and of descriptors. */
#ifndef _FCNTL_H_
#define _FCNTL_H_

#include <sys/cdefs.h>
#include <sys/types.h>

#define O_RDONLY        0x0000
#define O_WRONLY        0x0001
#define O_RDWR          0x0002
#define O_ACCMODE       0x0003
#define O_NONBLOCK      0x0004
#define O_NDELAY        O_NONBLOCK
#define O_APPEND        0x0008
#define O_SYNC          0x0080
#define O_NOFOLLOW      0x0100
#define O_CREAT         0x0200
#define O_TRUNC         0x0400
#define O_EXCL          0x0800
#define O_NOINHERIT     0x1000
#define O_DIRECT        0x10000
#define O_BINARY        0x20000
#define O_TEXT          0x40000
#define O_SIZE          0x80000

/* The descriptor flag of F_GETFD and F_SETFD. */
#define FD_CLOEXEC      1

/* The requests of fcntl. */
#define F_DUPFD         0
#define F_GETFD         1
#define F_SETFD         2
#define F_GETFL         3
#define F_SETFL         4
#define F_GETOWN        5
#define F_SETOWN        6
#define F_GETLK         7
#define F_SETLK         8
#define F_SETLKW        9

/* Lock types */
#define F_RDLCK         1
#define F_UNLCK         2
#define F_WRLCK         3

#ifndef SEEK_SET
#define SEEK_SET        0
#define SEEK_CUR        1
#define SEEK_END        2
#endif

/* A byte-range lock of F_SETLK and F_SETLKW: l_len 0 reaches past the end
   of the file for good. */
struct flock {
    off_t l_start;      /* @0 */
    off_t l_len;        /* @8 */
    pid_t l_pid;        /* @16 */
    short l_type;       /* @20 */
    short l_whence;     /* @22 */
};

__BEGIN_DECLS

/* A descriptor, or -1 with errno. With O_CREAT the mode follows the flags,
   with O_SIZE the initial size (long long) after it. */
__LIBC_STD(int, open, (const char *, int, ...));
__LIBC_STD(int, creat, (const char *, mode_t));
__LIBC_STD(int, fcntl, (int, int, ...));

__END_DECLS

#endif
