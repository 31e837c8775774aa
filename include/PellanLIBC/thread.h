/* The per-thread block and the thread database. Internal to the library.

   Every thread that calls into the library has one __libc_thread. It is
   reached through one OS/2 thread-local word whose address is in
   __libc_gpTLS (null until the library's start-up allocated the word);
   read it with __libc_threadCurrent. The field order is fixed: errno is
   first, so the block's address is the address of errno, and the signal
   engine relies on the order of the signal fields. */
#ifndef _PELLANLIBC_THREAD_H_
#define _PELLANLIBC_THREAD_H_

#include <sys/cdefs.h>
#include <sys/_sigset.h>
#include <sys/_tm.h>
#include <os2/memory.h>

struct _uheap;
struct SignalQueued;
struct __libc_thread_sigwait;
struct __libc_thread_sigsuspend;

/* Which member of __libc_thread::u is valid. */
typedef enum enmLIBCThreadStatus {
    enmLIBCThreadStatus_unknown = 0,
    enmLIBCThreadStatus_startup = 1,
    enmLIBCThreadStatus_sigwait = 2,
    enmLIBCThreadStatus_sigsuspend = 3
} enmLIBCThreadStatus;

/* The per-thread state of _findfirst/_findnext. */
typedef struct find_data {
    unsigned long hdir;             /* search handle, (unsigned long)-1 when none is open */
    unsigned long fType;            /* information level in use */
    unsigned long cFiles;           /* entries left in the buffer */
    char         *pchNext;          /* next entry in the buffer */
    char          achBuffer[2048];
    char          szNativePath[260];
} find_data;

typedef struct __libc_sys {
    find_data fd;
} __libc_sys;

typedef struct __libc_backend_data {
    __libc_sys sys;
} __libc_backend_data;

/* Signal callback hook of a thread. */
typedef void (*__libc_PFNSIGCALLBACK)(int iSignalNo, void *pvUser);

typedef struct __libc_thread {
    int                  iErrNo;                /* errno: must stay the first field */
    struct _uheap       *pTiledHeap;            /* cached tiled (low-memory) default heap */
    struct _uheap       *pRegularHeap;          /* cached regular default heap */
    unsigned             cRefs;                 /* references; disposed of at 0 */
    unsigned             tid;                   /* OS/2 thread id; 0 until entered in the database */
    struct __libc_thread *pNext;                /* live list or zombie list */
    void                *apvTLS[128];           /* thread-local value slots */
    void                *pvThreadStoreVar;      /* the word _threadstore returns */
    unsigned             cDefLoggerDepth;       /* nesting depth of the default logger */
    char                 szAscTimeAndCTimeBuf[28];
    struct tm            GmTimeAndLocalTimeBuf;
    char                 szTmpNamBuf[260];      /* tmpnam: the numbered-name code needs 260 bytes */
    char                *pszStrTokPos;
    char                 szStrErrorBuf[28];
    char                 szVolLabelBuf[12];
    char                 szTTYNameBuf[32];
    /* Signal state, owned by the signal engine; zero in a new block. */
    __sigset_t           SigSetPending;
    __sigset_t           SigSetBlocked;
    __sigset_t           SigSetBlockedOld;      /* valid when fSigSetBlockedOld is set */
    struct {
        struct SignalQueued *pHead;
        struct SignalQueued *pTail;
    }                    SigQueue;
    void                *pvSigStack;
    unsigned             cbSigStack;
    unsigned             fSigSetBlockedOld : 1;
    unsigned             fSigStackActive : 1;
    unsigned             fInternalThread : 1;   /* created by the library for itself */
    volatile unsigned    fSigBeingPoked;        /* changed by atomic exchange */
    volatile unsigned    ulSigLastTS;
    unsigned             cSigNoRestart;         /* handlers run without SA_RESTART */
    __libc_PFNSIGCALLBACK pfnSigCallback;
    void                *pvSigCallbackUser;
    enmLIBCThreadStatus  enmStatus;
    union {
        struct {
            void *pvArg;
            void (*pfnStart)(void *pvArg);
        } startup;
        struct __libc_thread_sigwait    *pSigWait;
        struct __libc_thread_sigsuspend *pSigSuspend;
    } u;
    __libc_backend_data  b;
    /* The thread stack's bounds in the TIB while a handler runs on the
       alternate stack (valid when fSigStackActive is set). */
    void                *pvSigThreadStackBase;
    void                *pvSigThreadStackLimit;
} __libc_thread, __LIBC_THREAD, *__LIBC_PTHREAD;

