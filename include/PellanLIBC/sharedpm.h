/* The shared process manager: one named shared-memory area that every
   process of the library maps, guarded by one named mutex. Its header,
   pool chunks, process records and the other records carved from its pool
   are read and written by every program built on the library, so their
   layouts are fixed to the byte. Internal to the library; the services
   are exported for the toolchain's other libraries and for tests.

   Every pointer inside the area is a plain linear address: the area lies
   at one address in every process. A pointer read from it is trusted only
   when its distance from the area's start is below cb. */
#ifndef _PELLANLIBC_SHAREDPM_H_
#define _PELLANLIBC_SHAREDPM_H_

#include <stddef.h>
#include <sys/_siginfo.h>
#include <sys/_sigset.h>
#include <sys/cdefs.h>
#include <sys/ipc.h>

/* The names of the area and of its lock; successors of a lock whose owner
   died carry a generation suffix ("\SEM32\QTWLIBC-V1.3#1"). */
#define __LIBC_SPM_SHAREMEM_NAME    "\\SHAREMEM\\QTWLIBC-V1.3"
#define __LIBC_SPM_MUTEX_NAME       "\\SEM32\\QTWLIBC-V1.3"

#define __LIBC_SPM_VERSION          0x10003
#define __LIBC_SPM_SIZE_HIGH        0x200000U   /* above the 512 MB line */
#define __LIBC_SPM_SIZE_LOW         0x80000U    /* in low memory */
#define __LIBC_SPM_POOL_OFFSET      0x100U
#define __LIBC_SPM_PROCESS_SIZE     256U

/* The states of a process record; each has its list in the header. */
typedef enum __LIBC_SPMPROCSTAT {
    __LIBC_PROCSTATE_FREE = 0,
    __LIBC_PROCSTATE_EMBRYO = 1,
    __LIBC_PROCSTATE_ALIVE = 2,
    __LIBC_PROCSTATE_ZOMBIE = 3,
    __LIBC_PROCSTATE_RESERVED = 4,
    __LIBC_PROCSTATE_MAX = 5,
    __LIBC_PROCSTATE_32BIT_HACK = 0x7fffffff
} __LIBC_SPMPROCSTAT;

/* How a process ended. */
typedef enum __LIBC_EXIT_REASON {
    __LIBC_EXIT_REASON_NONE = 0,
    __LIBC_EXIT_REASON_EXIT = 1,
    __LIBC_EXIT_REASON_HARDERROR = 2,
    __LIBC_EXIT_REASON_TRAP = 3,
    __LIBC_EXIT_REASON_KILL = 4,
    __LIBC_EXIT_REASON_XCPT = 5,
    __LIBC_EXIT_REASON_SIGNAL_BASE = 32,
    __LIBC_EXIT_REASON_SIGNAL_MAX = 256,
    __LIBC_EXIT_REASON_32BIT_HACK = 0x7fffffff
} __LIBC_EXIT_REASON;

/* The header of every pool chunk: its neighbours in address order. */
typedef struct __libc_SPMPoolChunk {
    struct __libc_SPMPoolChunk *pPrev;
    struct __libc_SPMPoolChunk *pNext;
} __LIBC_SPMPOOLCHUNK, *__LIBC_PSPMPOOLCHUNK;

/* A free chunk: its neighbours in the address-sorted free list and the
   bytes that belong to it after its core. */
typedef struct __libc_SPMPoolChunkFree {
    __LIBC_SPMPOOLCHUNK core;
    struct __libc_SPMPoolChunkFree *pPrev;
    struct __libc_SPMPoolChunkFree *pNext;
    unsigned cb;
} __LIBC_SPMPOOLCHUNKFREE, *__LIBC_PSPMPOOLCHUNKFREE;

/* A process's exit notice for its parent. */
typedef struct __libc_SPMChildNotify {
    struct __libc_SPMChildNotify *pNext;
    unsigned cb;
    int pid;
    int pgrp;
    int iExitCode;
    __LIBC_EXIT_REASON enmDeathReason;
} __LIBC_SPMCHILDNOTIFY, *__LIBC_PSPMCHILDNOTIFY;

