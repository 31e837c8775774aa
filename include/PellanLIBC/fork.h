/* The fork engine's records as the rest of the library sees them: module
   registration, callback records and sets, operations, contexts and the
   fork handle. Internal to the library. */
#ifndef _PELLANLIBC_FORK_H_
#define _PELLANLIBC_FORK_H_

#include <stddef.h>
#include <sys/cdefs.h>

struct __libc_ForkHandle;
struct __libc_ForkModule;

/* The operations passed to a module's pfnAtFork and to every callback. */
typedef enum __LIBC_FORKOP {
    __LIBC_FORK_OP_EXEC_PARENT = 0x10,  /* parent, before the child is started */
    __LIBC_FORK_OP_EXEC_CHILD = 0x20,   /* child, right after it found the fork handle */
    __LIBC_FORK_OP_FORK_PARENT = 0x30,  /* parent, once the child runs: send the state */
    __LIBC_FORK_OP_FORK_CHILD = 0x40    /* child, after all the parent's state arrived */
} __LIBC_FORKOP;

/* Who runs, and for whom a completion callback is meant. */
typedef enum __LIBC_FORKCTX {
    __LIBC_FORK_CTX_CHILD = 0,
    __LIBC_FORK_CTX_PARENT = 1,
    __LIBC_FORK_CTX_BOTH = 2,
    __LIBC_FORK_CTX_MASK = 15,
    __LIBC_FORK_CTX_FLAGS_LAST = 0x1000
} __LIBC_FORKCTX;

#define __LIBC_FORK_VERSION                     0x20000
#define __LIBC_FORKMODULE_VERSION_MAJOR_MASK    0xFFFF0000
#define __LIBC_FORKMODULE_VERSION               0x10000
#define __LIBC_FORKMODULE_FLAGS_EXECUTABLE      0x00001
#define __LIBC_FORKMODULE_FLAGS_DEREGISTERED    0x10000

typedef int (*__LIBC_PFNFORKCALLBACK)(struct __libc_ForkHandle *pForkHandle, __LIBC_FORKOP enmOperation);
typedef void (*__LIBC_PFNCOMPLETIONCALLBACK)(void *pvArg, int rc, __LIBC_FORKCTX enmContext);

/* One callback of a set: higher priorities (unsigned) run first. */
typedef struct __libc_ForkCallback {
    __LIBC_PFNFORKCALLBACK pfnCallback;
    unsigned               uPriority;
} __LIBC_FORKCALLBACK, *__LIBC_PFORKCALLBACK;

/* The fork registration of one executable or library. */
typedef struct __libc_ForkModule {
    unsigned uVersion;
    int (*pfnAtFork)(struct __libc_ForkModule *pModule, struct __libc_ForkHandle *pForkHandle,
                     __LIBC_FORKOP enmOperation);
    __LIBC_PFORKCALLBACK *papParent1;
    __LIBC_PFORKCALLBACK *papChild1;
    void *pvDataSegBase;
    void *pvDataSegEnd;
    unsigned fFlags;
    struct __libc_ForkModule *pNext;
    unsigned auReserved[8];
} __LIBC_FORKMODULE, *__LIBC_PFORKMODULE;

/* The fork handle, shared by parent and child at the same address. */
typedef struct __libc_ForkHandle {
    unsigned uVersion;
    int pidParent;
    int pidChild;
    unsigned cb;
    unsigned long hmtx;
    unsigned long hevParent;
    unsigned long hevChild;
    unsigned cmsecTimeout;
    int (*pfnDoFork)(struct __libc_ForkHandle *pForkHandle, __LIBC_PFORKMODULE pModule, int fExecutable);
    unsigned auReserved[55];
    int (*pfnDuplicatePages)(struct __libc_ForkHandle *pForkHandle, void *pvStart, void *pvEnd, unsigned fFlags);
    int (*pfnInvoke)(struct __libc_ForkHandle *pForkHandle,
                     int (*pfn)(struct __libc_ForkHandle *pForkHandle, void *pvArg, size_t cbArg), void *pvArg,
                     size_t cbArg);
    int (*pfnFlush)(struct __libc_ForkHandle *pForkHandle);
    int (*pfnCompletionCallback)(struct __libc_ForkHandle *pForkHandle, __LIBC_PFNCOMPLETIONCALLBACK pfnCallback,
                                 void *pvArg, __LIBC_FORKCTX enmContext);
    void (*apfn[60])(void);
    void *pvStackHigh;
    void *pvStackLow;
    void *pvStackRet;
    int fStackAlloc;
    void *pvForkRet;
    unsigned cCompletionCallbacks;
    void *papfnCompletionCallbacks;
    unsigned iCompletionCallbackParent;
    unsigned iCompletionCallbackChild;
    void *pBuf;
    unsigned cbBuf;
    void *pBufCur;
    unsigned cbBufLeft;
    int fFlushable;
    int enmStage;
} __LIBC_FORKHANDLE, *__LIBC_PFORKHANDLE;