/* A thread-termination callback record. It belongs to its registrant and
   must stay valid while registered; records are never removed. */
typedef struct __libc_ThreadTermCbRegRec {
    struct __libc_ThreadTermCbRegRec *pNext;    /* link; NULL when registering */
    unsigned fFlags;                            /* must be 0 */
    void (*pfnCallback)(struct __libc_ThreadTermCbRegRec *pRegRec, unsigned fFlags);
} __LIBC_THREADTERMCBREGREC, *__LIBC_PTHREADTERMCBREGREC;

__BEGIN_DECLS

/* The thread-local word that holds the calling thread's block, allocated
   at start-up; NULL before that. Read and written only through the
   platform's thread-local accessor. */
extern __LIBC_EXPORT unsigned long *__libc_gpTLS;

/* The calling thread's block, made and registered when it has none; NULL
   before start-up allocated the thread-local word. */
__LIBC_EXPORT __LIBC_PTHREAD __libc_threadCurrentSlow(void);
/* A zeroed block for a thread still to be created (its creator's signal
   mask copied), not yet in the database; NULL when out of memory. */
__LIBC_EXPORT __LIBC_PTHREAD __libc_threadAlloc(void);
/* Enters a block as the calling thread's own. */
__LIBC_EXPORT void __libc_threadUse(__LIBC_PTHREAD pThrd);
/* Drops one reference; at 0 the block is unlinked and disposed of. */
__LIBC_EXPORT void __libc_threadDereference(__LIBC_PTHREAD pThrd);
/* The live block of a thread, with one more reference, or NULL. */
__LIBC_EXPORT __LIBC_PTHREAD __libc_threadLookup(unsigned tid);
/* The block the callback chooses (answers: 2 take this one and stop, 1
   remember this one and go on, 0 skip, -1 stop), with one more reference,
   or NULL. The callback runs under the database mutex. */
__LIBC_EXPORT __LIBC_PTHREAD __libc_threadLookup2(int (*pfnCallback)(__LIBC_PTHREAD pCur, __LIBC_PTHREAD pBest,
                                                                     void *pvParam),
                                                  void *pvParam);
/* Calls the callback with every live block until it answers -1 (0 goes
   on); returns its last answer, or -1 with EINVAL when no block was ever
   entered. The callback runs under the database mutex. */
__LIBC_EXPORT int __libc_threadEnum(int (*pfnCallback)(__LIBC_PTHREAD pCur, void *pvParam), void *pvParam);
/* Registers a termination callback: 0, or -1 with EINVAL or EEXIST. */
__LIBC_EXPORT int __libc_ThreadRegisterTermCallback(__LIBC_PTHREADTERMCBREGREC pRegRec);
/* Calls the registered termination callbacks in registration order. */
__LIBC_EXPORT void __libc_threadTermination(unsigned fFlags);
/* The back end's part of setting up a new block. */
__LIBC_EXPORT void __libc_Back_threadInit(__LIBC_PTHREAD pThrd, __LIBC_PTHREAD pParentThrd);
/* The back end's part of disposing of a block. */
__LIBC_EXPORT void __libc_Back_threadCleanup(__LIBC_PTHREAD pThrd);

/* The address of the calling thread's id in its thread information block,
   and the id itself. */
__LIBC_EXPORT unsigned long *__threadid(void);
__LIBC_EXPORT unsigned _gettid(void);
/* The address of the calling thread's pvThreadStoreVar. */
__LIBC_EXPORT void **_threadstore(void);

__END_DECLS

/* The block in the calling thread's thread-local word, or NULL. */
static inline __LIBC_PTHREAD __libc_threadCurrentNoAuto(void)
{
    unsigned long *pTLS = __libc_gpTLS;
    return pTLS ? (__LIBC_PTHREAD)os2TlmGetPointer(pTLS) : 0;
}

/* The calling thread's block, made on first use. */
static inline __LIBC_PTHREAD __libc_threadCurrent(void)
{
    __LIBC_PTHREAD pThrd = __libc_threadCurrentNoAuto();
    return pThrd ? pThrd : __libc_threadCurrentSlow();
}

#endif