/* One process; a chunk of __LIBC_SPM_PROCESS_SIZE bytes, the rest zero. */
typedef struct __libc_SPMProcess {
    struct __libc_SPMProcess *pNext;
    struct __libc_SPMProcess *pPrev;
    unsigned uVersion;
    unsigned cReferences;
    volatile __LIBC_SPMPROCSTAT enmState;
    volatile int pid;
    int pidParent;
    unsigned uid, euid, svuid;
    unsigned gid, egid, svgid;
    unsigned agidGroups[16];
    unsigned uTimestamp;
    unsigned cSPMOpens;
    volatile unsigned fExeInited;
    unsigned uMiscReserved;
    void *pvModuleHead;
    void **ppvModuleTail;
    void *pvForkHandle;
    struct __libc_SPMSignal *pSigHead;
    unsigned cSigsSent;
    int sid;
    int pgrp;
    unsigned uSigReserved1;
    unsigned uSigReserved2;
    __LIBC_PSPMCHILDNOTIFY pTerm;
    __LIBC_PSPMCHILDNOTIFY pChildNotifyHead;
    __LIBC_PSPMCHILDNOTIFY *ppChildNotifyTail;
    unsigned short *pacTcpipRefs;
    int iNice;
    unsigned auReserved[9];
    unsigned cPoolPointers;
    void *volatile pInherit;
    void *volatile pInheritLocked;
} __LIBC_SPMPROCESS, *__LIBC_PSPMPROCESS;

/* One signal queued for a process, or kept in the header's free pool. */
typedef struct __libc_SPMSignal {
    unsigned cb;
    struct __libc_SPMSignal *pNext;
    int pidSender;
    siginfo_t Info;
} __LIBC_SPMSIGNAL, *__LIBC_PSPMSIGNAL;

/* The system-wide socket reference table. */
typedef struct __libc_SPMTcpIp {
    unsigned cb;
    unsigned cSockets;
    volatile unsigned short acRefs[32768];
} __LIBC_SPMTCPIP, *__LIBC_PSPMTCPIP;

typedef struct __libc_SPMLoadAvg {
    unsigned u32Samples[3];
    unsigned uTimestamp;
} __LIBC_SPMLOADAVG, *__LIBC_PSPMLOADAVG;

/* The creation time as OS/2's DATETIME lays it out. */
typedef struct __libc_SPMDateTime {
    unsigned char hours, minutes, seconds, hundredths, day, month;
    unsigned short year;
    short timezone;
    unsigned char weekday;
    unsigned char abPadding[5];
} __LIBC_SPMDATETIME;

/* The area's header. */
typedef struct __libc_SPMHeader {
    unsigned uVersion;
    unsigned cb;
    unsigned cbFree;
    __LIBC_PSPMPOOLCHUNK pPoolHead;
    __LIBC_PSPMPOOLCHUNK pPoolTail;
    __LIBC_PSPMPOOLCHUNKFREE pPoolFreeHead;
    __LIBC_PSPMPOOLCHUNKFREE pPoolFreeTail;
    unsigned cbProcess;
    __LIBC_PSPMPROCESS apHeads[__LIBC_PROCSTATE_MAX];
    __LIBC_PSPMCHILDNOTIFY pChildNotifyFreeHead;
    __LIBC_PSPMTCPIP pTcpip;
    int pidCreate;
    union {
        __LIBC_SPMDATETIME dtCreate;
        char ach[16];
    };
    __LIBC_SPMLOADAVG LoadAvg;
    __LIBC_PSPMSIGNAL pSigFreeHead;
    unsigned cSigFree;
    unsigned cSigActive;
    unsigned cSigMaxActive;
    unsigned long hevNotify;
    void *pSysVSem;
    void *pSysVShm;
    void *pSysVMsg;
} __LIBC_SPMHEADER, *__LIBC_PSPMHEADER;

/* The exception registration record a lock holder keeps in its own frame
   while it holds the lock. */
typedef struct __libc_SPMXcptRegRec {
    union {
        struct {
            void *prev_structure;
            void *ExceptionHandler;
        } Core;
        void *apv[2];
    };
    unsigned uFutureStuff0;
    unsigned uFutureStuff1;
} __LIBC_SPMXCPTREGREC, *__LIBC_PSPMXCPTREGREC;

