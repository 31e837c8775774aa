// Setting and reading what a signal does.
#include <errno.h>
#include <PellanLIBC/process_wait.h>

#include "sys/signal_internal.h"

using namespace corvx0::signals;

namespace {

// Validates and stores signal actions and discards pending signals once their action is to ignore
// them. __libc_back_signalAction does the work and expects the signal semaphore to be held; the
// two __libc_Back_ entry points take it around their calls. Dropping reaches the threads, the
// process and shared memory in turn.
constexpr unsigned kBadFlags = 0xEFFFFF80U;

// Carries the signal number through the untyped parameter of the thread enumeration.
struct Drop {
    int iSignalNo;
};

int dropWorker(__LIBC_PTHREAD pCur, void *pvParam)
{
    if (!pCur->fInternalThread)
        dropFromThread(pCur, static_cast<Drop *>(pvParam)->iSignalNo);
    return 0;
}

// Every thread, and the process, loses a signal that is now ignored.
void signalActionWorker(int iSignalNo)
{
    Drop drop = {iSignalNo};
    __libc_threadEnum(dropWorker, &drop);
    // Pending state of the process goes too, so that a handler installed
    // later never receives a signal raised while it was ignored; so does
    // what other processes sent that is still in shared memory.
    dropFromProcess(iSignalNo);
    signalDropSPM(iSignalNo);
}

}  // namespace

extern "C" int __libc_back_signalAction(int iSignalNo, const struct sigaction *pSigAct, struct sigaction *pSigActOld)
{
    // The action of a SIGPROP_FIXED signal can be read but not replaced.
    if (!validSignal(iSignalNo) || (pSigAct && (gafSignalProperties[iSignalNo] & SIGPROP_FIXED))) {
        SIG_LOG("ret -EINVAL - Invalid signal %d\n", iSignalNo);
        return -EINVAL;
    }
    struct sigaction &stored = gaSignalActions[iSignalNo];
    // Filled in before the new action is checked, so the caller gets the old one even if the call
    // then fails with -EINVAL.
    if (pSigActOld)
        *pSigActOld = stored;
    if (!pSigAct)
        return 0;
    // The mask leaves only the low seven bits and bit 28 usable.
    if (unsigned(pSigAct->sa_flags) & kBadFlags) {
        SIG_LOG("Invalid sa_flags=%#x\n", pSigAct->sa_flags);
        return -EINVAL;
    }
    __sighandler_t pfn = pSigAct->sa_handler;
    if (pfn == SIG_HOLD || pfn == SIG_ACK || pfn == SIG_ERR) {
        SIG_LOG("Invalid sa_handler=%p\n", reinterpret_cast<void *>(pfn));
        return -EINVAL;
    }
    // The wait code is told only when ignoring or SA_NOCLDWAIT changes, so this must compare
    // before the store. Going from SIG_DFL to SIG_IGN passes 1; going back without the flag passes
    // 0.
    if (iSignalNo == SIGCHLD) {
        bool fWasIgn = stored.sa_handler == SIG_IGN, fIsIgn = pfn == SIG_IGN;
        if (fWasIgn != fIsIgn || ((stored.sa_flags ^ pSigAct->sa_flags) & SA_NOCLDWAIT))
            __libc_back_processWaitNotifyNoWait(fIsIgn ? 1 : !!(pSigAct->sa_flags & SA_NOCLDWAIT));
    }
    stored = *pSigAct;
    // Stripping works on the stored copy, leaving the caller's structure as it was.
    stripFixed(stored.sa_mask);
    if (ignoredNow(iSignalNo))
        signalActionWorker(iSignalNo);
    return 0;
}

extern "C" int __libc_Back_signalAction(int iSignalNo, const struct sigaction *pSigAct, struct sigaction *pSigActOld)
{
    int rc = __libc_back_signalSemRequest();
    if (rc)
        return rc;
    rc = __libc_back_signalAction(iSignalNo, pSigAct, pSigActOld);
    __libc_back_signalSemRelease();
    return rc;
}

// A nonzero fFlag makes the signal interrupt calls by clearing SA_RESTART; zero sets it. The
// restart mask is kept in step.
extern "C" int __libc_Back_signalInterrupt(int iSignalNo, int fFlag)
{
    if (!validSignal(iSignalNo)) {
        SIG_LOG("ret -EINVAL - Invalid signal no %d\n", iSignalNo);
        return -EINVAL;
    }
    int rc = __libc_back_signalSemRequest();
    if (rc)
        return rc;
    struct sigaction act;
    rc = __libc_back_signalAction(iSignalNo, nullptr, &act);
    if (!rc) {
        if (fFlag) {
            act.sa_flags &= ~SA_RESTART;
            delMember(__libc_gSignalRestartMask, iSignalNo);
        } else {
            act.sa_flags |= SA_RESTART;
            addMember(__libc_gSignalRestartMask, iSignalNo);
        }
        // Storing a fixed signal would return -EINVAL, so only its mask bit changes.
        if (!(gafSignalProperties[iSignalNo] & SIGPROP_FIXED))
            rc = __libc_back_signalAction(iSignalNo, &act, nullptr);
    }
    __libc_back_signalSemRelease();
    return rc;
}
