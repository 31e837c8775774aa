// The child wait machinery. OS/2 lets a process wait for its children only
// in DosWaitChild, which blocks and knows no Unix status: one wait thread
// per process, started with the first child, collects every child as it
// ends, turns its end into a SIGCHLD code and status (the exit notice the
// child left in the shared process manager tells more than the
// termination code), queues it and wakes the waiters.
//
// gmtxWait (owned in must-complete) guards the queue, the free list, the
// list of live children, the reserve's index and the count of waiters.
#include <errno.h>
#include <os2/errors.h>
#include <os2/infoseg.h>
#include <os2/process.h>
#include <os2/semaphore.h>
#include <os2/thread.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <sys/fmutex.h>
#include <PellanLIBC/back_thread.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fib.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/process_wait.h>
#include <PellanLIBC/sharedpm.h>
#include <PellanLIBC/signals.h>
#include <PellanLIBC/thread.h>

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_PROCESS;
constexpr unsigned kPreAlloced = 128;
constexpr unsigned kThreadStack = 0x20000;
constexpr ULONG kBirthWaitMs = 5000;
constexpr ULONG kWaitMs = 30000;
constexpr unsigned kOptionsKnown = 0x1F;
constexpr unsigned kEvents = WSTOPPED | WCONTINUED | WEXITED;
constexpr long long kIdMax = 0x7FFFFFFE;
constexpr unsigned kUsageSize = 72;
// si_flags of the SIGCHLD the wait thread raises, and of a waiter's result.
constexpr unsigned kRaiseSigFlags = 7;
constexpr unsigned kWaitSigFlags = 4;
constexpr unsigned kRaiseFlags = 10;
// pib_flstatus bits that say the process is ending.
constexpr ULONG kExitConditions = 0x47;

#define WAIT_LOG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, __func__, __VA_ARGS__)
#define WAIT_ASSERTM(expr, ...) __LIBC_ASSERTM(kGroup, expr, __VA_ARGS__)

// One recorded child end.
struct WAITINFO {
    WAITINFO *pNext;
    WAITINFO *pPrev;
    int pid;
    int pgrp;
    int uCode;
    int uStatus;
    unsigned uTimestamp;
    unsigned uid;
};

// One live child.
struct WAITCHILD {
    WAITCHILD *pNext;
    int pid;
};

_fmutex gmtxWait;
HEV ghevWait;
HEV ghevBirth;
WAITINFO *gpWaitHead;
WAITINFO *gpWaitTail;
WAITINFO *gpWaitFree;
unsigned gcWaitFree;
WAITINFO gaWaitPreAlloced[kPreAlloced];
unsigned giWaitPreAlloced;
WAITCHILD *gpChildrenHead;
WAITCHILD *gpChildrenFree;
unsigned gcChildren;
unsigned gcBirths;
unsigned gcDeaths;
// Children collected before their start was told (a fork child can end
// before fork returns in the parent): the start that follows must not
// list a child that is gone. Entries older than kEarlyEndMs are stale.
struct EarlyEnd {
    int pid;
    unsigned uTimestamp;
};
constexpr unsigned kEarlyEnds = 32;
constexpr unsigned kEarlyEndMs = 10000;
EarlyEnd gaEarlyEnds[kEarlyEnds];
unsigned giEarlyEnd;
// Threads inside __libc_Back_processWait between their scan and their
// next look at the queue: only the last of them resets ghevWait.
unsigned gcWaiters;
int gfNoWaitStatus;
TID gtidThread;
int gfTerminate;
int pfnInited;

// The mutex is held only briefly: a signal or process flag that ends the
// wait for it early is no reason to fail, waitpid's own wait is where
// signals interrupt it.
unsigned lockWait()
{
    return _fmutex_request(&gmtxWait, _FMR_IGNINT);
}

void unlockWait()
{
    _fmutex_release(&gmtxWait);
}

bool processExiting()
{
    return (__libc_GpFIBPIB->pib_flstatus & kExitConditions) != 0;
}

