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

__END_DECLS

#endif
