/* File status: the record stat, lstat and fstat fill, and the type and
   permission bits of st_mode. */
#ifndef _SYS_STAT_H_
#define _SYS_STAT_H_

#include <sys/cdefs.h>
#include <sys/types.h>
#include <sys/_timespec.h>

/* 108 bytes; the times are UTC after the standard functions. */
struct stat {
    dev_t st_dev;                       /* @0 */
    unsigned st_attr;                   /* @4: the OS/2 attribute bits */
    ino_t st_ino;                       /* @8 */
    mode_t st_mode;                     /* @16 */
    unsigned short st_nlink;            /* @20: always 1 */
    uid_t st_uid;                       /* @24 */
    gid_t st_gid;                       /* @28 */
    dev_t st_rdev;                      /* @32 */
    int st_lspare;                      /* @36 */
    struct timespec st_atimespec;       /* @40: last access */
    struct timespec st_mtimespec;       /* @48: last write */
    struct timespec st_ctimespec;       /* @56: last write too */
    off_t st_size;                      /* @64 */
    long long st_blocks;                /* @72: 512-byte units allocated */
    unsigned st_blksize;                /* @80: 49152 */
    unsigned st_flags;                  /* @84 */
    unsigned st_gen;                    /* @88 */
    struct timespec st_birthtimespec;   /* @92: creation */
    unsigned __st_spare[2];             /* @100 */
};

#define st_atime        st_atimespec.tv_sec
#define st_mtime        st_mtimespec.tv_sec
#define st_ctime        st_ctimespec.tv_sec
#define st_birthtime    st_birthtimespec.tv_sec

/* Types */
#define S_IFMT          0170000
#define S_IFIFO         0010000
#define S_IFCHR         0020000
#define S_IFDIR         0040000
#define S_IFBLK         0060000
#define S_IFREG         0100000
#define S_IFLNK         0120000
#define S_IFSOCK        0140000
#define S_IFWHT         0160000

#define S_ISFIFO(m)     (((m) & S_IFMT) == S_IFIFO)
#define S_ISCHR(m)      (((m) & S_IFMT) == S_IFCHR)
#define S_ISDIR(m)      (((m) & S_IFMT) == S_IFDIR)
#define S_ISBLK(m)      (((m) & S_IFMT) == S_IFBLK)
#define S_ISREG(m)      (((m) & S_IFMT) == S_IFREG)
#define S_ISLNK(m)      (((m) & S_IFMT) == S_IFLNK)
#define S_ISSOCK(m)     (((m) & S_IFMT) == S_IFSOCK)
#define S_ISWHT(m)      (((m) & S_IFMT) == S_IFWHT)

/* Permissions */
#define S_ISUID         0004000
#define S_ISGID         0002000
#define S_ISVTX         0001000
#define S_IRWXU         0000700
#define S_IRUSR         0000400
#define S_IWUSR         0000200
#define S_IXUSR         0000100
#define S_IRWXG         0000070
#define S_IRGRP         0000040
#define S_IWGRP         0000020
#define S_IXGRP         0000010
#define S_IRWXO         0000007
#define S_IROTH         0000004
#define S_IWOTH         0000002
#define S_IXOTH         0000001
#define S_IREAD         S_IRUSR
#define S_IWRITE        S_IWUSR
#define S_IEXEC         S_IXUSR
#define ACCESSPERMS     (S_IRWXU | S_IRWXG | S_IRWXO)
#define ALLPERMS        (S_ISUID | S_ISGID | S_ISVTX | S_IRWXU | S_IRWXG | S_IRWXO)
#define DEFFILEMODE     (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)

__BEGIN_DECLS

/* 0, or -1 with errno. stat follows a symbolic link at the end of the
   path, lstat describes the link itself. */
__LIBC_STD(int, stat, (const char *, struct stat *));
__LIBC_STD(int, lstat, (const char *, struct stat *));
__LIBC_STD(int, fstat, (int, struct stat *));

/* Creates a directory with the mode less the file-creation mask; 0, or -1
   with errno. */
__LIBC_STD(int, mkdir, (const char *, mode_t));
/* There are no FIFOs (ENOSYS); mknod makes directories only. */
__LIBC_STD(int, mkfifo, (const char *, mode_t));
__LIBC_STD(int, mknod, (const char *, mode_t, dev_t));

/* The permission bits of a file (the type bits of mode are ignored);
   lchmod changes a symbolic link itself. 0, or -1 with errno. */
__LIBC_STD(int, chmod, (const char *, mode_t));
__LIBC_STD(int, lchmod, (const char *, mode_t));
__LIBC_STD(int, fchmod, (int, mode_t));

/* Sets the file-creation mask to mask & 0777; the previous mask. */
__LIBC_STD(mode_t, umask, (mode_t));

__END_DECLS

#endif