// The rest of an entry from the free list or the reserve; nullptr when
// both are used up. Under the mutex.
WAITINFO *takeSpareEntry()
{
    if (WAITINFO *p = gpWaitFree) {
        gpWaitFree = p->pNext;
        gcWaitFree--;
        return p;
    }
    if (giWaitPreAlloced < kPreAlloced)
        return &gaWaitPreAlloced[giWaitPreAlloced++];
    return nullptr;
}

// Appends a filled entry at the tail. Under the mutex.
void appendEntry(WAITINFO *p)
{
    p->pNext = nullptr;
    p->pPrev = gpWaitTail;
    if (gpWaitTail)
        gpWaitTail->pNext = p;
    else
        gpWaitHead = p;
    gpWaitTail = p;
}

// Appends a filled entry at the tail and wakes the waiters. Under the
// mutex; the post's result.
APIRET queueEntry(WAITINFO *p)
{
    appendEntry(p);
    return DosPostEventSem(ghevWait);
}

void unlinkEntry(WAITINFO *p)
{
    if (p->pPrev)
        p->pPrev->pNext = p->pNext;
    else
        gpWaitHead = p->pNext;
    if (p->pNext)
        p->pNext->pPrev = p->pPrev;
    else
        gpWaitTail = p->pPrev;
}

void freeEntry(WAITINFO *p)
{
    p->pNext = gpWaitFree;
    gpWaitFree = p;
    gcWaitFree++;
}

// A heap entry, allocated inside a must-complete section: the kill of
// the process's end then never lands while this thread owns the heap.
WAITINFO *allocEntry()
{
    ULONG ulNesting;
    DosEnterMustComplete(&ulNesting);
    auto *p = static_cast<WAITINFO *>(_hmalloc(sizeof(WAITINFO)));
    DosExitMustComplete(&ulNesting);
    return p;
}

// The SIGCHLD code and status of the termination code and result.
void mapTermination(const RESULTCODES &res, int *puCode, int *puStatus)
{
    switch (res.codeTerminate) {
    case TC_EXIT:
        *puCode = CLD_EXITED;
        *puStatus = int(res.codeResult);
        break;
    case TC_HARDERROR:
        *puCode = CLD_KILLED;
        *puStatus = 10;
        break;
    case TC_TRAP:
    case TC_EXCEPTION:
        *puCode = CLD_DUMPED;
        *puStatus = 11;
        break;
    case TC_KILLPROCESS:
        *puCode = CLD_KILLED;
        *puStatus = 9;
        break;
    default:
        *puCode = CLD_KILLED;
        *puStatus = 11;
        break;
    }
}

// The exit notice's reason overrides the mapping. Of a normal end the
// code the process ended with is the system's result: a notice made by
// the exit list of a plain DosExit knows no code, and one made by _exit
// holds the status before it was cut to 0-255.
void mapNotice(const __LIBC_SPMCHILDNOTIFY &notice, const RESULTCODES &res, int *puCode, int *puStatus)
{
    unsigned uReason = unsigned(notice.enmDeathReason);
    switch (uReason) {
    case __LIBC_EXIT_REASON_EXIT:
        *puCode = CLD_EXITED;
        *puStatus = res.codeTerminate == TC_EXIT ? int(res.codeResult) : notice.iExitCode;
        return;
    case __LIBC_EXIT_REASON_HARDERROR:
        *puCode = CLD_KILLED;
        *puStatus = 10;
        return;
    case __LIBC_EXIT_REASON_TRAP:
    case __LIBC_EXIT_REASON_XCPT:
        *puCode = CLD_DUMPED;
        *puStatus = 11;
        return;
    case __LIBC_EXIT_REASON_KILL:
        *puCode = CLD_KILLED;
        *puStatus = 9;
        return;
    default:
        if (uReason >= __LIBC_EXIT_REASON_SIGNAL_BASE && uReason <= __LIBC_EXIT_REASON_SIGNAL_MAX) {
            *puCode = CLD_KILLED;
            *puStatus = int(uReason - __LIBC_EXIT_REASON_SIGNAL_BASE);
            return;
        }
        WAIT_LOG("Unknown death reason %d\n", notice.enmDeathReason);
        return;
    }
}

