/* File-system status: the record of statfs, fstatfs and getfsstat. */
#ifndef _SYS_MOUNT_H_
#define _SYS_MOUNT_H_

#include <sys/cdefs.h>
#include <sys/types.h>

typedef struct fsid {
    int val[2];
} fsid_t;

#define MFSNAMELEN      16
#define MNAMELEN        80

/* 256 bytes; callers of getfsstat size their arrays in these units. */
struct statfs {
    int f_spare2;
    int f_bsize;                        /* the unit of f_blocks */
    int f_iosize;                       /* the best transfer size */
    int f_blocks;
    int f_bfree;
    int f_bavail;
    int f_files;
    int f_ffree;
    fsid_t f_fsid;
    uid_t f_owner;
    int f_type;
    int f_flags;
    int f_syncwrites;
    int f_asyncwrites;
    char f_fstypename[MFSNAMELEN];
    char f_mntonname[MNAMELEN];
    int f_syncreads;
    int f_asyncreads;
    short f_spares1;
    char f_mntfromname[MNAMELEN];
    short f_spares2;
    int f_spare[2];
};

/* The flags of getfsstat. */
#define MNT_WAIT        1
#define MNT_NOWAIT      2

__BEGIN_DECLS

/* The status of the file system a path or descriptor lies on; 0, or -1
   with errno. getfsstat fills as many records as the size holds (none for
   a null array) and gives the number of file systems. */
__LIBC_STD(int, statfs, (const char *, struct statfs *));
__LIBC_STD(int, fstatfs, (int, struct statfs *));
__LIBC_STD(int, getfsstat, (struct statfs *, long, int));

__END_DECLS

#endif
