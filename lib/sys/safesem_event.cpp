// Signal-safe events: a condition variable over an OS/2 event semaphore,
// bound to a signal-safe mutex. A sleeper runs at the top of the
// time-critical class so that it is first to run once the event is
// posted; a signal for it ends the sleep early, after the sleeper's
// completion work has run (from the sleep's signal callback, which the
// signal engine calls before it delivers a signal to the thread) and with
// its priority back where it was.
#include <errno.h>
#include <os2/errors.h>
#include <os2/process.h>
#include <os2/semaphore.h>
#include <os2/thread.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fib.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/panic.h>
#include <PellanLIBC/safesem.h>
#include <PellanLIBC/thread.h>

#include "sys/safesem_internal.h"
#include "sys/tib_selector.h"

namespace {

// Lets threads sleep on an event record and post it under one shared mutex. The sleep path builds
// a record on its stack, publishes it through the thread block and waits; fDone then settles
// whether the callback or the sleeper runs the completion work. The waiter count ties sleeper to
// poster: the sleeper raises it while it still owns the mutex, and the poster watches it fall.
// Sleep and wakeup both expect the bound mutex to be held on entry.
constexpr unsigned kGroup = __LIBC_LOG_GRP_FUTURE;
constexpr unsigned kCallbackEntries = 5;
constexpr unsigned kWakeupYields = 3;

// The sleeper's record, on its stack while it sleeps.
struct SignalArgs {
    // Set last in the callback, after completion and priority are dealt with; the sleeper reads it
    // to skip the wait and to choose -EINTR.
    volatile int fDone;
    unsigned cTries;
    void (*pfnComplete)(void *pvUser);
    void *pvUser;
    ULONG ulOldPri;
};

APIRET restorePriority(ULONG ulPri)
{
    // The class sits in bits 8 to 15 and the level in the low byte: 0x0203 asks for class 2 with
    // delta 3.
    return DosSetPriority(PRTYS_THREAD, (ulPri >> 8) & 0xFF, LONG(ulPri & 0xFF), 0);
}

void sleepSignalCallback(int iSignalNo, void *pvUser)
{
    auto *pArgs = static_cast<SignalArgs *>(pvUser);
    // Entries 1 to 5 see counts 0 to 4 and go on; the sixth sees 5 and returns, which bounds a
    // completion that keeps being re-entered.
    if (pArgs->fDone || pArgs->cTries++ >= kCallbackEntries)
        return;
    pArgs->pfnComplete(pArgs->pvUser);
    corvx0::TibSelectorScope fs;
    if (APIRET rc = restorePriority(pArgs->ulOldPri); rc != NO_ERROR)
        __libc_Back_panic(0, nullptr, "DosSetPriority(PRTYS_THREAD, %x, %x, 0) -> %d (3)\n",
                          (pArgs->ulOldPri >> 8) & 0xFF, pArgs->ulOldPri & 0xFF, rc);
    pArgs->fDone = 1;
}

void boostToTopOfTimeCritical(ULONG ulOldPri)
{
    APIRET rc = DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, PRTYD_MAXIMUM, 0);
    __LIBC_ASSERTM(kGroup, rc == NO_ERROR, "DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, 31, 0) -> %d\n", rc);
    // A thread outside the time-critical class gets a second try at that class's lowest level; one
    // already in it keeps what it has. Failure is only asserted, since the sleep works without the
    // boost.
    if (rc != NO_ERROR && ((ulOldPri >> 8) & 0xFF) != PRTYC_TIMECRITICAL) {
        rc = DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, 0, 0);
        __LIBC_ASSERTM(kGroup, rc == NO_ERROR, "DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, 0, 0) -> %d\n", rc);
    }
}

}  // namespace

extern "C" {

int __libc_Back_safesemEvCreate(__LIBC_PSAFESEMEV pev, __LIBC_PSAFESEMMTX pmtx, int fShared)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pev=%p pmtx=%p fShared=%d\n", pev, pmtx, fShared);
    pev->fShared = fShared;
    pev->hev = 0;
    pev->cWaiters = 0;
    pev->pmtx = pmtx;
    HEV hev = 0;
    APIRET rc;
    {
        corvx0::TibSelectorScope fs;
        rc = DosCreateEventSemEx(nullptr, &hev, fShared ? DC_SEM_SHARED : 0, FALSE);
    }
    // On failure the record keeps the handle 0 stored above.
    if (rc == NO_ERROR)
        pev->hev = hev;
    return corvx0::safesem::leave(uTS, __func__, rc);
}

int __libc_Back_safesemEvOpen(__LIBC_PSAFESEMEV pev)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pev=%p:{.hev=%#lx}\n", pev, pev->hev);
    // The open works on a copy of the handle, so the shared record is not written.
    HEV hev = pev->hev;
    APIRET rc;
    {
        corvx0::TibSelectorScope fs;
        rc = DosOpenEventSemEx(nullptr, &hev);
    }
    return corvx0::safesem::leave(uTS, __func__, rc);
}

int __libc_Back_safesemEvClose(__LIBC_PSAFESEMEV pev)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pev=%p:{.hev=%#lx}\n", pev, pev->hev);
    APIRET rc;
    {
        corvx0::TibSelectorScope fs;
        rc = DosCloseEventSemEx(pev->hev);
    }
    return corvx0::safesem::leave(uTS, __func__, rc);
}

