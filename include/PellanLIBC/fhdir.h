/* Directory descriptors: an entry of the descriptor table that holds an
   open directory search and reads as struct dirent records. Internal to
   the library; exported for its tests and the descriptor layer. */
#ifndef _PELLANLIBC_FHDIR_H_
#define _PELLANLIBC_FHDIR_H_

#include <sys/cdefs.h>
#include <sys/types.h>
#include <PellanLIBC/filehandles.h>

struct stat;

typedef struct __libc_FileHandleDir {
    __libc_FileHandle Core;     /* kind F_DIR, O_BINARY; the directory's native path */
    unsigned long hDir;         /* the search, -1 when none is open */
    int fInUnixTree;
    unsigned fType;             /* FIL_QUERYEASIZE or FIL_QUERYEASIZEL */
    char *uBuf;                 /* the search results (low memory, owned) */
    char *uCur;                 /* the next unread record */
    unsigned cFiles;            /* unread records in the buffer */
    unsigned cbBuf;
    unsigned uCurEntry;         /* the position told to callers: 0 after a (re)start */
} __LIBC_FHDIR, *__LIBC_PFHDIR;

__BEGIN_DECLS

/* Opens the directory of a resolved native path with its status as a
   descriptor of the open flags fLibc; the number or a negated errno. */
__LIBC_EXPORT int __libc_Back_dirOpenNative(char *pszNativePath, int fInUnixTree, unsigned fLibc,
                                            const struct stat *pStat);
/* Rebuilds an inherited directory descriptor at fh; 0 or a negated errno. */
__LIBC_EXPORT int __libc_back_dirInherit(int fh, const char *pszNativePath, int fInUnixTree, unsigned fFlags,
                                         ino_t Inode, dev_t Dev, unsigned uCurEntry);
/* Whole dirent records into pvBuf: the bytes filled (0 at the end) or a
   negated errno. */
__LIBC_EXPORT int __libc_back_dirGetEntries(__LIBC_PFHDIR pFHDir, void *pvBuf, size_t cbBuf);
/* The same by descriptor, with the position before the call in *poff. */
__LIBC_EXPORT int __libc_Back_ioDirGetEntries(int fh, void *pvBuf, size_t cbBuf, off_t *poff);

__END_DECLS

#endif
