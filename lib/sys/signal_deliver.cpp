// Delivery of the signals a thread can take: handlers with their masks
// and stack, and the default actions (ignore, terminate, the abnormal end
// with its report, job-control stop and continue).
#include <string.h>
#include <os2.h>
#include <PellanLIBC/fib.h>
#include <PellanLIBC/panic.h>
#include <PellanLIBC/sharedpm.h>

#include "sys/signal_internal.h"

using namespace corvx0::signals;

// Calls pfn(iSignalNo, pSigInfo, null) on the stack that ends at pvTop.
extern "C" void corvx0SignalCallOnStack(void (*pfn)(int, siginfo_t *, void *), int iSignalNo, siginfo_t *pSigInfo,
                                        void *pvTop);

namespace {

// 24 × 60 × 60 × 1000 ms = 86400000. Running out does not end a stop, because stopped() begins the
// wait again.
constexpr unsigned kStopWait = 86400000;    // one day per wait of a stopped thread
constexpr unsigned kChildStopped = 0x80006005U, kChildContinued = 0x80006006U;

// The four arguments of the exception handler, as its exception block.
struct XcptParams {
    PEXCEPTIONREPORTRECORD pXcptRepRec;
    PEXCEPTIONREGISTRATIONRECORD pXcptRegRec;
    PCONTEXTRECORD pCtx;
    void *pvWhatEver;
};

// Tells the parent that the process stopped or continued.
void tellParent(unsigned uCode, int iStatus)
{
    __LIBC_PTHREAD pThrd = __libc_threadCurrentNoAuto();
    SIG_ASSERTM(pThrd && pThrd->tid == 1, "Invalid thread %#x\n", pThrd ? pThrd->tid : 0);
    siginfo_t si = {};
    si.si_signo = SIGCHLD;
    si.si_code = int(uCode);
    si.si_pid = int(__libc_GpFIBPIB->pib_ulpid);
    si.si_status = iStatus;
    si.si_flags = __LIBC_SI_CHILD | __LIBC_SI_QUEUED;
    // A failure here is only logged, so the stop or continue goes ahead even if the parent hears
    // nothing.
    int rc = __libc_back_signalSendPidOther(int(__libc_GpFIBPIB->pib_ulppid), SIGCHLD, &si);
    if (rc)
        SIG_LOG("failed to tell the parent %d of %#x: rc=%d\n", int(__libc_GpFIBPIB->pib_ulppid), uCode, rc);
}

void signalJobStop(int iSignalNo)
{
    tellParent(kChildStopped, iSignalNo);
}

void signalJobResume()
{
    tellParent(kChildContinued, SIGCONT);
}

// Waits, stopped, until a poke ends the wait; returns with the semaphore
// taken again (false when it cannot be).
bool stopped()
{
    // The caller holds the semaphore on entry. It has to be given up before the sleep, or no other
    // thread could change signal state while this one is stopped.
    DosSleep(0);
    __libc_back_signalSemRelease();
    APIRET rc;
    // Only the two timeout codes repeat the wait; any other result, an error included, ends it.
    do
        rc = DosWaitEventSem(__libc_back_ghevWait, kStopWait);
    while (rc == ERROR_TIMEOUT || rc == ERROR_SEM_TIMEOUT);
    return __libc_back_signalSemRequest() == 0;
}

[[noreturn]] void terminate(int iSignalNo)
{
    __libc_spmTerm(__LIBC_EXIT_REASON(__LIBC_EXIT_REASON_SIGNAL_BASE + iSignalNo), 127);
    // Ending by DosExit alone: a kill of the own process would come back to
    // thread 1 as another signal, whose handler could run while this one
    // ends the process.
    SIG_LOG("Calling DosExit(EXIT_PROCESS, 127)\n");
    // The loop keeps the noreturn promise even if DosExit comes back.
    for (;;)
        DosExit(EXIT_PROCESS, 127);
}

// Runs the handler of the signal, on the alternate stack when asked and
// possible; the semaphore is released around it.
void runHandler(__LIBC_PTHREAD pThrd, const struct sigaction &act, int iSignalNo, siginfo_t *pSigInfo)
{
    auto pfn = act.sa_sigaction;
    // When the alternate stack is already active, a nested handler stays on the current stack;
    // starting at the top again would overwrite the frames of the handler it interrupted.
    if ((act.sa_flags & SA_ONSTACK) && pThrd->pvSigStack && !pThrd->fSigStackActive) {
        pThrd->fSigStackActive = 1;
        PTIB pTib = nullptr;
        PPIB pPib = nullptr;
        DosGetInfoBlocks(&pTib, &pPib);
        void *pvBase = pTib->tib_pstack, *pvLimit = pTib->tib_pstacklimit;
        pThrd->pvSigThreadStackBase = pvBase;     // for a jump out of the handler
        pThrd->pvSigThreadStackLimit = pvLimit;
        // The stack grows down, so the call starts at the end of the block: base 0x20000 with size
        // 0x8000 gives 0x28000.
        char *pchTop = static_cast<char *>(pThrd->pvSigStack) + pThrd->cbSigStack;
        SIG_LOG("Calling %p on the alternate stack %p-%p (thread stack %p-%p)\n", reinterpret_cast<void *>(pfn),
                pThrd->pvSigStack, pchTop, pvBase, pvLimit);
        // The thread information block must describe the stack in use, so its bounds change before
        // the handler runs and go back once it returns.
        pTib->tib_pstack = pThrd->pvSigStack;
        pTib->tib_pstacklimit = pchTop;
        __libc_back_signalSemRelease();
        corvx0SignalCallOnStack(pfn, iSignalNo, pSigInfo, pchTop);
        pTib->tib_pstack = pvBase;
        pTib->tib_pstacklimit = pvLimit;
        pThrd->fSigStackActive = 0;
    } else {
        __libc_back_signalSemRelease();
        pfn(iSignalNo, pSigInfo, nullptr);
    }
}

}  // namespace