int __libc_Back_safesemEvSleep(__LIBC_PSAFESEMEV pev, void (*pfnComplete)(void *pvUser), void *pvUser)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pev=%p pfnComplete=%p pvUser=%p\n", pev,
                                   reinterpret_cast<void *>(pfnComplete), pvUser);
    corvx0::TibSelectorScope fs;
    __LIBC_PTHREAD pThrd = __libc_threadCurrentNoAuto();
    // Without a thread block no callback can be installed, so the completion runs at once and the
    // call returns with the mutex still held.
    if (!pThrd) {
        pfnComplete(pvUser);
        __libc_LogErrorLeave(uTS, nullptr, kGroup, __func__, __FILE__, __LINE__,
                             "ret -%d (no thread block)\n", ENOSYS);
        return -ENOSYS;
    }

    SignalArgs Args{0, 0, pfnComplete, pvUser, os2CurrentTib()->tib_ptib2->tib2_ulpri};
    // The record goes in before the function pointer, so a callback that is found installed also
    // finds its data.
    pThrd->pvSigCallbackUser = &Args;
    __atomic_store_n(&pThrd->pfnSigCallback, &sleepSignalCallback, __ATOMIC_SEQ_CST);
    boostToTopOfTimeCritical(Args.ulOldPri);

    // Counted before the unlock, so a poster that gets the mutex next already sees this sleeper.
    __atomic_add_fetch(&pev->cWaiters, 1, __ATOMIC_SEQ_CST);
    __libc_Back_safesemMtxUnlock(pev->pmtx);
    APIRET rc2 = NO_ERROR;
    if (!Args.fDone)
        rc2 = DosWaitEventSem(pev->hev, SEM_INDEFINITE_WAIT);
    // Dropped before the mutex is taken again: a poster polls this count while it owns that mutex.
    __atomic_sub_fetch(&pev->cWaiters, 1, __ATOMIC_SEQ_CST);
    __libc_LogMsg(uTS, nullptr, kGroup, __func__, "woke up - rc2=%d\n", rc2);

    int rc = __libc_Back_safesemMtxLock(pev->pmtx);
    if (rc == 0 && rc2 != NO_ERROR)
        rc = -__libc_native2errno(rc2);
    // Runs even if the callback has restored the priority already, and only after the relock, so
    // the wait for the mutex is still boosted.
    if (APIRET rcPri = restorePriority(Args.ulOldPri); rcPri != NO_ERROR)
        __libc_Back_panic(0, nullptr, "DosSetPriority(PRTYS_THREAD, %x, %x, 0) -> %d (1)\n",
                          (Args.ulOldPri >> 8) & 0xFF, Args.ulOldPri & 0xFF, rcPri);
    // Other counted waiters get a chance to run before the event is reset.
    if (__atomic_load_n(&pev->cWaiters, __ATOMIC_SEQ_CST))
        DosSleep(0);
    ULONG cPosts;
    // A post left standing would end the next sleep at once. Another waiter may have reset it
    // first, hence the second accepted code.
    APIRET rcReset = DosResetEventSem(pev->hev, &cPosts);
    __LIBC_ASSERTM(kGroup, rcReset == NO_ERROR || rcReset == ERROR_ALREADY_RESET, "DosResetEventSem -> %d\n",
                   rcReset);
    __atomic_store_n(&pThrd->pfnSigCallback, nullptr, __ATOMIC_SEQ_CST);
    pThrd->pvSigCallbackUser = nullptr;

    // With the callback removed, no signal can run the completion a second time. An earlier error
    // takes precedence over -EINTR.
    if (!Args.fDone)
        pfnComplete(pvUser);
    else if (rc == 0)
        rc = -EINTR;
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
    return rc;
}

int __libc_Back_safesemEvWakeup(__LIBC_PSAFESEMEV pev)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pev=%p:{.hev=%#lx .cWaiters=%lu}\n", pev, pev->hev,
                                   pev->cWaiters);
    corvx0::TibSelectorScope fs;
    PID pid = 0;
    TID tid = 0;
    ULONG cRequests = 0;
    APIRET rc = DosQueryMutexSem(pev->pmtx->hmtx, &pid, &tid, &cRequests);
    __LIBC_ASSERTM(kGroup, rc == NO_ERROR && pid == __libc_GpFIBLIS->pidCurrent && tid == os2CurrentTid(),
                   "the caller must own the bound mutex: rc=%d pid=%#x tid=%#x\n", rc, pid, tid);

    rc = DosPostEventSem(pev->hev);
    // The last two codes mean that the event is posted already, which is all the caller needs.
    if (rc != NO_ERROR && rc != ERROR_TOO_MANY_POSTS && rc != ERROR_ALREADY_POSTED)
        return corvx0::safesem::leave(uTS, __func__, rc);
    // Counts of 2, 1 and 0 cost two yields. The call returns 0 even if waiters remain after the
    // third.
    for (unsigned cYields = 0; cYields < kWakeupYields; ++cYields) {
        unsigned long cWaiters = __atomic_load_n(&pev->cWaiters, __ATOMIC_SEQ_CST);
        if (!cWaiters)
            break;
        __libc_LogMsg(uTS, nullptr, kGroup, __func__, "cWaiters=%d cYields=%d\n", cWaiters, cYields);
        DosSleep(0);
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0\n");
    return 0;
}

}  // extern "C"
