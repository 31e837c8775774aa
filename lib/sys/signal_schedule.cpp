// Where a raised signal goes: dropped, handed to a thread waiting for it,
// pending on one thread, or pending on the process until a thread takes
// it; and the moving of process-level signals to threads.
#include <errno.h>
#include <string.h>

#include "sys/signal_internal.h"

using namespace corvx0::signals;

namespace {

// Decides which thread gets a signal and records it there, or on the process when no thread takes
// it. A thread in sigwait gets the information directly; otherwise the signal's pending bit is
// set, with a queue record where one is needed and available, and a target other than the current
// thread is poked. The process-level pass later moves waiting signals to threads by the same
// choice. The pending sets, queues and action table are shared, so the raise path calls in here
// with the signal semaphore held.
bool waitsFor(const __LIBC_PTHREAD pThrd, int iSignalNo)
{
    return pThrd->enmStatus == enmLIBCThreadStatus_sigwait && pThrd->u.pSigWait
           && isMember(pThrd->u.pSigWait->SigSetWait, iSignalNo);
}

// What the thread walk needs to compare candidates: the preferred thread and the signal to place.
struct Choice {
    __LIBC_PTHREAD pThrd;
    int iSignalNo;
};

// The list runs newest first: a waiter wins (the preferred thread at once),
// then the preferred thread if it takes the signal, then the oldest that
// does.
int chooseWorker(__LIBC_PTHREAD pCur, __LIBC_PTHREAD pBest, void *pvParam)
{
    const Choice *pChoice = static_cast<const Choice *>(pvParam);
    if (pCur->fInternalThread)
        return 0;
    // Tested before the blocked mask, because a thread usually blocks the signals it waits for.
    // The 2 ends the walk; a 1 makes this thread the best so far.
    if (waitsFor(pCur, pChoice->iSignalNo))
        return pCur == pChoice->pThrd ? 2 : 1;
    if (isMember(pCur->SigSetBlocked, pChoice->iSignalNo))
        return 0;
    // Example with no waiter, nothing blocked and a walk over threads 5, 3, 1: if 3 is preferred,
    // 5 is taken first, 3 replaces it, and 1 is turned down here. If 3 blocks the signal, 5 is
    // replaced by 1, the oldest.
    if (pBest && (pBest == pChoice->pThrd || waitsFor(pBest, pChoice->iSignalNo)))
        return 0;
    return 1;
}

// The thread found comes with a reference, which the callers give back with
// __libc_threadDereference.
__LIBC_PTHREAD chooseThread(__LIBC_PTHREAD pThrd, int iSignalNo)
{
    Choice choice = {pThrd, iSignalNo};
    return __libc_threadLookup2(chooseWorker, &choice);
}

// Gives the signal to a thread waiting for it in sigwait.
void handOver(__LIBC_PTHREAD pThrd, __LIBC_PTHREAD pTarget, int iSignalNo, const siginfo_t *pSigInfo)
{
    __libc_thread_sigwait *pWait = pTarget->u.pSigWait;
    if (pSigInfo)
        pWait->SigInfo = *pSigInfo;
    else
        memset(&pWait->SigInfo, 0, sizeof(pWait->SigInfo));
    pWait->SigInfo.si_signo = iSignalNo;
    pWait->fDone = 1;
    // From here on waitsFor is false for this thread, so a second signal cannot overwrite the
    // information just handed over.
    pTarget->enmStatus = enmLIBCThreadStatus_unknown;
    // The signal itself bypassed the queue, but an earlier record of the same number may still be
    // there and must keep its bit.
    if (queuedIn(pTarget->SigQueue.pHead, iSignalNo))
        addMember(pTarget->SigSetPending, iSignalNo);
    else
        delMember(pTarget->SigSetPending, iSignalNo);
    if (pTarget != pThrd) {
        SIG_LOG("wokeup sigwait in thread %#x on signal %d.\n", pTarget->tid, iSignalNo);
        __libc_back_signalPokeThread(pTarget);
    }
}

// The record must not be in any list, as both its links are overwritten. An empty list has both
// ends null, so the first record becomes head and tail.
void append(SignalQueued *&pHead, SignalQueued *&pTail, SignalQueued *pSig)
{
    pSig->pNext = nullptr;
    pSig->pPrev = pTail;
    if (pTail)
        pTail->pNext = pSig;
    else
        pHead = pSig;
    pTail = pSig;
}

void prepend(SignalQueued *&pHead, SignalQueued *&pTail, SignalQueued *pSig)
{
    pSig->pPrev = nullptr;
    pSig->pNext = pHead;
    if (pHead)
        pHead->pPrev = pSig;
    else
        pTail = pSig;
    pHead = pSig;
}

void setPendingAndPoke(__LIBC_PTHREAD pThrd, __LIBC_PTHREAD pTarget, int iSignalNo)
{
    addMember(pTarget->SigSetPending, iSignalNo);
    if (pTarget != pThrd) {
        SIG_LOG("setting %d pending on thread %#x and poking it.\n", iSignalNo, pTarget->tid);
        __libc_back_signalPokeThread(pTarget);
    }
}

int kickWorker(__LIBC_PTHREAD pCur, void *pvParam)
{
    if (pCur->fInternalThread)
        return 0;
    // Each record in a thread's queue needs its pending bit; a missing one is put back, or the
    // test below would overlook the record.
    for (SignalQueued *pSig = pCur->SigQueue.pHead; pSig; pSig = pSig->pNext) {
        int iSignalNo = pSig->SigInfo.si_signo;
        if (validSignal(iSignalNo) && !isMember(pCur->SigSetPending, iSignalNo)) {
            SIG_ASSERTM(0, "Signal %d is queued but not marked pending on thread %#x!\n", iSignalNo, pCur->tid);
            addMember(pCur->SigSetPending, iSignalNo);
        }
    }
    // The current thread needs no poke from itself, and a thread whose poke is still under way
    // gets no second one.
    if (pCur != pvParam && !pCur->fSigBeingPoked) {
        // Pending bits 0x6 with 0x2 blocked leave 0x4, signal 3, so the thread is poked.
        bool fDeliverable = (pCur->SigSetPending.__bitmap[0] & ~pCur->SigSetBlocked.__bitmap[0])
                            || (pCur->SigSetPending.__bitmap[1] & ~pCur->SigSetBlocked.__bitmap[1]);
        if (fDeliverable)
            __libc_back_signalPokeThread(pCur);
    }
    return 0;
}

}  // namespace

