// The shared process manager's state in each process and the operations
// its files share. Every operation here but the lock's own runs with the
// lock held.
#pragma once

#include <os2/semaphore.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/sharedpm.h>
#include <errno.h>
#include <stdint.h>

// The mutex handle (0: not open), the mapped header (0: not mapped) and
// the process's own record (0: not registered).
extern HMTX ghmtxSPM;
extern __LIBC_PSPMHEADER gpSPMHdr;
extern __LIBC_PSPMPROCESS gpSPMSelf;
// 0 while this process does not hold the lock, 1 while it does, and
// kSpmClosedNesting after the clean-up at process exit.
extern unsigned gcNesting;

constexpr unsigned kSpmGroup = __LIBC_LOG_GRP_BACK_SPM;
constexpr unsigned kSpmClosedNesting = 42;
constexpr unsigned kSpmLockTimeout = 30000;
// The first payload of the pool: anything below it is the header.
constexpr unsigned kSpmFirstPayload = __LIBC_SPM_POOL_OFFSET + sizeof(__LIBC_SPMPOOLCHUNK);
constexpr unsigned kSpmSignalPoolMax = 32;

#define SPM_ASSERT(expr) __LIBC_ASSERT(kSpmGroup, expr)
#define SPM_ASSERTM(expr, ...) __LIBC_ASSERTM(kSpmGroup, expr, __VA_ARGS__)
#define SPM_LOG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kSpmGroup, __func__, __VA_ARGS__)

// The mark, in the bytes between the header and the pool, of an area that
// the consistency check found broken after a lock holder died: every
// later request of every process is refused.
struct SpmHeaderTail {
    volatile unsigned fRefused;
    unsigned auZero[31];
};
static_assert(sizeof(__LIBC_SPMHEADER) + sizeof(SpmHeaderTail) == __LIBC_SPM_POOL_OFFSET);

inline SpmHeaderTail *spmHeaderTail(__LIBC_PSPMHEADER pHdr)
{
    return reinterpret_cast<SpmHeaderTail *>(pHdr + 1);
}

// A pointer read from the area is trusted only inside it.
inline bool spmInArea(const void *pv)
{
    return uintptr_t(pv) - uintptr_t(gpSPMHdr) < gpSPMHdr->cb;
}

inline bool spmNullOrInArea(const void *pv)
{
    return !pv || spmInArea(pv);
}

// The lock (sharedpm_lock.cpp) and the area's set-up (sharedpm_init.cpp).
int spmRequestMutex(__LIBC_PSPMXCPTREGREC pRegRec);
int spmReleaseMutex(__LIBC_PSPMXCPTREGREC pRegRec);
int spmInit(__LIBC_PSPMXCPTREGREC pRegRec);
// Takes the lock: the mutex of generation iGeneration, or the first live
// successor when its owner died. The caller runs must-complete.
APIRET spmRequestLockSeries(unsigned iGeneration);
// After taking the lock: checks the area if this process made a successor
// of a dead lock, and refuses an area marked broken. 0 or -EINVAL.
int spmVerifyAfterTakeOver(void);
unsigned spmLockGeneration(void);
void spmUnregisterHandler(__LIBC_PSPMXCPTREGREC pRegRec);
void spmExitMustComplete(void);

// The pool (sharedpm_pool.cpp).
void *spmAlloc(size_t cbSize);
// Commits the area's pages in [pvStart, pvEnd) that are only reserved:
// the area is allocated reserved and committed as the pool hands it out.
bool spmCommit(void *pvStart, void *pvEnd);
int spmFree(void *pv);
// The bytes from pv to the end of its block (which may be more than was
// asked for), bounded by the area; 0 when pv is no block of the pool.
size_t spmBlockSize(const void *pv);
unsigned spmTimestamp(void);

// Records (sharedpm_records.cpp): lists, freeing, zombies, notices,
// signal records and the event.
void spmListPush(__LIBC_PSPMPROCESS pProcess, __LIBC_SPMPROCSTAT enmState);
void spmListUnlink(__LIBC_PSPMPROCESS pProcess);
__LIBC_PSPMPROCESS spmAllocProcess(void);
void spmFreeProcess(__LIBC_PSPMPROCESS pProcess);
void spmZombieOrFree(__LIBC_PSPMPROCESS pProcess);
__LIBC_PSPMCHILDNOTIFY spmAllocChildNotify(void);
void spmFreeChildNotify(__LIBC_PSPMCHILDNOTIFY pNotify);
// Releases a signal record taken from the queue of the process pidTarget.
void spmFreeSignal(__LIBC_PSPMSIGNAL pSig, int pidTarget);
void spmPostNotify(void);

// Process records (sharedpm_process.cpp).
void spmRegisterSelf(void);
__LIBC_PSPMPROCESS spmQueryProcessInState(int pid, __LIBC_SPMPROCSTAT enmState);
// A record of a process that ended without its exit-list routine (killed
// outright): true when its pid no longer exists.
bool spmIsGone(__LIBC_PSPMPROCESS pProcess);
// Ends such a record as the process's own exit-list routine would, with
// the reason KILL unless an earlier reason was recorded.
void spmDisposeGone(__LIBC_PSPMPROCESS pProcess);
// The ALIVE record of a live process with the pid: a record of a process
// that is gone is disposed of on the way.
__LIBC_PSPMPROCESS spmFindAlive(int pid);
// Hands the process's exit notice to its parent, or frees it without one.
void spmDeliverTerm(__LIBC_PSPMPROCESS pProcess);
// Drops a reference of every embryo the process made.
void spmCleanupEmbryos(int pidParent);
// The caller's pid and parent, and its session.
int spmOwnPid(void);

// The exit-list routine and the exit routines (sharedpm_exit.cpp).
void APIENTRY spmExitList(ULONG ulReason);

// The consistency check (sharedpm_check.cpp).
int spmCheck(int fBreakpoint, int fVerbose);

// Runs fn with the lock held; when the lock cannot be had, errno gets the
// reason and the result is failed.
template <typename Fn, typename R>
R spmUnderLock(Fn fn, R failed)
{
    __LIBC_SPMXCPTREGREC RegRec;
    if (int rc = spmRequestMutex(&RegRec)) {
        errno = -rc;
        return failed;
    }
    R result = fn();
    spmReleaseMutex(&RegRec);
    return result;
}

// Runs fn with the lock held; when the lock cannot be had, the result is
// the lock's negated errno.
template <typename Fn>
int spmUnderLockRc(Fn fn)
{
    __LIBC_SPMXCPTREGREC RegRec;
    if (int rc = spmRequestMutex(&RegRec))
        return rc;
    int result = fn();
    spmReleaseMutex(&RegRec);
    return result;
}