// Whether the start of pid comes after its end was collected; that end
// is then forgotten. Under the mutex.
bool endedEarly(int pid)
{
    unsigned uNow = os2MsCount();
    for (EarlyEnd &e : gaEarlyEnds) {
        if (e.pid == pid && uNow - e.uTimestamp < kEarlyEndMs) {
            e.pid = 0;
            return true;
        }
    }
    return false;
}

// Moves the child's first entry from the live list to its free list; a
// pid that is not listed (yet) is remembered as an early end.
void forgetChild(int pid)
{
    for (WAITCHILD **pp = &gpChildrenHead; *pp; pp = &(*pp)->pNext) {
        WAITCHILD *p = *pp;
        if (p->pid != pid)
            continue;
        *pp = p->pNext;
        p->pNext = gpChildrenFree;
        gpChildrenFree = p;
        unsigned c = __atomic_load_n(&gcChildren, __ATOMIC_RELAXED);
        while (c && !__atomic_compare_exchange_n(&gcChildren, &c, c - 1, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED)) {
        }
        return;
    }
    gaEarlyEnds[giEarlyEnd++ % kEarlyEnds] = {pid, os2MsCount()};
}

bool isChild(int pid)
{
    for (WAITCHILD *p = gpChildrenHead; p; p = p->pNext)
        if (p->pid == pid)
            return true;
    return false;
}

// Records one collected child: queue, counters, wake-up, SIGCHLD. false
// when the wait event is gone (the thread's last round).
bool recordEnd(PID pid, const RESULTCODES &res)
{
    WAIT_LOG("OS/2: Child %#lx (%ld) for reason %ld and with code %ld (%#lx).\n", pid, pid, res.codeTerminate,
             res.codeResult, res.codeResult);
    WAITINFO info = {};
    info.pid = int(pid);
    info.uTimestamp = os2MsCount();
    info.uid = unsigned(__libc_spmGetId(__LIBC_SPMID_UID));
    info.pgrp = __libc_spmGetId(__LIBC_SPMID_PGRP);
    mapTermination(res, &info.uCode, &info.uStatus);
    __LIBC_SPMCHILDNOTIFY notice = {};
    if (!__libc_spmQueryChildNotification(int(pid), &notice)) {
        WAIT_LOG("SPM Child %#lx (%ld) for reason %d and with code %d (%#x).\n", pid, pid, notice.enmDeathReason,
                 notice.iExitCode, notice.iExitCode);
        info.pgrp = notice.pgrp;
        mapNotice(notice, res, &info.uCode, &info.uStatus);
    }

    bool fLocked = true;
    if (unsigned rc = lockWait()) {
        WAIT_ASSERTM(!rc, "_fmutex_request -> %d\n", rc);
        fLocked = false;
    }
    if (!gfNoWaitStatus) {
        WAITINFO *p = nullptr;
        if (gcWaitFree < kPreAlloced) {
            if (fLocked)
                unlockWait();
            p = allocEntry();
            if (fLocked && lockWait()) {
                free(p);
                p = nullptr;
                fLocked = false;
            } else if (!p) {
                p = takeSpareEntry();
            }
        } else {
            p = takeSpareEntry();
        }
        if (p) {
            *p = info;
            appendEntry(p);
        }
    }
    __atomic_add_fetch(&gcDeaths, 1, __ATOMIC_SEQ_CST);
    forgetChild(int(pid));
    if (fLocked)
        unlockWait();
    // One wake-up, after the mutex is free, so that the waiter it wakes
    // does not block on the mutex at once. A waiter that has looked at the
    // queue before the entry came sleeps until this post; one that resets
    // the event in between rescans after its reset and finds the entry.
    bool fGoOn = DosPostEventSem(ghevWait) != ERROR_INVALID_HANDLE;

    siginfo_t si = {};
    si.si_signo = __LIBC_SIGCHLD;
    si.si_code = info.uCode;
    si.si_status = info.uStatus;
    si.si_pid = info.pid;
    si.si_pgrp = info.pgrp;
    si.si_timestamp = info.uTimestamp;
    si.si_uid = info.uid;
    si.si_flags = kRaiseSigFlags;
    int rc = __libc_back_signalSemRequest();
    if (!rc) {
        rc = __libc_back_signalRaiseInternal(__libc_threadCurrent(), __LIBC_SIGCHLD, &si, nullptr, kRaiseFlags);
        __libc_back_signalSemRelease();
    }
    WAIT_ASSERTM(!rc, "failed raising SIGCHLD. rc=%d\n", rc);
    return fGoOn;
}