#ifdef __cplusplus
static_assert(sizeof(__LIBC_SPMPOOLCHUNK) == 8);
static_assert(offsetof(__LIBC_SPMPOOLCHUNKFREE, pPrev) == 8);
static_assert(offsetof(__LIBC_SPMPOOLCHUNKFREE, pNext) == 12);
static_assert(offsetof(__LIBC_SPMPOOLCHUNKFREE, cb) == 16);
static_assert(sizeof(__LIBC_SPMPOOLCHUNKFREE) == 20);
static_assert(sizeof(__LIBC_SPMCHILDNOTIFY) == 24);
static_assert(offsetof(__LIBC_SPMCHILDNOTIFY, enmDeathReason) == 20);
static_assert(offsetof(__LIBC_SPMPROCESS, uVersion) == 8);
static_assert(offsetof(__LIBC_SPMPROCESS, enmState) == 16);
static_assert(offsetof(__LIBC_SPMPROCESS, pid) == 20);
static_assert(offsetof(__LIBC_SPMPROCESS, uid) == 28);
static_assert(offsetof(__LIBC_SPMPROCESS, svgid) == 48);
static_assert(offsetof(__LIBC_SPMPROCESS, agidGroups) == 52);
static_assert(offsetof(__LIBC_SPMPROCESS, uTimestamp) == 116);
static_assert(offsetof(__LIBC_SPMPROCESS, cSPMOpens) == 120);
static_assert(offsetof(__LIBC_SPMPROCESS, fExeInited) == 124);
static_assert(offsetof(__LIBC_SPMPROCESS, pvModuleHead) == 132);
static_assert(offsetof(__LIBC_SPMPROCESS, pvForkHandle) == 140);
static_assert(offsetof(__LIBC_SPMPROCESS, pSigHead) == 144);
static_assert(offsetof(__LIBC_SPMPROCESS, sid) == 152);
static_assert(offsetof(__LIBC_SPMPROCESS, pgrp) == 156);
static_assert(offsetof(__LIBC_SPMPROCESS, pTerm) == 168);
static_assert(offsetof(__LIBC_SPMPROCESS, ppChildNotifyTail) == 176);
static_assert(offsetof(__LIBC_SPMPROCESS, pacTcpipRefs) == 180);
static_assert(offsetof(__LIBC_SPMPROCESS, iNice) == 184);
static_assert(offsetof(__LIBC_SPMPROCESS, auReserved) == 188);
static_assert(offsetof(__LIBC_SPMPROCESS, cPoolPointers) == 224);
static_assert(offsetof(__LIBC_SPMPROCESS, pInherit) == 228);
static_assert(offsetof(__LIBC_SPMPROCESS, pInheritLocked) == 232);
static_assert(sizeof(__LIBC_SPMPROCESS) == 236);
static_assert(sizeof(siginfo_t) == 80);
static_assert(sizeof(__LIBC_SPMSIGNAL) == 92);
static_assert(sizeof(struct ipc_perm) == 28);
static_assert(sizeof(__LIBC_SPMTCPIP) == 65544);
static_assert(sizeof(__LIBC_SPMLOADAVG) == 16);
static_assert(sizeof(__LIBC_SPMDATETIME) == 16);
static_assert(offsetof(__LIBC_SPMHEADER, cbProcess) == 28);
static_assert(offsetof(__LIBC_SPMHEADER, apHeads) == 32);
static_assert(offsetof(__LIBC_SPMHEADER, pChildNotifyFreeHead) == 52);
static_assert(offsetof(__LIBC_SPMHEADER, pTcpip) == 56);
static_assert(offsetof(__LIBC_SPMHEADER, pidCreate) == 60);
static_assert(offsetof(__LIBC_SPMHEADER, dtCreate) == 64);
static_assert(offsetof(__LIBC_SPMHEADER, LoadAvg) == 80);
static_assert(offsetof(__LIBC_SPMHEADER, pSigFreeHead) == 96);
static_assert(offsetof(__LIBC_SPMHEADER, cSigMaxActive) == 108);
static_assert(offsetof(__LIBC_SPMHEADER, hevNotify) == 112);
static_assert(offsetof(__LIBC_SPMHEADER, pSysVMsg) == 124);
static_assert(sizeof(__LIBC_SPMHEADER) == 128);
static_assert(sizeof(__LIBC_SPMXCPTREGREC) == 16);
#endif

