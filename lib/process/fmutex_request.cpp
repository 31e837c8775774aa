// Fast mutexes: the out-of-line paths of the request and the release, in
// the plain and the must-complete variant.
//
// Waiters sleep on the mutex's event semaphore. A release that finds the
// waiters mark (state 3) posts it, and every waiter wakes; each resets the
// semaphore and exchanges the state with 3, and the one that finds 1 takes
// the mutex while the others sleep again. Waits last at most 3000 ms at a
// time, also on a shared mutex, only to notice an owner that died: a dead
// owner in another process ends in the same report as one in this process
// instead of hanging every process that shares the mutex.
#include <os2/process.h>
#include <os2/thread.h>
#include <PellanLIBC/fib.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/signals.h>
#include <PellanLIBC/thread.h>
#include <sys/fmutex.h>

#include "process/fmutex_internal.h"

using namespace corvx0;
using namespace corvx0::fmutex;

namespace {

constexpr ULONG kOwnerCheckMs = 3000;
constexpr ULONG kEndingWaitMs = 250;

const char *desc(const _fmutex *sem)
{
    return sem->pszDesc ? sem->pszDesc : "";
}

void takeOwnership(_fmutex *sem, unsigned long self)
{
    __atomic_exchange_n(&sem->Owner, self, __ATOMIC_RELAXED);
}

// The plain variant has no section to leave.
struct NoSection {
    void leaveForWait() {}
    void reenterAfterWait() {}
    void leaveOnFailure() {}
};

// The must-complete variant leaves its section while it sleeps, so that
// signals reach the thread, and on every failing return.
struct MustCompleteSection {
    void leaveForWait() { exit(); }
    void reenterAfterWait()
    {
        ULONG cNesting;
        TibSelectorScope fs;
        DosEnterMustComplete(&cNesting);
    }
    void leaveOnFailure() { exit(); }
    static void exit()
    {
        ULONG cNesting;
        TibSelectorScope fs;
        DosExitMustComplete(&cNesting);
    }
};

bool threadBeingPoked()
{
    __LIBC_PTHREAD pThrd = __libc_threadCurrentNoAuto();
    return pThrd && pThrd->fSigBeingPoked;
}

// The log reports of the slow paths name the exported entry point.
#define MUTEX_ASSERT(expr, ...) \
    __libc_LogAssert(nullptr, __LIBC_LOG_GRP_MUTEX, pszFunction, __FILE__, __LINE__, #expr, __VA_ARGS__)
#define MUTEX_MSG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MUTEX, pszFunction, __VA_ARGS__)

template <class Section>
unsigned requestSlow(_fmutex *sem, unsigned fFlags, signed char fsOld, Section section, const char *pszFunction)
{
    const unsigned long self = _fmutex_owner_self();
    if (fsOld == _FMS_UNINIT) {
        MUTEX_ASSERT(fsOld != _FMS_UNINIT, "Invalid handle, fs == _FMS_UNINIT\n");
        section.leaveOnFailure();
        return ERROR_INVALID_HANDLE;
    }

    // Set-up on first use: whoever installs the semaphore owns the mutex.
    if (fsOld == _FMS_STATIC_INIT || sem->hev == 0) {
        HEV hev = 0;
        APIRET rc = createEventSem(&hev, sem->flags & _FMC_SHARED);
        if (rc != NO_ERROR) {
            MUTEX_ASSERT(rc == NO_ERROR, "Failed to create event semaphore for fmutex '%s', rc=%d. flags=%#x\n",
                         desc(sem), rc, sem->flags);
            // Nobody owns it: let the next request try the set-up again
            // rather than leave the mutex marked owned for good.
            if (fsOld == _FMS_STATIC_INIT) {
                signed char fsOwned = _FMS_OWNED_SIMPLE;
                __atomic_compare_exchange_n(&sem->fs, &fsOwned, (signed char)_FMS_STATIC_INIT, false,
                                            __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
            }
            section.leaveOnFailure();
            return ERROR_INVALID_HANDLE;
        }
        unsigned long hevNone = 0;
        if (__atomic_compare_exchange_n(&sem->hev, &hevNone, hev, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
            MUTEX_MSG("auto initialized fmutex %p '%s'\n", sem, desc(sem));
            takeOwnership(sem, self);
            return NO_ERROR;
        }
        MUTEX_MSG("lost auto initialization race for fmutex %p '%s'\n", sem, desc(sem));
        closeEventSem(hev);
    }

    if (fFlags & _FMR_NOWAIT) {
        // The exchange with 2 may have wiped the waiters mark: put it back,
        // and take the mutex if it became free meanwhile.
        if (fsOld == _FMS_OWNED_HARD &&
            __atomic_exchange_n(&sem->fs, (signed char)_FMS_OWNED_HARD, __ATOMIC_ACQUIRE) == _FMS_AVAILABLE) {
            takeOwnership(sem, self);
            return NO_ERROR;
        }
        section.leaveOnFailure();
        return ERROR_MUTEX_OWNED;
    }

    const HEV hev = sem->hev;
    // Whether the last whole wait ended with the mutex owned by nobody. A
    // second one in a row, with no post between them, means that its owner
    // died between taking the state and storing itself, or between clearing
    // itself and giving the state back: it counts as a dead owner.
    bool fOwnerlessBefore = false;
    for (;;) {
        APIRET rc;
        {
            ULONG cPosts;
            TibSelectorScope fs;
            rc = DosResetEventSem(hev, &cPosts);
        }
        if (rc != NO_ERROR && rc != ERROR_ALREADY_RESET) {
            section.leaveOnFailure();
            return rc;
        }
        if (__atomic_exchange_n(&sem->fs, (signed char)_FMS_OWNED_HARD, __ATOMIC_ACQUIRE) == _FMS_AVAILABLE) {
            takeOwnership(sem, self);
            return NO_ERROR;
        }
        if (sem->Owner == self) {
            if (__libc_back_fibIsInExit()) {
                section.leaveOnFailure();
                return static_cast<unsigned>(-1);
            }
            panicDeadlock(sem, "Recursive mutex!", self);
        }

        // Sleep until a post, re-checking a silent owner now and then.
        for (;;) {
            const ULONG ms = __libc_back_fibIsInExit() ? kEndingWaitMs : kOwnerCheckMs;
            section.leaveForWait();
            {
                TibSelectorScope fs;
                rc = DosWaitEventSem(hev, ms);
            }
            section.reenterAfterWait();
            const bool fWholeWait = rc == ERROR_TIMEOUT;
            if (rc == ERROR_INTERRUPT) {
                if (!(fFlags & _FMR_IGNINT) || __libc_back_fibIsInExit()) {
                    section.leaveOnFailure();
                    return rc;
                }
                rc = ERROR_TIMEOUT;
            }
            if (rc != ERROR_TIMEOUT) {
                fOwnerlessBefore = false;
                break;
            }
            const unsigned long owner = sem->Owner;
            if (owner == 0) {
                // Freed while the post went past us: try to take it again.
                if (!fWholeWait || !fOwnerlessBefore) {
                    fOwnerlessBefore = fOwnerlessBefore || fWholeWait;
                    break;
                }
                if (__libc_back_fibIsInExit()) {
                    section.leaveOnFailure();
                    return ERROR_SEM_OWNER_DIED;
                }
                panicDeadlock(sem, "Owner died!", self);
            }
            fOwnerlessBefore = false;
            APIRET rcVerify;
            {
                TibSelectorScope fs;
                rcVerify = DosVerifyPidTid(owner >> 16, owner & 0xFFFF);
            }
            if (rcVerify == NO_ERROR)
                continue;
            if (__libc_back_fibIsInExit()) {
                section.leaveOnFailure();
                return ERROR_SEM_OWNER_DIED;
            }
            panicDeadlock(sem, "Owner died!", self);
        }
        if (rc != NO_ERROR && rc != ERROR_TIMEOUT) {
            section.leaveOnFailure();
            return rc;
        }
    }
}

}  // namespace

namespace corvx0::fmutex {

APIRET postWaiters(_fmutex *sem)
{
    APIRET rc;
    {
        TibSelectorScope fs;
        rc = DosPostEventSem(sem->hev);
    }
    if (rc == NO_ERROR || rc == ERROR_ALREADY_POSTED) {
        // Let the woken waiters run.
        TibSelectorScope fs;
        DosSleep(0);
        return NO_ERROR;
    }
    __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MUTEX, "_fmutex_release_internal", __FILE__, __LINE__,
                    "DosPostEventSem(%#lx) of fmutex %p '%s' failed, rc=%d\n", sem->hev, sem, desc(sem), rc);
    return rc;
}

void panicDeadlock(_fmutex *sem, const char *pszReason, unsigned long self)
{
    __libc_Back_panic(0, nullptr,
                      "fmutex deadlock: %s\n%x: Owner=%x Self=%x fs=%x flags=%x hev=%x\n            Desc=\"%s\"\n",
                      pszReason, sem, sem->Owner, self, static_cast<unsigned char>(sem->fs), sem->flags, sem->hev,
                      desc(sem));
}

}  // namespace corvx0::fmutex

extern "C" {

unsigned _fmutex_request_internal(_fmutex *sem, unsigned fFlags, signed char fsOld)
{
    return requestSlow(sem, fFlags, fsOld, NoSection{}, __func__);
}

unsigned _fmutex_request_internal_must_complete(_fmutex *sem, unsigned fFlags)
{
    const char *pszFunction = __func__;
    if (sem->fs == _FMS_UNINIT) {
        MUTEX_ASSERT(sem->fs != _FMS_UNINIT, "Invalid handle, fs == _FMS_UNINIT\n");
        return ERROR_INVALID_HANDLE;
    }
    ULONG cNesting = 0;
    {
        TibSelectorScope fs;
        DosEnterMustComplete(&cNesting);
    }
    // A poke that arrived while signals were held: deliver it before the
    // section holds the next one off.
    if (cNesting == 1 && threadBeingPoked()) {
        MustCompleteSection::exit();
        __libc_Back_signalLostPoke();
        TibSelectorScope fs;
        DosEnterMustComplete(&cNesting);
    }
    signed char fsOld = __atomic_exchange_n(&sem->fs, (signed char)_FMS_OWNED_SIMPLE, __ATOMIC_ACQUIRE);
    if (fsOld == _FMS_AVAILABLE) {
        takeOwnership(sem, _fmutex_owner_self());
        return NO_ERROR;
    }
    return requestSlow(sem, fFlags, fsOld, MustCompleteSection{}, __func__);
}

unsigned _fmutex_release_internal(_fmutex *sem)
{
    return postWaiters(sem);
}

unsigned _fmutex_release_internal_must_complete(_fmutex *sem)
{
    __atomic_exchange_n(&sem->Owner, 0UL, __ATOMIC_RELAXED);
    APIRET rc = NO_ERROR;
    if (__atomic_exchange_n(&sem->fs, (signed char)_FMS_AVAILABLE, __ATOMIC_RELEASE) == _FMS_OWNED_HARD)
        rc = postWaiters(sem);
    ULONG cNesting = 0;
    {
        TibSelectorScope fs;
        DosExitMustComplete(&cNesting);
    }
    if (cNesting == 0 && threadBeingPoked())
        __libc_Back_signalLostPoke();
    return rc;
}

unsigned __fmutex_request_internal(_fmutex *sem, unsigned fFlags, signed char fsOld)
    __attribute__((alias("_fmutex_request_internal")));
unsigned __fmutex_request_internal_must_complete(_fmutex *sem, unsigned fFlags)
    __attribute__((alias("_fmutex_request_internal_must_complete")));
unsigned __fmutex_release_internal(_fmutex *sem) __attribute__((alias("_fmutex_release_internal")));
unsigned __fmutex_release_internal_must_complete(_fmutex *sem)
    __attribute__((alias("_fmutex_release_internal_must_complete")));

}  // extern "C"