void waitThread(void *)
{
    DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 1, 0);
    while (!__atomic_load_n(&gfTerminate, __ATOMIC_ACQUIRE)) {
        bool fLast = processExiting();
        if (fLast)
            WAIT_LOG("Terminating thread, exit conditions detected. pib_flstatus=%#lx\n",
                     __libc_GpFIBPIB->pib_flstatus);
        RESULTCODES res = {};
        PID pid = 0;
        APIRET rc = DosWaitChild(DCWA_PROCESS, fLast ? DCWW_NOWAIT : DCWW_WAIT, &res, &pid, 0);
        if (rc == NO_ERROR) {
            if (!recordEnd(pid, res))
                break;
        } else if (rc == ERROR_WAIT_NO_CHILDREN && !fLast) {
            if (HEV hev = ghevBirth) {
                DosWaitEventSem(hev, kBirthWaitMs);
                ULONG cPosts;
                DosResetEventSem(hev, &cPosts);
            }
        } else if (!fLast) {
            WAIT_ASSERTM(rc == ERROR_WAIT_NO_CHILDREN, "waitChild -> rc=%d expected ERROR_WAIT_NO_CHILDREN!\n", rc);
        }
        if (fLast)
            break;
    }
    __atomic_store_n(&gtidThread, 0, __ATOMIC_RELEASE);
    if (HEV hev = __atomic_exchange_n(&ghevWait, 0, __ATOMIC_ACQ_REL))
        DosPostEventSem(hev);
}

void waitInit()
{
    if (pfnInited)
        return;
    _fmutex_create2(&gmtxWait, _FMC_MUST_COMPLETE, "b_processWait.c: gmtxWait");
    if (DosCreateEventSemEx(nullptr, &ghevWait, 0, TRUE) != NO_ERROR ||
        DosCreateEventSemEx(nullptr, &ghevBirth, 0, FALSE) != NO_ERROR)
        abort();
    pfnInited = 1;
}

// The child has no children and no recorded ends.
int processWaitForkChildHook(__LIBC_PFORKHANDLE, __LIBC_FORKOP enmOperation)
{
    if (enmOperation != __LIBC_FORK_OP_FORK_CHILD)
        return 0;
    while (WAITINFO *p = gpWaitHead) {
        gpWaitHead = p->pNext;
        freeEntry(p);
    }
    gpWaitTail = nullptr;
    while (WAITCHILD *p = gpChildrenHead) {
        gpChildrenHead = p->pNext;
        p->pNext = gpChildrenFree;
        gpChildrenFree = p;
    }
    gcChildren = gcBirths = gcDeaths = 0;
    gcWaiters = 0;
    memset(gaEarlyEnds, 0, sizeof(gaEarlyEnds));
    gtidThread = 0;
    gfTerminate = 0;
    return 0;
}

bool selected(const WAITINFO *p, unsigned fOptions)
{
    switch (p->uCode) {
    case CLD_EXITED:
    case CLD_KILLED:
    case CLD_DUMPED:
        return fOptions & WEXITED;
    case CLD_STOPPED:
        return fOptions & WSTOPPED;
    case CLD_CONTINUED:
        return fOptions & WCONTINUED;
    default:
        return false;
    }
}