namespace corvx0::signals {

void writeStdErr(const char *psz, unsigned cch)
{
    ULONG cbWritten = 0;
    DosWrite(2, psz, cch, &cbWritten);
}

// pvXcptParams is the four-pointer block built by the exception handler, or null when no exception
// led here; the report then gets no context. The number is checked before it indexes the name
// table.
void signalTerminateAbnormal(int iSignalNo, void *pvXcptParams)
{
    __libc_spmTerm(__LIBC_EXIT_REASON(__LIBC_EXIT_REASON_SIGNAL_BASE + iSignalNo), 127);
    void *pvCtx = pvXcptParams ? static_cast<XcptParams *>(pvXcptParams)->pCtx : nullptr;
    if (validSignal(iSignalNo))
        __libc_Back_panic(__LIBC_PANIC_NO_BANNER | __LIBC_PANIC_NO_SPM, pvCtx, "Killed by %s\n",
                          gaszSignalNames[iSignalNo]);
    __libc_Back_panic(__LIBC_PANIC_NO_BANNER | __LIBC_PANIC_NO_SPM, pvCtx, "Killed by unknown signal %d\n",
                      iSignalNo);
}

// Each round accepts one deliverable signal, ends a sigwait or sigsuspend it interrupts, then
// drops it, runs its handler or takes the default action. The set is computed afresh every round,
// since handlers and stops release the semaphore and state may change meanwhile.
int signalDeliver(__LIBC_PTHREAD pThrd, int iSignalNo, void *pvXcptParams)
{
    for (;;) {
        sigset_t set = deliverable(pThrd);
        if (isEmpty(set))
            break;
        siginfo_t si;
        int iSignal = __libc_back_signalAccept(pThrd, iSignalNo, &set, &si);
        // The caller's number goes to the first accept only; later rounds pass 0.
        iSignalNo = 0;
        if (!validSignal(iSignal)) {
            SIG_ASSERTM(0, "accepted an invalid signal %d\n", iSignal);
            break;
        }
        // A copy is needed: SA_RESETHAND changes the table entry below, and other threads may
        // change it once the semaphore is released.
        struct sigaction act = gaSignalActions[iSignal];
        const unsigned fProps = gafSignalProperties[iSignal];

        if (pThrd->enmStatus == enmLIBCThreadStatus_sigwait && pThrd->u.pSigWait) {
            __libc_thread_sigwait *pWait = pThrd->u.pSigWait;
            // The waiter was interrupted by a signal accepted here, so it finds zeroed
            // information. Its record lies on its own stack, hence the pointer is dropped once
            // fDone is set.
            memset(&pWait->SigInfo, 0, sizeof(pWait->SigInfo));
            pWait->fDone = 1;
            pThrd->u.pSigWait = nullptr;
            pThrd->enmStatus = enmLIBCThreadStatus_unknown;
        } else if (pThrd->enmStatus == enmLIBCThreadStatus_sigsuspend && pThrd->u.pSigSuspend) {
            // An ignored signal leaves the thread suspended.
            if (act.sa_handler == SIG_IGN)
                continue;
            if ((fProps & SIGPROP_ACTION_MASK) != SIGPROP_STOP) {
                pThrd->u.pSigSuspend->fDone = 1;
                pThrd->u.pSigSuspend = nullptr;
                pThrd->enmStatus = enmLIBCThreadStatus_unknown;
            }
        }

        if (act.sa_handler == SIG_IGN)
            continue;
        if (act.sa_handler != SIG_DFL) {
            struct sigaction &stored = gaSignalActions[iSignal];
            // Only the stored action is reset; the local copy still holds the handler for this one
            // call.
            if ((act.sa_flags & SA_RESETHAND) && !(fProps & SIGPROP_KEEP_ON_RESET)) {
                SIG_LOG("Performing SA_RESETHAND on %d.\n", iSignal);
                stored.sa_handler = SIG_DFL;
                stored.sa_flags &= ~SA_SIGINFO;
                act.sa_flags |= SA_NODEFER;
            }
            // With sa_mask {2}, signal 15 gives {2, 15}, but just {2} under SA_NODEFER; SA_ACK
            // adds 15 even then.
            sigset_t mask = act.sa_mask;
            if (!(act.sa_flags & SA_NODEFER) || (act.sa_flags & SA_ACK))
                addMember(mask, iSignal);
            if (fProps & SIGPROP_FIXED)
                delMember(mask, iSignal);
            sigset_t restore = pThrd->SigSetBlocked;
            // A saved older mask, if there is one, is what the thread returns to. Clearing the
            // flag now keeps a delivery nested in the handler from restoring it too early.
            if (pThrd->fSigSetBlockedOld) {
                restore = pThrd->SigSetBlockedOld;
                pThrd->fSigSetBlockedOld = 0;
            }
            for (int i = 0; i < 2; i++)
                pThrd->SigSetBlocked.__bitmap[i] |= mask.__bitmap[i];
            stripFixed(pThrd->SigSetBlocked);

            if (!(act.sa_flags & SA_RESTART))
                pThrd->cSigNoRestart++;
            runHandler(pThrd, act, iSignal, &si);
            // Returning from the handler of a signal without SIGPROP_RESUME ends the process.
            if (!(fProps & SIGPROP_RESUME))
                terminate(iSignal);
            // runHandler gave up the semaphore. Without it this loop may not go on, nor reach the
            // release at the end.
            if (__libc_back_signalSemRequest())
                return kDeliverDone;
            // The mask goes back before scheduling, so signals blocked only during the handler can
            // be taken in and delivered next round.
            pThrd->SigSetBlocked = restore;
            signalScheduleSPM(pThrd);
            signalScheduleProcess(pThrd);
            continue;
        }

        switch (fProps & SIGPROP_ACTION_MASK) {
        case SIGPROP_IGNORE:
            break;
        case SIGPROP_TERMINATE:
            // Neither this call nor the one for SIGPROP_DUMP returns, so no case falls through.
            terminate(iSignal);
        case SIGPROP_DUMP:
            signalTerminateAbnormal(iSignal, pvXcptParams);
        case SIGPROP_STOP:
            // The parent is told first, as the thread then sleeps until poked.
            signalJobStop(iSignal);
            if (!stopped())
                return kDeliverDone;
            break;
        case SIGPROP_CONTINUE:
            signalJobResume();
            break;
        default:
            SIG_ASSERTM(0, "Invalid signal action property! iSignalNo=%d\n", iSignal);
            break;
        }
    }
    // Only breaks out of the loop get here, with the semaphore still held.
    __libc_back_signalSemRelease();
    return kDeliverDone;
}

}  // namespace corvx0::signals
