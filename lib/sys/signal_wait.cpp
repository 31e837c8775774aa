// Waiting for signals: the timed wait that sigwait and sigsuspend share,
// on the event nobody posts, and the taking of one signal of a set.
#include <errno.h>
#include <string.h>
#include <time.h>
#include <os2.h>

#include "sys/signal_internal.h"

using namespace corvx0::signals;

namespace {

constexpr ULONG kSlice = 30000;     // one pass of a wait without time limit
constexpr unsigned long kMaxSeconds = 4294967;
constexpr unsigned long kMaxNanos = 999999999;

// The signals of the set pending on the thread or on the process.
sigset_t pendingOf(const __LIBC_PTHREAD pThrd, const sigset_t &set)
{
    sigset_t found;
    for (int i = 0; i < 2; i++)
        found.__bitmap[i] = set.__bitmap[i] & (pThrd->SigSetPending.__bitmap[i] | __libc_gSignalPending.__bitmap[i]);
    return found;
}

}  // namespace

extern "C" int __libc_back_signalWait(__LIBC_PTHREAD pThrd, volatile int *pfDone, const struct timespec *pTimeout)
{
    (void)pThrd;
    ULONG cMillies = kSlice;
    if (pTimeout) {
        if ((unsigned long)pTimeout->tv_nsec > kMaxNanos) {
            SIG_LOG("ret -EINVAL - Invalid tv_nsec! tv_sec=%d tv_nsec=%ld\n", int(pTimeout->tv_sec),
                    pTimeout->tv_nsec);
            return -EINVAL;
        }
        // Unsigned, so that a negative count of seconds is refused too.
        if ((unsigned long)pTimeout->tv_sec > kMaxSeconds) {
            SIG_LOG("ret -EINVAL - Invalid tv_sec! tv_sec=%d (max=4294967) tv_nsec=%ld\n", int(pTimeout->tv_sec),
                    pTimeout->tv_nsec);
            return -EINVAL;
        }
        cMillies = ULONG(pTimeout->tv_sec) * 1000 + ULONG(pTimeout->tv_nsec) / 1000000;
        if (!cMillies && pTimeout->tv_nsec)
            cMillies = 1;
    }

    ULONG msStart = os2MsCount();
    for (;;) {
        DosSleep(0);
        __libc_back_signalSemRelease();
        if (*pfDone) {
            int rc = __libc_back_signalSemRequest();
            return rc ? rc : -EINTR;
        }
        APIRET rcWait = DosWaitEventSem(HEV(__libc_back_ghevWait), cMillies);
        if (int rc = __libc_back_signalSemRequest())
            return rc;
        if (*pfDone)
            return -EINTR;
        if (!pTimeout)
            continue;
        if (rcWait == ERROR_SEM_TIMEOUT || rcWait == ERROR_TIMEOUT)
            return -EAGAIN;
        ULONG msNow = os2MsCount();
        ULONG cElapsed = msNow - msStart;
        cMillies = cElapsed >= cMillies ? 1 : cMillies - cElapsed;
        msStart = msNow;
    }
}

extern "C" int __libc_Back_signalWait(const sigset_t *pSigSet, siginfo_t *pSigInfo, const struct timespec *pTimeout)
{
    sigset_t setWait = *pSigSet;
    stripFixed(setWait);
    if (isEmpty(setWait)) {
        SIG_LOG("ret -EINVAL - Signal set is empty! (or you tried to wait for SIGKILL/SIGSTOP)\n");
        return -EINVAL;
    }
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    if (!pThrd)
        return -ENOMEM;
    if (int rc = __libc_back_signalSemRequest())
        return rc;

    sigset_t found = pendingOf(pThrd, setWait);
    if (!isEmpty(found)) {
        siginfo_t si;
        int iSignalNo = __libc_back_signalAccept(pThrd, 0, &found, &si);
        __libc_back_signalSemRelease();
        if (iSignalNo > 0 && pSigInfo)
            *pSigInfo = si;
        return iSignalNo;
    }
    if (pThrd->enmStatus == enmLIBCThreadStatus_sigwait || pThrd->enmStatus == enmLIBCThreadStatus_sigsuspend) {
        SIG_LOG("Must push thread state!\n");
        __libc_back_signalSemRelease();
        return -EDEADLK;
    }

    __libc_thread_sigwait wait;
    wait.fDone = 0;
    wait.SigSetWait = setWait;
    memset(&wait.SigInfo, 0, sizeof(wait.SigInfo));
    pThrd->u.pSigWait = &wait;
    pThrd->enmStatus = enmLIBCThreadStatus_sigwait;
    // What other processes sent while the signal was blocked everywhere
    // stays in the shared process manager until a thread takes it: this
    // one does now, and the intake hands it over at once.
    signalScheduleSPM(pThrd);
    int rc = __libc_back_signalWait(pThrd, &wait.fDone, pTimeout);
    if (pThrd->u.pSigWait == &wait)
        pThrd->u.pSigWait = nullptr;
    pThrd->enmStatus = enmLIBCThreadStatus_unknown;
    __libc_back_signalSemRelease();

    if (rc == -EINTR && wait.fDone && wait.SigInfo.si_signo > 0) {
        if (pSigInfo)
            *pSigInfo = wait.SigInfo;
        return wait.SigInfo.si_signo;
    }
    return rc;
}

extern "C" int __libc_Back_signalSuspend(const sigset_t *pSigSet)
{
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    if (!pThrd)
        return -ENOMEM;
    if (int rc = __libc_back_signalSemRequest())
        return rc;
    pThrd->SigSetBlockedOld = pThrd->SigSetBlocked;
    pThrd->fSigSetBlockedOld = 1;
    pThrd->SigSetBlocked = *pSigSet;
    stripFixed(pThrd->SigSetBlocked);
    __libc_thread_sigsuspend suspend;
    suspend.fDone = 0;
    pThrd->u.pSigSuspend = &suspend;
    pThrd->enmStatus = enmLIBCThreadStatus_sigsuspend;

    // A signal the new mask lets through may be pending already; nobody
    // would poke this thread for it, so it is delivered here, which ends
    // the suspension.
    signalScheduleSPM(pThrd);
    signalScheduleProcess(pThrd);
    if (!isEmpty(deliverable(pThrd))) {
        signalDeliver(pThrd, 0, nullptr);
        if (int rc = __libc_back_signalSemRequest()) {
            pThrd->enmStatus = enmLIBCThreadStatus_unknown;
            return rc;
        }
    }

    int rc = __libc_back_signalWait(pThrd, &suspend.fDone, nullptr);
    if (pThrd->u.pSigSuspend == &suspend)
        pThrd->u.pSigSuspend = nullptr;
    pThrd->enmStatus = enmLIBCThreadStatus_unknown;
    if (pThrd->fSigSetBlockedOld) {
        pThrd->SigSetBlocked = pThrd->SigSetBlockedOld;
        pThrd->fSigSetBlockedOld = 0;
    }
    __libc_back_signalSemRelease();
    return rc;
}
