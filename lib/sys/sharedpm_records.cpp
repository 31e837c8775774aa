// Releasing the records the shared process manager carves from its pool:
// process records with what hangs on them, signal records and exit
// notices; and the post of the event that waiters of other processes
// watch.
#include <os2/errors.h>
#include <os2/semaphore.h>

#include "sys/sharedpm_internal.h"

namespace {

void unlinkProcess(__LIBC_PSPMPROCESS pProcess)
{
    if (pProcess->pPrev)
        pProcess->pPrev->pNext = pProcess->pNext;
    else if (unsigned(pProcess->enmState) < __LIBC_PROCSTATE_MAX &&
             gpSPMHdr->apHeads[pProcess->enmState] == pProcess)
        gpSPMHdr->apHeads[pProcess->enmState] = pProcess->pNext;
    if (pProcess->pNext)
        pProcess->pNext->pPrev = pProcess->pPrev;
    pProcess->pNext = pProcess->pPrev = nullptr;
}

__LIBC_PSPMPROCESS aliveProcess(int pid)
{
    for (__LIBC_PSPMPROCESS p = gpSPMHdr->apHeads[__LIBC_PROCSTATE_ALIVE]; p; p = p->pNext)
        if (p->pid == pid)
            return p;
    return nullptr;
}

}  // namespace

void spmPostNotify()
{
    if (!gpSPMHdr->hevNotify)
        return;
    APIRET rc2 = DosPostEventSem(gpSPMHdr->hevNotify);
    if (rc2 != NO_ERROR && rc2 != ERROR_ALREADY_POSTED)
        SPM_ASSERTM(!rc2 || rc2 == ERROR_ALREADY_POSTED, "rc2=%ld!\n", rc2);
}

void spmFreeChildNotify(__LIBC_PSPMCHILDNOTIFY pNotify)
{
    pNotify->pNext = gpSPMHdr->pChildNotifyFreeHead;
    gpSPMHdr->pChildNotifyFreeHead = pNotify;
}

void spmFreeSignal(__LIBC_PSPMSIGNAL pSig)
{
    __LIBC_PSPMHEADER pHdr = gpSPMHdr;
    // A queued record is counted until it is released, however that happens.
    if (pHdr->cSigActive)
        pHdr->cSigActive--;
    int pidSelf = gpSPMSelf ? gpSPMSelf->pid : 0;
    if (pSig->pidSender && pSig->pidSender != pidSelf) {
        __LIBC_PSPMPROCESS pSender = aliveProcess(pSig->pidSender);
        if (pSender && pSender->cSigsSent)
            pSender->cSigsSent--;
    } else if (pSig->pidSender && gpSPMSelf && gpSPMSelf->cSigsSent) {
        gpSPMSelf->cSigsSent--;
    }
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
    void *pvInherit = pProcess->pInheritLocked ? pProcess->pInheritLocked : pProcess->pInherit;
    if (pvInherit) {
        pProcess->pInherit = nullptr;
        pProcess->pInheritLocked = nullptr;
        spmFree(pvInherit);
    }

    __LIBC_PSPMSIGNAL pSig = pProcess->pSigHead;
    pProcess->pSigHead = nullptr;
    while (pSig) {
        __LIBC_PSPMSIGNAL pNext = pSig->pNext;
        spmFreeSignal(pSig);
        pSig = pNext;
    }

    __LIBC_PSPMCHILDNOTIFY pNotify = pProcess->pChildNotifyHead;
    pProcess->pChildNotifyHead = nullptr;
    pProcess->ppChildNotifyTail = &pProcess->pChildNotifyHead;
    while (pNotify) {
        __LIBC_PSPMCHILDNOTIFY pNext = pNotify->pNext;
        spmFreeChildNotify(pNotify);
        pNotify = pNext;
    }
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

    unlinkProcess(pProcess);
    pProcess->enmState = __LIBC_PROCSTATE_FREE;
    pProcess->pNext = gpSPMHdr->apHeads[__LIBC_PROCSTATE_FREE];
    if (pProcess->pNext)
        pProcess->pNext->pPrev = pProcess;
    gpSPMHdr->apHeads[__LIBC_PROCSTATE_FREE] = pProcess;
}
