// The descriptor table's entry and operations as the library lays them
// out, and its entry points, for host drivers (which cannot include the
// library's headers beside the host's).
#pragma once

#include <stddef.h>
#include <sys/types.h>

extern "C" {

struct LibcFH {
    unsigned fFlags;
    int iLookAhead;
    const struct LibcFHOps *pOps;
    unsigned Dev;
    unsigned long long Inode;
    void *pFsInfo;
    char *pszNativePath;
};
static_assert(sizeof(LibcFH) == 32);

struct LibcFHOps {
    int enmType;
    int (*pfnClose)(LibcFH *, int);
    int (*pfnRead)(LibcFH *, int, void *, size_t, size_t *);
    int (*pfnWrite)(LibcFH *, int, const void *, size_t, size_t *);
    void *apfnRest[6];
};

LibcFH *__libc_FH(int fh);
int __libc_FHEx(int fh, LibcFH **ppFH);
int __libc_FHAllocate(int fh, unsigned fFlags, size_t cb, const LibcFHOps *pOps, LibcFH **ppFH, int *pfh);
int __libc_FHClose(int fh);
int __libc_FHSetFlags(LibcFH *pFH, int fh, unsigned fFlags);
int __libc_FHEnsureHandles(int fh);
int __libc_FHMoreHandles(void);
int *_errno(void);
extern int _fmode_bin;
extern unsigned _sys_ino;
int _heapchk(void);

// A path-rewrite rule and the engine's entry points.
struct PathRewrite {
    unsigned fFlags;
    const char *pszFrom;
    unsigned cchFrom;
    const char *pszTo;
    unsigned cchTo;
    unsigned auReserved[3];
};
int __libc_PathRewriteAdd(const PathRewrite *paRules, unsigned cRules);
int __libc_PathRewriteRemove(const PathRewrite *paRules, unsigned cRules);
int __libc_PathRewrite(const char *pszPath, char *pszBuf, unsigned cchBuf);

int libc_read(int, void *, size_t) __asm__("_std_read");
int libc_write(int, const void *, size_t) __asm__("_std_write");
int libc_close(int) __asm__("_std_close");
int libc_eof(int) __asm__("_std_eof");
int _crlf(char *, size_t, size_t *);
}

namespace libc {

// The library's flag bits and errno values.
enum : unsigned {
    kO_RDONLY = 0, kO_WRONLY = 1, kO_RDWR = 2, kO_NONBLOCK = 4, kO_APPEND = 8, kO_NOINHERIT = 0x1000,
    kO_BINARY = 0x20000, kO_TEXT = 0x40000, kCTRLZ_SEEN = 0x100000, kCR_PENDING = 0x400000, kCRLF_TRANSLATED = 0x800000,
    kTYPEMASK = 0x0F000000, kF_FILE = 0x01000000, kF_DEV = 0x02000000, kF_PIPE = 0x03000000, kF_SOCKET = 0x04000000,
    kCLOEXEC = 0x10000000,
};
enum : int { kEIO = 5, kEBADF = 9, kENOMEM = 12, kEACCES = 13, kENOSPC = 28, kEPIPE = 32, kEAGAIN = 35, kENOTSOCK = 38 };

inline int &err()
{
    return *_errno();
}

}  // namespace libc
