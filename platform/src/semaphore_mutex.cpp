// Mutex semaphores: owned by a thread, recursive, and reporting
// ERROR_SEM_OWNER_DIED for good once their owner thread or process ended
// while owning them. Waiters of a shared mutex look at the owner process
// now and then, so the death of a process killed outright is noticed too.
#include <os2/errors.h>
#include <os2/semaphore.h>

#include "async_events.h"
#include "exception_dispatch.h"
#include "hostutil.h"
#include "processstate.h"
#include "semaphore_store.h"

using namespace os2;

namespace {

constexpr uint64_t kOwnerCheckMs = 50;
constexpr uint32_t kMaxRequests = 0xFFFF;

constexpr uint64_t lockPair(uint32_t state, uint32_t owner) { return uint64_t(owner) << 32 | state; }

// What goes with the owner once it holds the lock.
void takeOwnership(SemRecord &rec)
{
    rec.requests = 1;
    rec.ownerHostStart = selfHostStart();
    __atomic_store_n(&rec.ownerHostPid, selfHostPid(), __ATOMIC_RELEASE);
}

void initMutex(SemRecord &rec, uint32_t owned)
{
    if (owned) {
        rec.lockAndOwner = lockPair(kMutexHeld, semOwnerSelf());
        takeOwnership(rec);
    } else {
        rec.word = kMutexFree;
    }
}

bool heldBy(const SemRecord &rec, uint32_t owner)
{
    uint64_t pair = __atomic_load_n(&rec.lockAndOwner, __ATOMIC_ACQUIRE);
    uint32_t w = uint32_t(pair);
    return (w == kMutexHeld || w == kMutexContended) && uint32_t(pair >> 32) == owner;
}

bool mutexBusy(const SemRecord &rec, uint32_t waiters)
{
    uint32_t w = __atomic_load_n(&rec.word, __ATOMIC_ACQUIRE);
    bool ownedHere = (w == kMutexHeld || w == kMutexContended) && rec.owner >> 16 == gProcess.pid;
    return ownedHere || waiters != 0;
}

}  // namespace