/* The ids of the caller's record that __libc_spmGetId reads. */
typedef enum __LIBC_SPMID {
    __LIBC_SPMID_PID = 0,
    __LIBC_SPMID_PPID,
    __LIBC_SPMID_SID,
    __LIBC_SPMID_PGRP,
    __LIBC_SPMID_UID,
    __LIBC_SPMID_EUID,
    __LIBC_SPMID_SVUID,
    __LIBC_SPMID_GID,
    __LIBC_SPMID_EGID,
    __LIBC_SPMID_SVGID
} __LIBC_SPMID;

__BEGIN_DECLS

/* The lock: 0 with the lock held (and, when ppHdr is not NULL, the
   header's address in *ppHdr), else a negated errno: -EBUSY for a nested
   request, -EINVAL after the process's exit clean-up or for an area
   found inconsistent after a holder died. */
__LIBC_EXPORT int __libc_spmLock(__LIBC_PSPMXCPTREGREC pRegRec, __LIBC_PSPMHEADER *ppHdr);
/* 0, or 1 when the mutex could not be released. */
__LIBC_EXPORT int __libc_spmUnlock(__LIBC_PSPMXCPTREGREC pRegRec);

/* Pool blocks for a caller that holds the lock: NULL when none is left
   (after the reclamation of records of dead processes); the free gives 0,
   or -1 with errno EINVAL for a pointer that is no block of the pool. */
__LIBC_EXPORT void *__libc_spmAllocLocked(size_t cbSize);
__LIBC_EXPORT int __libc_spmFreeLocked(void *pv);
/* The same, taking and releasing the lock (errno when it cannot be had). */
__LIBC_EXPORT void *__libc_spmAlloc(size_t cbSize);
__LIBC_EXPORT int __libc_spmFree(void *pv);

/* The consistency check of the whole area under the lock: the number of
   inconsistencies found (logged with fVerbose, a breakpoint for each with
   fBreakpoint), or -1 with errno when the lock cannot be had. */
__LIBC_EXPORT int __libc_SpmCheck(int fBreakpoint, int fVerbose);

/* Process records. The caller's own (registering the process on first
   use; no reference taken), a child's embryo (one reference, the
   parent's), the wait for a started child (1 alive and done with its
   inheritance block, or ended; 0 when the wait gave up), dropping a
   reference, and lookups that take one. */
__LIBC_EXPORT __LIBC_PSPMPROCESS __libc_spmSelf(void);
__LIBC_EXPORT __LIBC_PSPMPROCESS __libc_spmCreateEmbryo(int pidParent);
__LIBC_EXPORT int __libc_spmWaitForChildToBecomeAlive(__LIBC_PSPMPROCESS pEmbryo);
__LIBC_EXPORT int __libc_spmRelease(__LIBC_PSPMPROCESS pProcess);
__LIBC_EXPORT __LIBC_PSPMPROCESS __libc_spmQueryProcess(int pid);
__LIBC_EXPORT __LIBC_PSPMPROCESS __libc_spmQueryProcessInState(int pid, __LIBC_SPMPROCSTAT enmState);
/* How the process ends: the first reason recorded wins. */
__LIBC_EXPORT void __libc_spmTerm(__LIBC_EXIT_REASON enmDeathReason, int iExitCode);
/* A child's exit notice: 0, or -ESRCH when there is none. */
__LIBC_EXPORT int __libc_spmQueryChildNotification(int pid, __LIBC_PSPMCHILDNOTIFY pNotify);
/* Marks the process as taking signals; the previous mark. */
__LIBC_EXPORT int __libc_spmExeInited(void);

/* Ids and credentials of the caller's record; the predicates give 0 for
   yes and -1 for no. */
