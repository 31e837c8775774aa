// Raising a signal inside the process, and taking one pending signal out
// of a thread's or the process's state.
#include <errno.h>
#include <string.h>
#include <os2/sysinfo.h>
#include <os2/infoseg.h>
#include <PellanLIBC/fib.h>

#include "sys/signal_internal.h"

using namespace corvx0::signals;

namespace {

// Raises a signal from the calling thread, and takes pending signals out again by number or by
// set. A raise completes a copy of the signal information, takes the signal semaphore, schedules
// the signal, draws in signals from the shared process manager and the process's own pending ones,
// and enters delivery with the semaphore still held. Accepting works on the same pending sets and
// queues and keeps them in step: a signal's bit stays set as long as a record of it is queued.
constexpr char kSemDead[] = "\r\nLIBC: internal error!! signal sem is dead/deadlocked!!!\n\r";
static_assert(sizeof(kSemDead) - 1 == 59, "the fixed message is 59 bytes");

// The copy of the caller's information that a raise records.
void completeInfo(siginfo_t &si, const __LIBC_PTHREAD pThrd, unsigned fFlags)
{
    // Zero counts as not given: a timestamp, pid or tid that came with the signal is kept.
    if (!si.si_timestamp)
        si.si_timestamp = os2MsCount();
    if (fFlags & __LIBC_SIGRAISE_QUEUED)
        si.si_flags |= __LIBC_SI_QUEUED;
    if (!si.si_pid)
        si.si_pid = int(__libc_GpFIBPIB->pib_ulpid);
    if (!si.si_tid && pThrd)
        si.si_tid = pThrd->tid;
}

// A tick count of 0 is stored as 1, so a stamped thread never holds 0. The lost-poke check
// compares this stamp to see whether the thread has been active in the signal code.
void stamp(__LIBC_PTHREAD pThrd)
{
    unsigned ms = os2MsCount();
    __atomic_store_n(&pThrd->ulSigLastTS, ms ? ms : 1, __ATOMIC_SEQ_CST);
}

}  // namespace

extern "C" int __libc_Back_signalRaise(int iSignalNo, const siginfo_t *pSigInfo, void *pvXcptOrQueued,
                                       unsigned fFlags)
{
    if (!validSignal(iSignalNo)) {
        SIG_LOG("ret -EINVAL - Invalid signal %d\n", iSignalNo);
        return -EINVAL;
    }
    SIG_ASSERTM(!__libc_back_signalSemIsOwner(), "Thread owns the signal semaphore!!! Bad boy!!\n");
    __LIBC_PTHREAD pThrd = __libc_threadCurrentNoAuto();
    if (!pThrd) {
        // These raises must not create a thread structure, so they return before the semaphore or
        // any pending state is touched.
        if (fFlags & (__LIBC_SIGRAISE_ASYNC | __LIBC_SIGRAISE_XCPT)) {
            SIG_LOG("No thread structure and we cannot safely create one!\n");
            return isMember(__libc_gSignalRestartMask, iSignalNo) ? 33 : 34;
        }
        pThrd = __libc_threadCurrent();
        if (!pThrd) {
            SIG_LOG("Failed to get thread structure!\n");
            return -ENOMEM;
        }
    }
    stamp(pThrd);
    siginfo_t si;
    if (pSigInfo) {
        si = *pSigInfo;
        completeInfo(si, pThrd, fFlags);
    }
    // One parameter carries two things: with __LIBC_SIGRAISE_QUEUED it is a queue record,
    // otherwise the exception parameters.
    SignalQueued *pSigQueued = fFlags & __LIBC_SIGRAISE_QUEUED ? static_cast<SignalQueued *>(pvXcptOrQueued) : nullptr;
    void *pvXcpt = fFlags & __LIBC_SIGRAISE_QUEUED ? nullptr : pvXcptOrQueued;

    if (__libc_back_signalSemRequest()) {
        writeStdErr(kSemDead, sizeof(kSemDead) - 1);
        signalTerminateAbnormal(iSignalNo, pvXcpt);
    }
    // The callback runs with the semaphore held and before scheduling, so it also sees signals
    // that are then ignored.
    if (pThrd->pfnSigCallback)
        pThrd->pfnSigCallback(iSignalNo, pThrd->pvSigCallbackUser);
    int rc = signalSchedule(pThrd, iSignalNo, pSigInfo ? &si : nullptr, fFlags, pSigQueued);
    // Only this failure path releases the semaphore here; on success it stays held through the
    // scheduling steps into signalDeliver.
    if (rc) {
        __libc_back_signalSemRelease();
        return rc;
    }
    signalScheduleSPM(pThrd);
    signalScheduleProcess(pThrd);
    signalDeliver(pThrd, fFlags & __LIBC_SIGRAISE_XCPT ? iSignalNo : 0, pvXcpt);
    return 0;
}