bool matches(const WAITINFO *p, idtype_t enmIdType, int id)
{
    switch (enmIdType) {
    case P_ALL:
        return true;
    case P_PID:
        return p->pid == id;
    default:
        return p->pgrp == id;
    }
}

// Whether a status the caller waits for can still come. Under the mutex.
bool canStillCome(idtype_t enmIdType, int id)
{
    switch (enmIdType) {
    case P_ALL:
        return __atomic_load_n(&gcChildren, __ATOMIC_RELAXED) || gpChildrenHead;
    case P_PID:
        return isChild(id);
    default:
        if (!__libc_spmValidPGrp(id, 1))
            return true;
        // A child that has ended but is not queued yet is no longer alive
        // in the manager: its record tells its group while it is there,
        // and one whose record is gone is queued in a moment, after which
        // the question is asked again.
        for (WAITCHILD *p = gpChildrenHead; p; p = p->pNext) {
            __LIBC_PSPMPROCESS pProcess = __libc_spmQueryProcess(p->pid);
            if (!pProcess)
                return true;
            bool fInGroup = pProcess->pgrp == id;
            __libc_spmRelease(pProcess);
            if (fInGroup)
                return true;
        }
        return false;
    }
}

int validate(idtype_t enmIdType, long long Id, siginfo_t *pSigInfo, unsigned fOptions)
{
    if (!(fOptions & kEvents)) {
        WAIT_LOG("ret -EINVAL - No event was selected! fOptions=%#x\n", fOptions);
        return -EINVAL;
    }
    if (fOptions & ~kOptionsKnown) {
        WAIT_LOG("ret -EINVAL - Unknown options %#x. (fOptions=%#x)\n", fOptions & ~kOptionsKnown, fOptions);
        return -EINVAL;
    }
    if (!pSigInfo) {
        WAIT_LOG("ret -EINVAL - pSigInfo is NULL.\n");
        return -EINVAL;
    }
    switch (enmIdType) {
    case P_ALL:
        return 0;
    case P_PID:
        if (Id < 1 || Id > kIdMax) {
            WAIT_LOG("ret -EINVAL - Invalid P_PID Id %lld\n", Id);
            return -EINVAL;
        }
        return 0;
    case P_PGID:
        if (Id < 0 || Id > kIdMax) {
            WAIT_LOG("ret -EINVAL - Invalid P_PGID Id %lld\n", Id);
            return -EINVAL;
        }
        return 0;
    default:
        WAIT_LOG("ret -EINVAL - Invalid id type %d\n", enmIdType);
        return -EINVAL;
    }
}

}  // namespace

__LIBC_CRTINIT1(0600, waitInit);
__LIBC_CRTEXIT1(0200, __libc_back_processWaitNotifyTerm);
__LIBC_FORK_CHILD1(processWaitForkChildHook, 0xF0010000U);