/* The stages of a fork, in the handle's enmStage. */
typedef enum __LIBC_FORKSTAGE {
    __LIBC_FORK_STAGE_PRE_EXEC = 0,
    __LIBC_FORK_STAGE_EXEC = 1,
    __LIBC_FORK_STAGE_INIT_CHILD = 2,
    __LIBC_FORK_STAGE_INIT_DONE = 3,
    __LIBC_FORK_STAGE_EXEC_DONE = 4,
    __LIBC_FORK_STAGE_FORK_PARENT = 5,
    __LIBC_FORK_STAGE_FORK_CHILD = 6,
    __LIBC_FORK_STAGE_COMPLETION_CHILD = 7,
    __LIBC_FORK_STAGE_COMPLETION_PARENT = 8
} __LIBC_FORKSTAGE;

/* A completion callback, kept in the handle below the packet buffer. */
typedef struct __libc_ForkCompletionCallback {
    __LIBC_PFNCOMPLETIONCALLBACK pfnCallback;
    unsigned enmContext;
    void *pvArg;
} __LIBC_FORKCOMPLETIONCALLBACK, *__LIBC_PFORKCOMPLETIONCALLBACK;

/* The header of every packet in the handle's buffer. */
#define __LIBC_FORK_HDR_MAGIC "ForkHDR"
typedef enum __LIBC_FORKPKGTYPE {
    __LIBC_FORK_HDR_TYPE_END = 0,
    __LIBC_FORK_HDR_TYPE_NEXT = 1,
    __LIBC_FORK_HDR_TYPE_ABORT = 2,
    __LIBC_FORK_HDR_TYPE_DUPLICATE = 10,
    __LIBC_FORK_HDR_TYPE_INVOKE = 11
} __LIBC_FORKPKGTYPE;

typedef struct __libc_ForkPkgHdr {
    char szMagic[8];
    unsigned cb;
    unsigned enmType;
    union {
        struct {
            int err;
        } Abort;
        struct {
            unsigned fFlags;
        } Duplicate;
        struct {
            int (*pfn)(struct __libc_ForkHandle *pForkHandle, void *pvArg, size_t cbArg);
            unsigned cbArg;
        } Invoke;
    } u;
} __LIBC_FORKPKGHDR, *__LIBC_PFORKPKGHDR;

/* A run of pages inside a DUPLICATE packet; its data starts on a 64-byte
   boundary of the buffer, offData bytes after the chunk header. */
typedef struct FORKPGCHUNK {
    unsigned pv;
    unsigned cb;
    unsigned cbVirt;
    unsigned fFlags;
    unsigned offData;
} FORKPGCHUNK, *PFORKPGCHUNK;

/* DUPLICATE flags: the attributes the receiver's pages have already (the
   low five bits), set them where a chunk differs, copy without asking
   the system, and the bits that are invalid. */
#define __LIBC_FORK_FLAGS_ATTRIBUTES    0x0000001FU
#define __LIBC_FORK_FLAGS_SYNC_ATTRIBS  0x40000000U
#define __LIBC_FORK_FLAGS_RAW           0x80000000U
#define __LIBC_FORK_FLAGS_INVALID       0x1FFFF000U

