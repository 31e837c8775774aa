/* Directory entries and directory streams. A stream is a snapshot: opendir
   reads the whole directory into a list, readdir walks it. The records a
   directory descriptor reads (getdents) are 280 bytes each. */
#ifndef _DIRENT_H_
#define _DIRENT_H_

#include <sys/cdefs.h>
#include <sys/types.h>

#define DT_UNKNOWN  0
#define DT_DIR      4
#define DT_REG      8
#define DT_LNK      10

struct dirent {
    unsigned d_fileno;          /* @0: the file serial number */
    unsigned short d_reclen;    /* @4: 280 from getdents; the name length from readdir */
    unsigned char d_type;       /* @6: DT_DIR, DT_REG or DT_LNK */
    unsigned char d_namlen;     /* @7 */
    char d_name[257];           /* @8 */
    unsigned char d_attr;       /* @265: OS/2 attributes (readdir) */
    unsigned short d_time;      /* @266: last write, DOS time (readdir) */
    unsigned short d_date;      /* @268: last write, DOS date (readdir) */
    long long d_size;           /* @272: bytes (readdir) */
};

#define d_ino d_fileno

/* One entry of a stream's list; the name follows the node in its block. */
struct _dircontents {
    struct _dircontents *_d_next;   /* @0 */
    char *_d_entry;                 /* @4 */
    long long _d_size;              /* @8 */
    unsigned short _d_time;         /* @16 */
    unsigned short _d_date;         /* @18 */
    unsigned short _d_attr;         /* @20 */
    unsigned long long _d_ino;      /* @24: 0 when the file has no inode number */
};

typedef struct _dirdesc {
    int dd_id;                          /* @0: kept for compatibility, unused */
    long dd_loc;                        /* @4: entries passed (telldir) */
    struct _dircontents *dd_contents;   /* @8: the list, null when empty */
    struct _dircontents *dd_cp;         /* @12: the next entry, null at the end */
    struct dirent dd_dirent;            /* @16: the record readdir returns */
} DIR;

__BEGIN_DECLS

/* The serial numbers of entries without an inode number, shared by all
   streams: 31415926 on, never 0. */
__LIBC_EXPORT extern unsigned _readdir_ino;

__LIBC_STD(DIR *, opendir, (const char *));
__LIBC_STD(struct dirent *, readdir, (DIR *));
__LIBC_STD(int, readdir_r, (DIR *__restrict, struct dirent *__restrict, struct dirent **__restrict));
__LIBC_STD(long, telldir, (DIR *));
__LIBC_STD(void, seekdir, (DIR *, long));
__LIBC_STD(void, rewinddir, (DIR *));
__LIBC_STD(int, closedir, (DIR *));

/* Whole 280-byte records from a directory descriptor: the bytes filled, 0
   at the end, or -1 with errno; getdirentries also stores the position
   from before the read. */
__LIBC_STD(ssize_t, getdents, (int, char *, size_t));
__LIBC_STD(ssize_t, getdirentries, (int, char *, size_t, off_t *));

__END_DECLS

#endif
