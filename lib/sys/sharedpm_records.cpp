// The records the shared process manager carves from its pool: process
// records on the list of their state, exit notices, signal records, and
// the event that waiters of other processes watch. Lock held throughout.
#include <os2/errors.h>
#include <os2/semaphore.h>
#include <string.h>

#include "sys/sharedpm_internal.h"

namespace {

// Moves process records between lists kept by state and releases what a record owns before it is
// retired. spmListPush adds at the head and spmListUnlink finds that head through enmState, so a
// record must be unlinked before its state changes. spmZombieOrFree drops a reference and either
// recycles the record through spmFreeProcess or parks it as a zombie, which spmAllocProcess takes
// back when the pool runs dry. Signal and notice records have free lists of their own, and
// releasing a signal also lowers the counts that limit sending.
__LIBC_PSPMPROCESS aliveRecord(int pid)
{
    for (__LIBC_PSPMPROCESS p = gpSPMHdr->apHeads[__LIBC_PROCSTATE_ALIVE]; p; p = p->pNext)
        if (p->pid == pid)
            return p;
    return nullptr;
}

void freeInheritance(__LIBC_PSPMPROCESS pProcess)
{
    // pInheritLocked wins when set. Both fields are cleared before the free, so the record keeps
    // no pointer to the returned block.
    void *pv = pProcess->pInheritLocked ? pProcess->pInheritLocked : pProcess->pInherit;
    if (pv) {
        pProcess->pInherit = nullptr;
        pProcess->pInheritLocked = nullptr;
        spmFree(pv);
    }
}

void releaseSignals(__LIBC_PSPMPROCESS pProcess)
{
    __LIBC_PSPMSIGNAL pSig = pProcess->pSigHead;
    pProcess->pSigHead = nullptr;
    while (pSig) {
        // The successor is read first because spmFreeSignal relinks the record or gives it back to
        // the pool. The target's pid goes along so that a signal the process sent to itself leaves
        // the sender count alone.
        __LIBC_PSPMSIGNAL pNext = pSig->pNext;
        spmFreeSignal(pSig, pProcess->pid);
        pSig = pNext;
    }
}

void releaseChildNotices(__LIBC_PSPMPROCESS pProcess)
{
    __LIBC_PSPMCHILDNOTIFY pNotify = pProcess->pChildNotifyHead;
    pProcess->pChildNotifyHead = nullptr;
    // The tail of an empty queue must point at the head field; otherwise it would still point into
    // a released notice.
    pProcess->ppChildNotifyTail = &pProcess->pChildNotifyHead;
    while (pNotify) {
        __LIBC_PSPMCHILDNOTIFY pNext = pNotify->pNext;
        spmFreeChildNotify(pNotify);
        pNotify = pNext;
    }
}

}  // namespace

void spmListPush(__LIBC_PSPMPROCESS pProcess, __LIBC_SPMPROCSTAT enmState)
{
    __LIBC_PSPMPROCESS *ppHead = &gpSPMHdr->apHeads[enmState];
    pProcess->pPrev = nullptr;
    pProcess->pNext = *ppHead;
    if (pProcess->pNext)
        pProcess->pNext->pPrev = pProcess;
    *ppHead = pProcess;
}

void spmListUnlink(__LIBC_PSPMPROCESS pProcess)
{
    // Without a predecessor the record should be the head of the list for enmState. The head
    // changes only if it really is this record, so a record that is on no list can be passed
    // without harm to the lists.
    if (pProcess->pPrev)
        pProcess->pPrev->pNext = pProcess->pNext;
    else if (unsigned(pProcess->enmState) < __LIBC_PROCSTATE_MAX &&
             gpSPMHdr->apHeads[pProcess->enmState] == pProcess)
        gpSPMHdr->apHeads[pProcess->enmState] = pProcess->pNext;
    if (pProcess->pNext)
        pProcess->pNext->pPrev = pProcess->pPrev;
    pProcess->pNext = pProcess->pPrev = nullptr;
}

void spmPostNotify()
{
    if (!gpSPMHdr->hevNotify)
        return;
    // An event that is already posted is no failure, since it is still set for its waiters.
    APIRET rc2 = DosPostEventSem(gpSPMHdr->hevNotify);
    if (rc2 != NO_ERROR && rc2 != ERROR_ALREADY_POSTED)
        SPM_ASSERTM(!rc2 || rc2 == ERROR_ALREADY_POSTED, "rc2=%ld!\n", rc2);
}

// Tries the free list, then the pool, then the oldest zombie. The record comes back zeroed and on
// no list, so the caller must set its state and push it; null means all three sources were empty.
__LIBC_PSPMPROCESS spmAllocProcess()
{
    __LIBC_PSPMHEADER pHdr = gpSPMHdr;
    __LIBC_PSPMPROCESS p = pHdr->apHeads[__LIBC_PROCSTATE_FREE];
    if (p) {
        spmListUnlink(p);
    } else {
        p = static_cast<__LIBC_PSPMPROCESS>(spmAlloc(pHdr->cbProcess));
        if (!p) {
            // The oldest zombie: the last of its list.
            p = pHdr->apHeads[__LIBC_PROCSTATE_ZOMBIE];
            while (p && p->pNext)
                p = p->pNext;
            if (!p) {
                SPM_ASSERTM(p, "shared memory exausted!!!\n");
                return nullptr;
            }
            SPM_LOG("Reaping zombie %p (pid=%#x pidParent=%#x cRefrences=%d)\n", p, p->pid, p->pidParent,
                    p->cReferences);
            spmListUnlink(p);
        }
    }
    // The wipe has to follow the unlink, which needs the links and the state.
    memset(p, 0, pHdr->cbProcess);
    return p;
}