extern "C" int __libc_back_signalRaiseInternal(__LIBC_PTHREAD pThrd, int iSignalNo, siginfo_t *pSigInfo,
                                               void *pvQueued, unsigned fFlags)
{
    if (!validSignal(iSignalNo)) {
        SIG_LOG("ret -EINVAL - Invalid signal %d\n", iSignalNo);
        return -EINVAL;
    }
    SIG_ASSERTM(pThrd && pThrd->fInternalThread, "an internal raise from a thread that is not internal\n");
    siginfo_t si = {};
    if (pSigInfo)
        si = *pSigInfo;
    // The information is passed on even when the caller gave none, so signalSchedule tries to
    // attach a record to a plain signal too.
    completeInfo(si, pThrd, fFlags);
    SignalQueued *pSigQueued = fFlags & __LIBC_SIGRAISE_QUEUED ? static_cast<SignalQueued *>(pvQueued) : nullptr;
    return signalSchedule(pThrd, iSignalNo, &si, fFlags, pSigQueued);
}

namespace {

// The first signal of the set by the accept order: the real-time signals,
// SIGKILL, SIGTERM, SIGABRT, SIGCHLD, SIGCONT, then the lowest.
int acceptOrder(const sigset_t &set)
{
    // Signal n is bit n-1 over both words, so bit 2 of the second word gives 33 + 2 = 35. The mask
    // drops the top bit, which keeps the result within 33 to 63.
    unsigned long ulRT = set.__bitmap[1] & 0x7FFFFFFFUL;
    if (ulRT)
        return 33 + __builtin_ctzl(ulRT);
    static const int s_aiOrder[] = {SIGKILL, SIGTERM, SIGABRT, SIGCHLD, SIGCONT};
    for (int iSignalNo : s_aiOrder)
        if (isMember(set, iSignalNo))
            return iSignalNo;
    if (set.__bitmap[0])
        return 1 + __builtin_ctzl(set.__bitmap[0]);
    return 0;
}

}  // namespace

extern "C" int __libc_back_signalAccept(__LIBC_PTHREAD pThrd, int iSignalNo, sigset_t *pSigSet, siginfo_t *pSigInfo)
{
    if (iSignalNo <= 0 && pSigSet)
        iSignalNo = acceptOrder(*pSigSet);
    // The thread's own pending signal goes before the process's; set, head and tail below must all
    // come from the same level.
    bool fThread = validSignal(iSignalNo) && isMember(pThrd->SigSetPending, iSignalNo);
    if (!validSignal(iSignalNo) || (!fThread && !isMember(__libc_gSignalPending, iSignalNo))) {
        SIG_ASSERTM(0, "Couldn't find signal %d which should be pending somewhere...\n", iSignalNo);
        return -EINVAL;
    }
    sigset_t &pending = fThread ? pThrd->SigSetPending : __libc_gSignalPending;
    SignalQueued *&pHead = fThread ? pThrd->SigQueue.pHead : gpSigQueueHead;
    SignalQueued *&pTail = fThread ? pThrd->SigQueue.pTail : gpSigQueueTail;
    SignalQueued *pSig = pHead;
    while (pSig && pSig->SigInfo.si_signo != iSignalNo)
        pSig = pSig->pNext;
    if (pSig) {
        unlink(pHead, pTail, pSig);
        // With two records of one signal queued, the first accept leaves the bit set and the
        // second clears it.
        if (!queuedIn(pHead, iSignalNo))
            delMember(pending, iSignalNo);
        if (pSigInfo)
            *pSigInfo = pSig->SigInfo;
        queuedFree(pSig);
    } else {
        // Pending without a record: there is no stored information, so a minimal SI_USER one is
        // made up.
        delMember(pending, iSignalNo);
        if (pSigInfo) {
            memset(pSigInfo, 0, sizeof(*pSigInfo));
            pSigInfo->si_signo = iSignalNo;
            pSigInfo->si_code = SI_USER;
        }
    }
    return iSignalNo;
}