#ifdef __cplusplus
static_assert(offsetof(__LIBC_FORKHANDLE, pfnDoFork) == 32);
static_assert(offsetof(__LIBC_FORKHANDLE, pfnDuplicatePages) == 256);
static_assert(offsetof(__LIBC_FORKHANDLE, pfnInvoke) == 260);
static_assert(offsetof(__LIBC_FORKHANDLE, pfnFlush) == 264);
static_assert(offsetof(__LIBC_FORKHANDLE, pfnCompletionCallback) == 268);
static_assert(offsetof(__LIBC_FORKHANDLE, apfn) == 272);
static_assert(offsetof(__LIBC_FORKHANDLE, pvStackHigh) == 512);
static_assert(offsetof(__LIBC_FORKHANDLE, fStackAlloc) == 524);
static_assert(offsetof(__LIBC_FORKHANDLE, pvForkRet) == 528);
static_assert(offsetof(__LIBC_FORKHANDLE, papfnCompletionCallbacks) == 536);
static_assert(offsetof(__LIBC_FORKHANDLE, pBuf) == 548);
static_assert(offsetof(__LIBC_FORKHANDLE, cbBufLeft) == 560);
static_assert(offsetof(__LIBC_FORKHANDLE, enmStage) == 568);
static_assert(sizeof(__LIBC_FORKHANDLE) == 572);
static_assert(sizeof(__LIBC_FORKCOMPLETIONCALLBACK) == 12);
static_assert(offsetof(__LIBC_FORKPKGHDR, u) == 16);
static_assert(sizeof(FORKPGCHUNK) == 20);
static_assert(sizeof(__LIBC_FORKMODULE) == 64);
#endif

__BEGIN_DECLS

/* 0 in an ordinary process, 1 in a fork child whose memory has been
   rebuilt (the caller skips its normal start-up), -1 on failure. */
__LIBC_EXPORT int __libc_ForkRegisterModule(__LIBC_PFORKMODULE pModule, int fExecutable);
__LIBC_EXPORT void __libc_ForkDeregisterModule(__LIBC_PFORKMODULE pModule);
/* The standard pfnAtFork of a module, and the library's own, which calls it. */
__LIBC_EXPORT int __libc_ForkDefaultModuleCallback(__LIBC_PFORKMODULE pModule, __LIBC_PFORKHANDLE pForkHandle,
                                                   __LIBC_FORKOP enmOperation);
__LIBC_EXPORT int _atfork_callback(__LIBC_PFORKMODULE pModule, __LIBC_PFORKHANDLE pForkHandle,
                                   __LIBC_FORKOP enmOperation);

/* fork's back end: the child's pid in the parent, 0 in the child, or a
   negated errno. */
__LIBC_EXPORT int __libc_Back_processFork(void);

/* The handle of the fork in progress in this process, or NULL. */
extern __LIBC_PFORKHANDLE g_pForkHandle;

/* The fork handle between two processes of the library, for the fork
   engine and for tests of its exchange. Create makes a handle of cb bytes
   (rounded to 64 KiB) owned by the caller as the parent, with its buffer
   reset: 0 or a negated errno. Open gains a child's access to a handle at
   its address and opens its semaphores, storing the own pid: 0 or a
   negated errno. Receive waits for the buffer as the child and processes
   what arrived until the parent's NEXT, handing back empty batches
   meanwhile: 0 or the first failure. Close ends either side's use. */
__LIBC_EXPORT int __libc_back_forkHandleCreate(size_t cb, __LIBC_PFORKHANDLE *ppForkHandle);
__LIBC_EXPORT int __libc_back_forkHandleOpen(__LIBC_PFORKHANDLE pForkHandle);
__LIBC_EXPORT int __libc_back_forkHandleReceive(__LIBC_PFORKHANDLE pForkHandle);
/* Sends NEXT and END and hands the buffer over until the other side
   answers with NEXT; 0 or a negated errno. */
__LIBC_EXPORT int __libc_back_forkHandleNext(__LIBC_PFORKHANDLE pForkHandle);
__LIBC_EXPORT void __libc_back_forkHandleClose(__LIBC_PFORKHANDLE pForkHandle);
/* Runs the completion callbacks of the calling side with the result. */
__LIBC_EXPORT void __libc_back_forkCompletionRun(__LIBC_PFORKHANDLE pForkHandle, int rc);

/* Running the registered modules and a module's callback sets. */
__LIBC_EXPORT int __libc_back_forkModulesRun(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation);
__LIBC_EXPORT int __libc_back_forkSetRun(__LIBC_PFORKCALLBACK *papSet, __LIBC_PFORKHANDLE pForkHandle,
                                         __LIBC_FORKOP enmOperation);
__LIBC_EXPORT void __libc_back_forkSetSort(__LIBC_PFORKCALLBACK *papSet);

__END_DECLS

#endif
