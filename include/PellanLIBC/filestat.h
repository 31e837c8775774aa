/* File status and file-system status: the back ends of stat, lstat,
   fstat, access and the statfs family. Times come in local time; the
   standard functions turn them into UTC. Internal to the library;
   exported for its tests. */
#ifndef _PELLANLIBC_FILESTAT_H_
#define _PELLANLIBC_FILESTAT_H_

#include <sys/cdefs.h>
#include <sys/mount.h>
#include <sys/stat.h>

__BEGIN_DECLS

/* 0 or a negated errno. FileStat follows a symbolic link at the end of
   the path, SymlinkStat describes the link. */
__LIBC_EXPORT int __libc_Back_fsFileStat(const char *pszPath, struct stat *pStat);
__LIBC_EXPORT int __libc_Back_fsSymlinkStat(const char *pszPath, struct stat *pStat);
__LIBC_EXPORT int __libc_Back_fsFileStatFH(int fh, struct stat *pStat);
/* The status of a resolved native path. */
__LIBC_EXPORT int __libc_back_fsNativeFileStat(const char *pszNativePath, struct stat *pStat);

/* The status of the drive of a path or descriptor: 0 or a negated errno
   (-ENOENT when nothing is attached). */
__LIBC_EXPORT int __libc_Back_fsStat(const char *pszPath, struct statfs *pStatFs);
__LIBC_EXPORT int __libc_Back_fsStatFH(int fh, struct statfs *pStatFs);
/* Fills up to cStatFs records for the attached drives C: to Z:; with no
   array, counts them. */
__LIBC_EXPORT int __libc_Back_fsStats(struct statfs *paStatFs, unsigned cStatFs, unsigned fFlags);

__END_DECLS

#endif
