/* The file-system layer's process-wide state: the Unix root, the
   file-creation mask, the texts behind the "/@" rewrite rules, the
   per-drive Unix attribute overrides, the large-file switch and the FS
   mutex; and the records a spawned child inherits them by. Internal to
   the library; exported for its tests. */
#ifndef _PELLANLIBC_FS_STATE_H_
#define _PELLANLIBC_FS_STATE_H_

#include <sys/cdefs.h>
#include <sys/fmutex.h>
#include <sys/types.h>

/* The inherited Unix root: fInUnixTree @0, cchUnixRoot @4, the text with
   its NUL @8; cchUnixRoot + 12 bytes are handed over. */
typedef struct __libc_SPMInhFS {
    int fInUnixTree;
    unsigned cchUnixRoot;
    char szUnixRoot[1];
} __LIBC_SPMINHFS;

/* The inherited file-creation mask. */
typedef struct __libc_SPMInhFS2 {
    unsigned cb;            /* 8 */
    unsigned fUMask;
} __LIBC_SPMINHFS2;

__BEGIN_DECLS

extern __LIBC_EXPORT char __libc_gszUnixRoot[260];
extern __LIBC_EXPORT unsigned __libc_gcchUnixRoot;
extern __LIBC_EXPORT int __libc_gfInUnixTree;
extern __LIBC_EXPORT unsigned __libc_gfsUMask;
extern __LIBC_EXPORT char __libc_gszExecPath[260];
extern __LIBC_EXPORT char __libc_gszSystemDrive[4];
extern __LIBC_EXPORT char __libc_gszSystemRoot[8];
extern __LIBC_EXPORT char __libc_gszTmpDir[260];
extern __LIBC_EXPORT signed char g_achUnixEAsOverrides[26];
extern __LIBC_EXPORT int __libc_gfHaveLFS;
extern __LIBC_EXPORT _fmutex __libc_gmtxFS;

__LIBC_EXPORT int __libc_back_fsInheritPack(__LIBC_SPMINHFS **ppFS, unsigned *pcbFS, __LIBC_SPMINHFS2 **ppFS2,
                                            unsigned *pcbFS2);
__LIBC_EXPORT int __libc_back_fsMutexRequest(void);
__LIBC_EXPORT void __libc_back_fsMutexRelease(void);
__LIBC_EXPORT void __libc_back_fsUpdateUnixRoot(const char *pszUnixRoot);

/* Writes out the file-system buffers of the system. */
__LIBC_EXPORT void __libc_Back_fsSync(void);

/* The name of the file-system driver of a drive ("C:"); 0, or -1 with
   errno. */
__LIBC_EXPORT int _filesys(const char *pszDrive, char *pszName, size_t cbName);

__END_DECLS

#endif