extern "C" {

void __libc_back_processWaitNotifyExec(int pid)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pid=%#x (%d)\n", pid, pid);
    WAITCHILD *pChild = nullptr;
    if (!lockWait()) {
        pChild = gpChildrenFree;
        if (pChild)
            gpChildrenFree = pChild->pNext;
        unlockWait();
    }
    if (!pChild)
        pChild = static_cast<WAITCHILD *>(_hmalloc(sizeof(WAITCHILD)));
    if (unsigned rc = lockWait()) {
        WAIT_ASSERTM(!rc, "_fmutex_request -> %d\n", rc);
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret void (mutex rc=%u)\n", rc);
        return;
    }
    if (endedEarly(pid)) {
        WAIT_LOG("pid %#x was collected before its start was told\n", pid);
        __atomic_add_fetch(&gcBirths, 1, __ATOMIC_SEQ_CST);
        if (pChild) {
            pChild->pNext = gpChildrenFree;
            gpChildrenFree = pChild;
        }
    } else if (pChild) {
        pChild->pid = pid;
        pChild->pNext = gpChildrenHead;
        gpChildrenHead = pChild;
        __atomic_add_fetch(&gcChildren, 1, __ATOMIC_SEQ_CST);
        __atomic_add_fetch(&gcBirths, 1, __ATOMIC_SEQ_CST);
    }
    APIRET arc = DosPostEventSem(ghevBirth);
    if (arc && arc != ERROR_ALREADY_POSTED) {
        WAIT_LOG("DosPostEventSem(%#lx (birth)) -> %d\n", ghevBirth, arc);
        WAIT_ASSERTM(!arc || arc == ERROR_ALREADY_POSTED, "");
    }
    if (!__atomic_load_n(&gtidThread, __ATOMIC_ACQUIRE)) {
        __atomic_store_n(&gfTerminate, 0, __ATOMIC_RELEASE);
        int tid = __libc_back_threadCreate(waitThread, kThreadStack, nullptr, 1);
        if (tid < 0) {
            WAIT_LOG("Failed to create waitThread! rc=%d\n", tid);
            unlockWait();
            abort();
        }
        __atomic_store_n(&gtidThread, TID(tid), __ATOMIC_RELEASE);
        WAIT_LOG("Created waitThread! tid=%#x (%d)\n", tid, tid);
    }
    unlockWait();
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret void\n");
}

int __libc_back_processWaitNotifyAlreadyStarted(void)
{
    return __atomic_load_n(&gtidThread, __ATOMIC_ACQUIRE) != 0;
}

int __libc_back_processWaitNotifyNoWait(int fNoWaitStatus)
{
    return __atomic_exchange_n(&gfNoWaitStatus, fNoWaitStatus, __ATOMIC_SEQ_CST);
}

void __libc_back_processWaitNotifyChild(siginfo_t *pSigInfo)
{
    WAIT_LOG("pSigInfo=%p{si_code=%d si_status=%d si_pid=%#x si_pgrp=%#x}\n", pSigInfo, pSigInfo->si_code,
             pSigInfo->si_status, pSigInfo->si_pid, pSigInfo->si_pgrp);
    if (unsigned rc = lockWait()) {
        WAIT_LOG("Failed to register child %d %#x %#x because of semaphore rc=%d.\n", pSigInfo->si_pid,
                 pSigInfo->si_code, pSigInfo->si_status, rc);
        return;
    }
    WAITINFO *p = takeSpareEntry();
    if (!p) {
        WAIT_LOG("Failed to register child %d %#x %#x because of wait node shortage!\n", pSigInfo->si_pid,
                 pSigInfo->si_code, pSigInfo->si_status);
        unlockWait();
        return;
    }
    p->pid = pSigInfo->si_pid;
    p->pgrp = pSigInfo->si_pgrp;
    p->uCode = pSigInfo->si_code;
    p->uStatus = pSigInfo->si_status;
    p->uTimestamp = pSigInfo->si_timestamp;
    p->uid = pSigInfo->si_uid;
    queueEntry(p);
    unlockWait();
}

void __libc_back_processWaitNotifyTerm(void)
{
    __atomic_exchange_n(&gfTerminate, 1, __ATOMIC_SEQ_CST);
    if (TID tid = __atomic_exchange_n(&gtidThread, 0, __ATOMIC_ACQ_REL))
        DosKillThread(tid);
    HEV *aphev[] = {&ghevBirth, &ghevWait};
    for (HEV *phev : aphev) {
        if (HEV hev = __atomic_exchange_n(phev, 0, __ATOMIC_ACQ_REL)) {
            DosPostEventSem(hev);
            DosCloseEventSemEx(hev);
        }
    }
}