__LIBC_EXPORT int __libc_spmGetId(__LIBC_SPMID enmId);
__LIBC_EXPORT int __libc_spmSetUid(unsigned uid);
__LIBC_EXPORT int __libc_spmSetGid(unsigned gid);
__LIBC_EXPORT int __libc_spmSetUidAll(unsigned ruid, unsigned euid, unsigned svuid);
__LIBC_EXPORT int __libc_spmSetGidAll(unsigned rgid, unsigned egid, unsigned svgid);
__LIBC_EXPORT int __libc_spmIsSuperUser(void);
__LIBC_EXPORT int __libc_spmCanSee(__LIBC_PSPMPROCESS pProcess);
__LIBC_EXPORT int __libc_spmCanModify(__LIBC_PSPMPROCESS pProcess);
__LIBC_EXPORT int __libc_spmIsGroupMember(unsigned gid);
__LIBC_EXPORT int __libc_spmCanIPC(struct ipc_perm *pPerm, unsigned Mode);

/* Process groups and users: the callbacks run under the lock, with a
   reference held on the record. */
typedef int (*__LIBC_PFNSPMENUM)(__LIBC_PSPMPROCESS pProcess, void *pvUser);
__LIBC_EXPORT int __libc_spmValidPGrp(int pgrp, int fOnlyChildren);
__LIBC_EXPORT int __libc_spmEnumProcessesByPGrp(int pgrp, __LIBC_PFNSPMENUM pfnCallback, void *pvUser);
__LIBC_EXPORT int __libc_spmEnumProcessesByUser(unsigned uid, __LIBC_PFNSPMENUM pfnCallback, void *pvUser);

/* The inheritance block a spawning parent leaves in the child's record, in
   the shared pool: this header and, each 4-aligned in this order, the
   descriptor bundles, the file-system records, the signal record and the
   bundles' string area. */
typedef struct __libc_SPMInherit {
    unsigned cb;                        /* 24 */
    void *pFHBundles;
    void *pFS;                          /* __LIBC_SPMINHFS or NULL */
    void *pSig;                         /* __LIBC_SPMINHSIG or NULL */
    const char *pszStrings;
    void *pFS2;                         /* __LIBC_SPMINHFS2 or NULL */
} __LIBC_SPMINHERIT, *__LIBC_PSPMINHERIT;

/* The inheritance block the parent left (locked until the release). Its
   size is that of its block of the pool (0 while none is locked): any
   process may have written the block, so its readers stay inside it. */
__LIBC_EXPORT void *__libc_spmInheritRequest(void);
__LIBC_EXPORT size_t __libc_spmInheritSize(void);
__LIBC_EXPORT int __libc_spmInheritRelease(void);
__LIBC_EXPORT void __libc_spmInheritFree(void);

/* Signals queued for other processes of the library. */
typedef int (*__LIBC_PFNSPMSIGNALED)(int iSignalNo, __LIBC_PSPMPROCESS pProcess, void *pvUser);
__LIBC_EXPORT int __libc_spmSigQueue(int iSignalNo, siginfo_t *pSigInfo, int pid, int fQueued);
__LIBC_EXPORT int __libc_spmSigQueuePGrp(int iSignalNo, siginfo_t *pSigInfo, int pgrp, int fQueued,
                                         __LIBC_PFNSPMSIGNALED pfnCallback, void *pvUser);
__LIBC_EXPORT int __libc_spmSigPending(__sigset_t *pSigSet);
/* May the process signal this one: 1 or 0. A process that does not use
   the library counts as the super-user. */
__LIBC_EXPORT int __libc_spmCanSignalSelf(int pidSender, int iSignalNo);
__LIBC_EXPORT int __libc_spmSigDequeue(int iSignalNo, siginfo_t *paSignals, unsigned cSignals, size_t cbSignal);

/* Socket reference counts, system-wide in the low 16 bits of the result
   and of the process in the high 16 bits. */
__LIBC_EXPORT int __libc_spmSocketNew(int iSocket);
__LIBC_EXPORT int __libc_spmSocketRef(int iSocket);
__LIBC_EXPORT int __libc_spmSocketDeref(int iSocket);

/* The load average record. */
__LIBC_EXPORT int __libc_spmGetLoadAvg(__LIBC_PSPMLOADAVG pLoadAvg, unsigned *puTimestamp);
__LIBC_EXPORT int __libc_spmSetLoadAvg(const __LIBC_SPMLOADAVG *pLoadAvg);

/* A routine the manager's exit-list routine calls (four at most). */
__LIBC_EXPORT int __libc_spmRegTerm(void (*pfnTerm)(void));

__END_DECLS

#endif