namespace corvx0::signals {

// Only a probe: the reference is dropped at once and nothing is scheduled. The shared-manager
// intake asks this before it dequeues, so that a signal without a taker stays there.
bool takerExists(__LIBC_PTHREAD pThrd, int iSignalNo)
{
    if (pThrd && waitsFor(pThrd, iSignalNo))
        return true;
    __LIBC_PTHREAD pTaker = chooseThread(pThrd, iSignalNo);
    if (!pTaker)
        return false;
    __libc_threadDereference(pTaker);
    return true;
}

// Returns 0, also for an ignored signal, or -EAGAIN when a signal that must be queued finds no
// record. A record passed in pSigQueued is taken over: it is freed if the signal is ignored or
// handed to a waiter, and linked into a queue otherwise.
int signalSchedule(__LIBC_PTHREAD pThrd, int iSignalNo, const siginfo_t *pSigInfo, unsigned fFlags,
                   SignalQueued *pSigQueued)
{
    const unsigned fProps = gafSignalProperties[iSignalNo];
    struct sigaction &act = gaSignalActions[iSignalNo];
    // A fault that cannot be taken now would re-run its instruction for
    // ever: it gets its default action.
    if ((fFlags & __LIBC_SIGRAISE_XCPT) && (act.sa_handler == SIG_IGN || isMember(pThrd->SigSetBlocked, iSignalNo))) {
        SIG_LOG("Fault signal %d is blocked or ignored: taking its default action.\n", iSignalNo);
        // The action table belongs to the whole process, so this reset holds for the other threads
        // as well; only the unblocking is limited to this thread.
        act.sa_handler = SIG_DFL;
        act.sa_flags = 0;
        delMember(pThrd->SigSetBlocked, iSignalNo);
    }
    bool fIgnore = ignoredNow(iSignalNo);
    // Under SA_NOCLDSTOP only child notices with one of these two codes are dropped; other SIGCHLD
    // signals go on.
    if (!fIgnore && iSignalNo == SIGCHLD && (act.sa_flags & SA_NOCLDSTOP) && pSigInfo
        && (pSigInfo->si_flags & __LIBC_SI_CHILD)
        && (unsigned(pSigInfo->si_code) == 0x80006005U || unsigned(pSigInfo->si_code) == 0x80006006U))
        fIgnore = true;
    if (fIgnore) {
        SIG_LOG("Ignoring signal %d\n", iSignalNo);
        if (pSigQueued)
            queuedFree(pSigQueued);
        return 0;
    }

    // The target.
    __LIBC_PTHREAD pTarget = nullptr;
    // Set only when the target came from a lookup; pThrd itself was not referenced here and must
    // not be dereferenced.
    bool fReference = false;
    if (fFlags & (__LIBC_SIGRAISE_THREAD | __LIBC_SIGRAISE_XCPT)) {
        pTarget = pThrd;
    } else if (fProps & SIGPROP_JOBCTL) {
        // Job control signals go to thread 1 whichever thread raised them; if the lookup finds
        // none, the signal becomes pending on the process.
        pTarget = __libc_threadLookup(1);
        fReference = pTarget != nullptr;
    } else if (fProps & SIGPROP_PROCESS) {
        if (pThrd && waitsFor(pThrd, iSignalNo)) {
            pTarget = pThrd;
        } else {
            pTarget = chooseThread(pThrd, iSignalNo);
            fReference = pTarget != nullptr;
        }
    } else {
        pTarget = pThrd;
    }

    int rc = 0;
    if (pTarget && waitsFor(pTarget, iSignalNo)) {
        handOver(pThrd, pTarget, iSignalNo, pSigInfo);
        if (pSigQueued)
            queuedFree(pSigQueued);
    } else {
        bool fNeedRecord = pSigInfo || (fFlags & __LIBC_SIGRAISE_QUEUED) || (fProps & SIGPROP_QUEUED);
        // With an empty pool, a signal that must be queued fails with -EAGAIN, while a plain one
        // still becomes pending and loses only its information.
        bool fMustQueue = (fFlags & __LIBC_SIGRAISE_QUEUED) || (fProps & SIGPROP_QUEUED);
        SignalQueued *pSig = nullptr;
        if (fNeedRecord) {
            pSig = pSigQueued ? pSigQueued : poolTake();
            if (!pSig && fMustQueue) {
                SIG_ASSERTM(0, "Out of queue nodes! iSignalNo=%d\n", iSignalNo);
                rc = -EAGAIN;
            } else if (pSig) {
                if (pSigInfo)
                    pSig->SigInfo = *pSigInfo;
                else
                    memset(&pSig->SigInfo, 0, sizeof(pSig->SigInfo));
                pSig->SigInfo.si_signo = iSignalNo;
            }
        }
        if (!rc && pTarget) {
            if (pSig) {
                // SIGKILL and faults go to the front, so a search from the head meets them before
                // older records.
                if (iSignalNo == SIGKILL || (fFlags & __LIBC_SIGRAISE_XCPT))
                    prepend(pTarget->SigQueue.pHead, pTarget->SigQueue.pTail, pSig);
                else
                    append(pTarget->SigQueue.pHead, pTarget->SigQueue.pTail, pSig);
                SIG_LOG("enqueued signal %d.\n", iSignalNo);
            }
            setPendingAndPoke(pThrd, pTarget, iSignalNo);
        } else if (!rc) {
            if (pSig)
                append(gpSigQueueHead, gpSigQueueTail, pSig);
            addMember(__libc_gSignalPending, iSignalNo);
            SIG_LOG("adding %d to pending signals of the current process.\n", iSignalNo);
        }
    }
    if (fReference)
        __libc_threadDereference(pTarget);
    return rc;
}

void signalScheduleProcess(__LIBC_PTHREAD pThrd)
{
    // Signals found to have no taker. With records 35, 10, 35 and no thread for 35, the first
    // marks it, 10 can still move, and the last is skipped without another walk.
    sigset_t unplaceable = {};
    for (SignalQueued *pSig = gpSigQueueHead; pSig;) {
        // Read first, because moving or freeing the record changes its links.
        SignalQueued *pNext = pSig->pNext;
        int iSignalNo = pSig->SigInfo.si_signo;
        if (validSignal(iSignalNo) && !isMember(unplaceable, iSignalNo)) {
            bool fWalk = !(pThrd && waitsFor(pThrd, iSignalNo));
            __LIBC_PTHREAD pTarget = fWalk ? chooseThread(pThrd, iSignalNo) : pThrd;
            if (!pTarget) {
                addMember(unplaceable, iSignalNo);
            } else {
                unlink(gpSigQueueHead, gpSigQueueTail, pSig);
                if (waitsFor(pTarget, iSignalNo)) {
                    handOver(pThrd, pTarget, iSignalNo, &pSig->SigInfo);
                    queuedFree(pSig);
                } else {
                    append(pTarget->SigQueue.pHead, pTarget->SigQueue.pTail, pSig);
                    setPendingAndPoke(pThrd, pTarget, iSignalNo);
                }
                delMember(__libc_gSignalPending, iSignalNo);
                if (fWalk)
                    __libc_threadDereference(pTarget);
            }
        }
        pSig = pNext;
    }
    // A queued signal whose records are not all moved stays pending here.
    for (SignalQueued *pSig = gpSigQueueHead; pSig; pSig = pSig->pNext)
        if (validSignal(pSig->SigInfo.si_signo))
            addMember(__libc_gSignalPending, pSig->SigInfo.si_signo);

    // The second pass is for signals that are pending as a bit alone; those with a record were
    // dealt with above.
    for (int iSignalNo = 1; iSignalNo <= kSignalMax; iSignalNo++) {
        if (!isMember(__libc_gSignalPending, iSignalNo) || isMember(unplaceable, iSignalNo)
            || queuedIn(gpSigQueueHead, iSignalNo))
            continue;
        bool fWalk = !(pThrd && waitsFor(pThrd, iSignalNo));
        __LIBC_PTHREAD pTarget = fWalk ? chooseThread(pThrd, iSignalNo) : pThrd;
        if (!pTarget)
            continue;
        if (waitsFor(pTarget, iSignalNo))
            handOver(pThrd, pTarget, iSignalNo, nullptr);
        else
            setPendingAndPoke(pThrd, pTarget, iSignalNo);
        delMember(__libc_gSignalPending, iSignalNo);
        if (fWalk)
            __libc_threadDereference(pTarget);
    }
    // Comes last so that it sees the bits set by both passes; threads they have just poked are
    // normally skipped by their flag.
    __libc_threadEnum(kickWorker, pThrd);
}

}  // namespace corvx0::signals
