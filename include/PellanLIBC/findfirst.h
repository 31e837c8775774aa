/* The DOS-style directory search of the calling thread, on which opendir
   and wildcard expansion are built, and the conversion of a Unix time to
   OS/2 file date and time words. Internal to the library; exported for its
   front ends and tests. */
#ifndef _PELLANLIBC_FINDFIRST_H_
#define _PELLANLIBC_FINDFIRST_H_

#include <sys/cdefs.h>
#include <sys/types.h>
#include <time.h>

/* One match, 280 bytes. */
struct _find {
    long long cbFile;           /* @0 */
    unsigned short time;        /* @8: last write, FTIME bits */
    unsigned short date;        /* @10: FDATE bits */
    unsigned char attr;         /* @12: OS/2 attributes, 0x80 for a symbolic link */
    char szName[257];           /* @13 */
    unsigned long long ino;     /* @272: from the Unix attributes, 0 when unknown */
};

#define _FIND_SYMLINK   0x80

__BEGIN_DECLS

/* 0, or -1 with errno; __findnext gives ENOENT after the last match (the
   search is then closed) and EINVAL without a search in this thread. */
__LIBC_EXPORT int __findfirst(const char *pszName, int attr, struct _find *fp);
__LIBC_EXPORT int __findnext(struct _find *fp);

/* The FTIME and FDATE words of a time (UTC, no zone applied); times
   before 1980 give 1 January 1980, 00:00. */
__LIBC_EXPORT void __libc_back_timeUnix2FileTime(time_t Time, unsigned short *pTime, unsigned short *pDate);

__END_DECLS

#endif
