/* The descriptor table: one entry per open descriptor, indexed by its
   number, which is always the number of an OS/2 handle of the process.
   Internal to the library; the functions are exported for the library's
   own tests and other modules of the toolchain. */
#ifndef _PELLANLIBC_FILEHANDLES_H_
#define _PELLANLIBC_FILEHANDLES_H_

#include <sys/cdefs.h>
#include <sys/types.h>

/* Bits of fFlags beyond the open flags of <fcntl.h>. */
#define __LIBC_FH_CTRLZ_SEEN        0x00100000U /* text read met the Ctrl-Z that ends a plain file */
#define __LIBC_FH_NO_CRLF           0x00200000U /* text mode without CR-LF translation */
#define __LIBC_FH_CR_PENDING        0x00400000U /* a text write stopped right after an inserted CR */
#define __LIBC_FH_CRLF_TRANSLATED   0x00800000U /* the last text read removed a CR */
#define __LIBC_FH_TYPEMASK          0x0F000000U
#define F_FILE                      0x01000000U
#define F_DEV                       0x02000000U
#define F_PIPE                      0x03000000U
#define F_SOCKET                    0x04000000U
#define F_DIR                       0x05000000U
/* The descriptor flags of F_GETFD, shifted. */
#define __LIBC_FH_FDFLAGS_SHIFT     28
/* Either bit marks a descriptor that children do not inherit. */
#define __LIBC_FH_NOINHERIT_MASK    0x10001000U

struct __libc_FileSystemInfo;
struct __libc_FileHandleOperations;

/* One open descriptor; socket and directory handles embed it first. */
typedef struct __libc_FileHandle {
    unsigned fFlags;
    int iLookAhead;                                 /* byte taken by a text read, -1 for none */
    const struct __libc_FileHandleOperations *pOps; /* NULL for plain files, devices and pipes */
    unsigned Dev;
    unsigned long long Inode;
    struct __libc_FileSystemInfo *pFsInfo;          /* one reference held; NULL when unknown */
    char *pszNativePath;                            /* heap string owned by the entry */
} __libc_FileHandle, *__LIBC_PFH;

typedef enum __libc_FileHandleType {
    enmFH_File = 0,
    enmFH_Socket43 = 1,
    enmFH_Socket44 = 2,
    enmFH_Directory = 3
} __libc_FileHandleType;

/* The operations of a handle kind. Each returns 0, a positive OS/2 error
   code or a negated errno value. */
typedef struct __libc_FileHandleOperations {
    __libc_FileHandleType enmType;
    int (*pfnClose)(__LIBC_PFH pFH, int fh);
    int (*pfnRead)(__LIBC_PFH pFH, int fh, void *pvBuf, size_t cbRead, size_t *pcbRead);
    int (*pfnWrite)(__LIBC_PFH pFH, int fh, const void *pvBuf, size_t cbWrite, size_t *pcbWritten);
    int (*pfnDuplicate)(__LIBC_PFH pFH, int fh, int *pfhNew);
    int (*pfnFileControl)(__LIBC_PFH pFH, int fh, int iRequest, int iArg, int *prc);
    int (*pfnIOControl)(__LIBC_PFH pFH, int fh, unsigned long ulIOControl, char *pchArg, int *prc);
    int (*pfnSelect)(int cFHs, void *pRead, void *pWrite, void *pExcept, void *tv, int *prc);
    int (*pfnForkParent)(__LIBC_PFH pFH, int fh, void *pForkHandle, int enmOperation);
    int (*pfnForkChild)(__LIBC_PFH pFH, int fh, void *pForkHandle, int enmOperation);
} __libc_FileHandleOperations;

__BEGIN_DECLS

extern __LIBC_EXPORT unsigned _sys_ino;
extern __LIBC_EXPORT int _fmode_bin;

__LIBC_EXPORT __LIBC_PFH __libc_FH(int fh);
__LIBC_EXPORT int __libc_FHEx(int fh, __LIBC_PFH *ppFH);
__LIBC_EXPORT int __libc_FHAllocate(int fh, unsigned fFlags, size_t cb, const __libc_FileHandleOperations *pOps,
                                    __LIBC_PFH *ppFH, int *pfh);
__LIBC_EXPORT int __libc_FHClose(int fh);
__LIBC_EXPORT int __libc_FHSetFlags(__LIBC_PFH pFH, int fh, unsigned fFlags);
__LIBC_EXPORT int __libc_FHEnsureHandles(int fh);
__LIBC_EXPORT int __libc_FHMoreHandles(void);

/* The lookup of the transfer calls: like __libc_FHEx, and the entry stays
   valid (its record is neither freed nor reused) until __libc_FHUnuse,
   whatever another thread closes meanwhile. */
__LIBC_EXPORT int __libc_FHUse(int fh, __LIBC_PFH *ppFH);
__LIBC_EXPORT void __libc_FHUnuse(__LIBC_PFH pFH);

/* The raw transfers: the buffer goes unchanged to the handle's kind. */
__LIBC_EXPORT ssize_t __read(int fd, void *pvBuf, size_t cbToRead);
__LIBC_EXPORT ssize_t __write(int fd, const void *pvBuf, size_t cbToWrite);
/* The same on an entry the caller holds. */
ssize_t __libc_back_ioRead(__LIBC_PFH pFH, int fd, void *pvBuf, size_t cbToRead);
ssize_t __libc_back_ioWrite(__LIBC_PFH pFH, int fd, const void *pvBuf, size_t cbToWrite);

/* Seek and size of a descriptor: the new position, or a negated errno. A
   seek clears the text reader's end-of-file state. */
__LIBC_EXPORT off_t __libc_Back_ioSeek(int fh, off_t off, int iMethod);
__LIBC_EXPORT int __libc_Back_ioFileSizeSet(int fh, off_t cbFile, int fZero);

/* One key from the keyboard for the console input routines. */
__LIBC_EXPORT int __read_kbd(int fEcho, int fWait, int fSig);

__END_DECLS

#endif
