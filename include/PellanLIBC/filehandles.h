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

/* The kind and device number of an OS/2 handle from DosQueryHType. */
void __libc_back_ioKindOfType(unsigned long ulType, unsigned long fulAttr, unsigned *pfKind, unsigned *pDev);

/* Opens a path: the descriptor (its entry in *ppFH when asked), or a
   negated errno. */
__LIBC_EXPORT int __libc_Back_ioFileOpen(const char *pszFile, unsigned fLibc, unsigned fShare, off_t cbInitial,
                                         mode_t Mode, __LIBC_PFH *ppFH);

/* open and sopen with the arguments after the sharing mode. */
__LIBC_EXPORT int _vsopen(const char *pszName, int fOpen, int fShare, __builtin_va_list va);

/* The raw transfers: the buffer goes unchanged to the handle's kind. */
__LIBC_EXPORT ssize_t __read(int fd, void *pvBuf, size_t cbToRead);
__LIBC_EXPORT ssize_t __write(int fd, const void *pvBuf, size_t cbToWrite);
/* The same on an entry the caller holds. */
ssize_t __libc_back_ioRead(__LIBC_PFH pFH, int fd, void *pvBuf, size_t cbToRead);
ssize_t __libc_back_ioWrite(__LIBC_PFH pFH, int fd, const void *pvBuf, size_t cbToWrite);

/* Seek and size of a plain file: the new position, or 0; a negated errno.
   Growth asked to be zero is filled from __libc_gachZeros unless the file
   system zeroes it itself. */
extern __LIBC_EXPORT const char __libc_gachZeros[61440];
__LIBC_EXPORT off_t __libc_Back_ioSeek(int fh, off_t off, int iMethod);
__LIBC_EXPORT int __libc_Back_ioFileSizeSet(int fh, off_t cbFile, int fZero);
/* The native path of a descriptor: 0; -EOVERFLOW with as much as fits,
   terminated, when the buffer is short; -ENOSYS when it has none. */
__LIBC_EXPORT int __libc_Back_ioFHToPath(int fh, char *pszPath, size_t cchPath);

/* Descriptor control: 0 or a negated errno, the request's result in *prc
   (-1 on failure). */
__LIBC_EXPORT int __libc_Back_ioFileControl(int fh, int iRequest, int iArg, int *prc);
__LIBC_EXPORT int __libc_Back_ioFileControlStandard(__LIBC_PFH pFH, int fh, int iRequest, int iArg, int *prc);

/* close, dup, dup2 and pipe below their standard names: -1 with errno on
   failure. __pipe registers the two ends of a pipe of cbPipe bytes. */
__LIBC_EXPORT int __close(int fh);
__LIBC_EXPORT int __dup(int fh);
__LIBC_EXPORT int __dup2(int fh, int fhNew);
__LIBC_EXPORT int __pipe(int *pafh, unsigned cbPipe, __LIBC_PFH *ppFHRead, __LIBC_PFH *ppFHWrite);
/* The handle when the table knows it or can adopt it, else -1 (EBADF). */
__LIBC_EXPORT int __imphandle(int fh);
/* The pipe size of pipe; 0 means 8192. */
extern __LIBC_EXPORT unsigned _pipe_size;

/* Descriptors for a child: the bundles a spawned child's table is rebuilt
   from, at the same numbers. Each bundle is a header and cHandles records
   of (uchType & 0x1F) bytes for descriptors StartFH, StartFH + 1, ...;
   a header of type 0 ends them. */
typedef struct __libc_SPMInhFHBHdr {
    unsigned char uchType;      /* 0xF4 plain, 0x86/0xA6 socket of the 4.3/4.4 stack, 0xD8 directory */
    unsigned char cHandles;
    unsigned short StartFH;
} __LIBC_SPMINHFHBHDR, *__LIBC_PSPMINHFHBHDR;

/* The bundles of the inheritable descriptors, in a heap block of *pcb
   bytes; the native paths are appended to the caller's string area
   (*ppszStrings of *pcbStrings bytes used, grown as needed). NULL on
   failure. On success the table stays locked until __libc_fhInheritDone,
   after the child has started. */
__LIBC_EXPORT void *__libc_fhInheritPack(size_t *pcb, char **ppszStrings, size_t *pcbStrings);
__LIBC_EXPORT void __libc_fhInheritDone(void);
/* Closes every descriptor, once exec has started its child. */
__LIBC_EXPORT void __libc_fhExecDone(void);

/* One key from the keyboard for the console input routines. */
__LIBC_EXPORT int __read_kbd(int fEcho, int fWait, int fSig);

__END_DECLS

#endif