__LIBC_PSPMCHILDNOTIFY spmAllocChildNotify()
{
    __LIBC_PSPMCHILDNOTIFY *pp = &gpSPMHdr->pChildNotifyFreeHead;
    for (; *pp; pp = &(*pp)->pNext) {
        // Records of another size stay on the list. The wipe below clears cb, so it is set again
        // for this test to work at the next reuse.
        if ((*pp)->cb == sizeof(__LIBC_SPMCHILDNOTIFY)) {
            __LIBC_PSPMCHILDNOTIFY pNotify = *pp;
            *pp = pNotify->pNext;
            memset(pNotify, 0, sizeof(*pNotify));
            pNotify->cb = sizeof(*pNotify);
            return pNotify;
        }
    }
    auto *pNotify = static_cast<__LIBC_PSPMCHILDNOTIFY>(spmAlloc(sizeof(__LIBC_SPMCHILDNOTIFY)));
    if (pNotify) {
        memset(pNotify, 0, sizeof(*pNotify));
        pNotify->cb = sizeof(*pNotify);
    }
    return pNotify;
}

void spmFreeChildNotify(__LIBC_PSPMCHILDNOTIFY pNotify)
{
    pNotify->pNext = gpSPMHdr->pChildNotifyFreeHead;
    gpSPMHdr->pChildNotifyFreeHead = pNotify;
}

void spmFreeSignal(__LIBC_PSPMSIGNAL pSig, int pidTarget)
{
    __LIBC_PSPMHEADER pHdr = gpSPMHdr;
    // A queued record counts until it is released, however that happens:
    // dequeued, or with its target's record.
    if (pHdr->cSigActive)
        pHdr->cSigActive--;
    // Only a record sent to another process counted for its sender.
    if (pSig->pidSender && pSig->pidSender != pidTarget) {
        __LIBC_PSPMPROCESS pSender = aliveRecord(pSig->pidSender);
        if (pSender && pSender->cSigsSent)
            pSender->cSigsSent--;
    }
    // The free list holds at most kSpmSignalPoolMax records; the surplus returns to the pool,
    // where other allocations can use it.
    if (pHdr->cSigFree < kSpmSignalPoolMax) {
        pSig->pNext = pHdr->pSigFreeHead;
        pHdr->pSigFreeHead = pSig;
        pHdr->cSigFree++;
    } else {
        spmFree(pSig);
    }
}

void spmFreeProcess(__LIBC_PSPMPROCESS pProcess)
{
    freeInheritance(pProcess);
    releaseSignals(pProcess);
    releaseChildNotices(pProcess);
    if (pProcess->pTerm) {
        spmFreeChildNotify(pProcess->pTerm);
        pProcess->pTerm = nullptr;
    }
    void *volatile *ppv = &pProcess->pInherit;
    for (unsigned i = 0; i < pProcess->cPoolPointers && i < 2; ++i) {
        if (ppv[i]) {
            spmFree(ppv[i]);
            ppv[i] = nullptr;
        }
    }
    // enmState still names the old list here. Were it changed first, the unlink would miss a
    // record at the head and leave that list pointing at a free one.
    spmListUnlink(pProcess);
    pProcess->enmState = __LIBC_PROCSTATE_FREE;
    spmListPush(pProcess, __LIBC_PROCSTATE_FREE);
}

// With cReferences at 2, the first call leaves 1 and makes a zombie, and the second reaches 0 and
// frees the record. A count already at 0 is not lowered, and the record becomes or stays a zombie.
void spmZombieOrFree(__LIBC_PSPMPROCESS pProcess)
{
    SPM_ASSERT(pProcess->enmState != __LIBC_PROCSTATE_FREE);
    if (pProcess->cReferences > 0 && --pProcess->cReferences == 0) {
        spmFreeProcess(pProcess);
        return;
    }
    if (pProcess->enmState == __LIBC_PROCSTATE_ZOMBIE)
        return;
    SPM_LOG("Making process %p a zombie (pid=%#x (%d) pidParent=%#x (%d) cReferences=%d enmState=%d)\n", pProcess,
            pProcess->pid, pProcess->pid, pProcess->pidParent, pProcess->pidParent, pProcess->cReferences,
            pProcess->enmState);
    // Reaping wipes a zombie without releasing these, so they must go before it joins that list.
    freeInheritance(pProcess);
    releaseSignals(pProcess);
    releaseChildNotices(pProcess);
    spmListUnlink(pProcess);
    pProcess->enmState = __LIBC_PROCSTATE_ZOMBIE;
    spmListPush(pProcess, __LIBC_PROCSTATE_ZOMBIE);
}