int __libc_Back_processWait(idtype_t enmIdType, long long Id, siginfo_t *pSigInfo, unsigned fOptions,
                            struct rusage *pUsage)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "enmIdType=%d Id=%lld pSigInfo=%p fOptions=%#x\n",
                                   enmIdType, Id, pSigInfo, fOptions);
    if (int rc = validate(enmIdType, Id, pSigInfo, fOptions)) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
        return rc;
    }
    memset(pSigInfo, 0, sizeof(*pSigInfo));
    if (pUsage)
        memset(pUsage, 0, kUsageSize);

    if (unsigned rc = lockWait()) {
        int iErr = -__libc_native2errno(rc);
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "%d mutex\n", iErr);
        return iErr;
    }
    int id = int(Id);
    if (enmIdType == P_PGID && !id)
        id = __libc_spmGetId(__LIBC_SPMID_PGRP);

    bool fInterrupted = false;
    const unsigned uRestartMark = __libc_back_signalRestartMark();
    for (unsigned cRounds = 0;; ++cRounds) {
        WAITINFO *pFound = gpWaitHead;
        while (pFound && !(selected(pFound, fOptions) && matches(pFound, enmIdType, id)))
            pFound = pFound->pNext;
        if (pFound) {
            WAITINFO info = *pFound;
            if (!(fOptions & WNOWAIT)) {
                unlinkEntry(pFound);
                freeEntry(pFound);
            }
            unlockWait();
            pSigInfo->si_signo = __LIBC_SIGCHLD;
            pSigInfo->si_code = info.uCode;
            pSigInfo->si_status = info.uStatus;
            pSigInfo->si_pid = info.pid;
            pSigInfo->si_pgrp = info.pgrp;
            pSigInfo->si_timestamp = info.uTimestamp;
            pSigInfo->si_uid = info.uid;
            pSigInfo->si_flags = kWaitSigFlags;
            __libc_LogLeave(uTS, nullptr, kGroup, __func__,
                            "ret %d SigInfo.si_pid=%#x SigInfo.si_code=%#x SigInfo.si_status=%#x\n", 0,
                            pSigInfo->si_pid, pSigInfo->si_code, pSigInfo->si_status);
            return 0;
        }
        if (!canStillCome(enmIdType, id)) {
            unlockWait();
            __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -ECHILD\n");
            return -ECHILD;
        }
        if (fOptions & WNOHANG) {
            unlockWait();
            __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0 (WNOHANG)\n");
            return 0;
        }
        if (fInterrupted) {
            unlockWait();
            __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -EINTR\n");
            return -EINTR;
        }
        if (cRounds && processExiting()) {
            unlockWait();
            __libc_LogLeave(uTS, nullptr, kGroup, __func__, "%d (-EDEADLK) pib_flstatus=%#x\n", -EDEADLK,
                            __libc_GpFIBPIB->pib_flstatus);
            return -EDEADLK;
        }

        // One event serves every waiter: only the last waiter to look
        // again resets it, and rescans after the reset, so a status queued
        // for another waiter is never slept over.
        gcWaiters++;
        HEV hev = ghevWait;
        unlockWait();
        APIRET rc = hev ? DosWaitEventSem(hev, kWaitMs) : ERROR_INVALID_HANDLE;
        if (rc == ERROR_INTERRUPT) {
            fInterrupted = !__libc_back_signalRestartable(uRestartMark);
        } else if (rc != NO_ERROR && rc != ERROR_TIMEOUT) {
            if (!lockWait()) {
                gcWaiters--;
                unlockWait();
            }
            __libc_LogLeave(uTS, nullptr, kGroup, __func__, "%d (-DEADLK) waitsem -> rc=%d\n", -EDEADLK, rc);
            return -EDEADLK;
        }
        if (unsigned rcLock = lockWait()) {
            int iErr = -__libc_native2errno(rcLock);
            __libc_LogLeave(uTS, nullptr, kGroup, __func__, "%d mutex\n", iErr);
            return iErr;
        }
        if (!--gcWaiters && rc == NO_ERROR && ghevWait) {
            ULONG cPosts;
            DosResetEventSem(ghevWait, &cPosts);
        }
    }
}

}  // extern "C"