extern "C" {

OS2API APIRET APIENTRY DosCreateMutexSem(PCSZ pszName, PHMTX phmtx, ULONG flAttr, BOOL32 fState)
{
    PlatformCall call;
    if (!probeWrite(phmtx, sizeof(*phmtx)))
        return ERROR_INVALID_ADDRESS;
    HSEM h;
    APIRET rc = createSemaphore(pszName, flAttr, SemKind::Mutex, initMutex, fState != 0, &h);
    if (rc == NO_ERROR)
        *phmtx = h;
    return rc;
}

OS2API APIRET APIENTRY DosOpenMutexSem(PCSZ pszName, PHMTX phmtx)
{
    PlatformCall call;
    if (!probeWrite(phmtx, sizeof(*phmtx)))
        return ERROR_INVALID_ADDRESS;
    HSEM h = *phmtx;
    APIRET rc = openSemaphore(pszName, SemKind::Mutex, &h);
    if (rc == NO_ERROR)
        *phmtx = h;
    return rc;
}

OS2API APIRET APIENTRY DosCloseMutexSem(HMTX hmtx)
{
    PlatformCall call;
    return closeSemaphore(hmtx, SemKind::Mutex, mutexBusy);
}

OS2API APIRET APIENTRY DosRequestMutexSem(HMTX hmtx, ULONG ulTimeout)
{
    PlatformCall call;
    SemRef ref;
    if (APIRET rc = resolveSemaphore(hmtx, SemKind::Mutex, &ref))
        return rc;
    SemRecord &rec = *ref.rec;
    uint32_t self = semOwnerSelf();
    if (__atomic_load_n(&rec.word, __ATOMIC_ACQUIRE) == kMutexOwnerDied)
        return ERROR_SEM_OWNER_DIED;
    if (heldBy(rec, self)) {
        if (rec.requests >= kMaxRequests)
            return ERROR_TOO_MANY_SEM_REQUESTS;
        ++rec.requests;
        return NO_ERROR;
    }
    uint64_t deadline = deadlineAfter(ulTimeout);
    bool contended = false;
    for (;;) {
        uint64_t pair = __atomic_load_n(&rec.lockAndOwner, __ATOMIC_ACQUIRE);
        uint32_t c = uint32_t(pair);
        // After a wait there may be more waiters: keep the mark, so that
        // the release wakes them.
        if (c == kMutexFree) {
            if (__atomic_compare_exchange_n(&rec.lockAndOwner, &pair,
                                            lockPair(contended ? kMutexContended : kMutexHeld, self), false,
                                            __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
                takeOwnership(rec);
                return NO_ERROR;
            }
            continue;  // taken meanwhile: look again
        }
        if (c == kMutexOwnerDied)
            return ERROR_SEM_OWNER_DIED;
        if (ulTimeout == SEM_IMMEDIATE_RETURN)
            return ERROR_TIMEOUT;
        if (c == kMutexHeld &&
            !__atomic_compare_exchange_n(&rec.word, &c, kMutexContended, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            continue;  // it changed: look again
        contended = true;
        if (ref.shared && ownerProcessGone(rec)) {
            markOwnerDied(rec);
            return ERROR_SEM_OWNER_DIED;
        }
        uint64_t until = deadline;
        if (ref.shared) {
            uint64_t check = monotonicMs() + kOwnerCheckMs;
            if (check < until)
                until = check;
        }
        __atomic_add_fetch(ref.waiters, 1, __ATOMIC_ACQ_REL);
        WaitEnd end = waitOnWord(&rec.word, kMutexContended, ref.shared, until);
        __atomic_sub_fetch(ref.waiters, 1, __ATOMIC_ACQ_REL);
        if (__atomic_load_n(&rec.kind, __ATOMIC_ACQUIRE) != SemKind::Mutex)
            return ERROR_INVALID_HANDLE;  // closed while we waited
        if (end == WaitEnd::Interrupted) {
            call.markInterrupted();
            return ERROR_INTERRUPT;
        }
        if (end == WaitEnd::TimedOut && deadline != kWaitForever && monotonicMs() >= deadline)
            return ERROR_TIMEOUT;
    }
}

OS2API APIRET APIENTRY DosReleaseMutexSem(HMTX hmtx)
{
    PlatformCall call;
    SemRef ref;
    if (APIRET rc = resolveSemaphore(hmtx, SemKind::Mutex, &ref))
        return rc;
    SemRecord &rec = *ref.rec;
    if (!heldBy(rec, semOwnerSelf()))
        return ERROR_NOT_OWNER;
    if (--rec.requests > 0)
        return NO_ERROR;
    // The owner's host goes first, so that nobody takes a stale one for the
    // next owner's; the lock and the owner go together.
    __atomic_store_n(&rec.ownerHostPid, 0, __ATOMIC_RELEASE);
    rec.ownerHostStart = 0;
    uint64_t pair = __atomic_load_n(&rec.lockAndOwner, __ATOMIC_ACQUIRE);
    while (uint32_t(pair) != kMutexOwnerDied &&
           !__atomic_compare_exchange_n(&rec.lockAndOwner, &pair, lockPair(kMutexFree, 0), false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE)) {
    }
    uint32_t old = uint32_t(pair);
    // Every waiter wakes: one that gives up (time-out, interruption) must
    // not swallow the wake-up of another.
    if (old == kMutexContended)
        wakeWord(&rec.word, INT32_MAX, ref.shared);
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosQueryMutexSem(HMTX hmtx, PPID ppid, PTID ptid, PULONG pulCount)
{
    PlatformCall call;
    if (!probeWrite(ppid, sizeof(*ppid)) || !probeWrite(ptid, sizeof(*ptid)) || !probeWrite(pulCount, sizeof(*pulCount)))
        return ERROR_INVALID_ADDRESS;
    SemRef ref;
    if (APIRET rc = resolveSemaphore(hmtx, SemKind::Mutex, &ref))
        return rc;
    SemRecord &rec = *ref.rec;
    uint32_t w = __atomic_load_n(&rec.word, __ATOMIC_ACQUIRE);
    if (w == kMutexFree) {
        *ppid = *ptid = *pulCount = 0;
        return NO_ERROR;
    }
    *ppid = rec.owner >> 16;
    *ptid = rec.owner & 0xFFFF;
    *pulCount = rec.requests;
    return w == kMutexOwnerDied ? ERROR_SEM_OWNER_DIED : NO_ERROR;
}

}  // extern "C"
