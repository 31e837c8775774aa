// Signals queued for other processes of the library: each record carries
// the signal information and its sender, on the target's queue in the
// shared area. The limits keep one process from filling the pool.
#include <errno.h>
#include <string.h>

#include "sys/sharedpm_internal.h"

namespace {

// Queues signals on the target's record in shared memory and lets the target read or take them off
// again. Both send calls check their arguments, then under the lock pass each target to
// spmSigQueueProcess, which checks permission, merges duplicates, applies the limits, appends the
// record and posts the notify event. The receiver looks with __libc_spmSigPending and removes with
// __libc_spmSigDequeue. The counts raised on sending, cSigActive and the sender's cSigsSent, come
// down again in spmFreeSignal, so a record must be released through it.
constexpr int kSignals = 64;
constexpr int kSIGCONT = 19;
constexpr int kSIGCHLD = 20;
constexpr unsigned kMaxSentPerProcess = 32;

// Anyone may signal themselves and an effective uid of 0 may signal anyone. kSIGCONT also passes
// within one session; otherwise the sender's real or effective uid must equal the target's real or
// saved uid.
bool mayQueue(__LIBC_PSPMPROCESS pSelf, __LIBC_PSPMPROCESS pTarget, int iSignalNo)
{
    if (pTarget == pSelf || pSelf->euid == 0)
        return true;
    if (iSignalNo == kSIGCONT && pTarget->sid == pSelf->sid)
        return true;
    return pSelf->uid == pTarget->uid || pSelf->euid == pTarget->uid || pSelf->uid == pTarget->svuid ||
           pSelf->euid == pTarget->svuid;
}

// A recycled record comes back with its old contents, so the caller must fill in every field. Null
// means that neither the free list nor the pool had room.
__LIBC_PSPMSIGNAL spmAllocSignal()
{
    __LIBC_PSPMHEADER pHdr = gpSPMHdr;
    for (__LIBC_PSPMSIGNAL *pp = &pHdr->pSigFreeHead; *pp; pp = &(*pp)->pNext) {
        if ((*pp)->cb == sizeof(__LIBC_SPMSIGNAL)) {
            __LIBC_PSPMSIGNAL pSig = *pp;
            *pp = pSig->pNext;
            pHdr->cSigFree--;
            return pSig;
        }
    }
    return static_cast<__LIBC_PSPMSIGNAL>(spmAlloc(sizeof(__LIBC_SPMSIGNAL)));
}

int spmSigQueueProcess(__LIBC_PSPMPROCESS pTarget, int iSignalNo, const siginfo_t *pSigInfo, int fQueued,
                       bool fNoLimits)
{
    __LIBC_PSPMHEADER pHdr = gpSPMHdr;
    __LIBC_PSPMPROCESS pSelf = gpSPMSelf;
    if (!pSelf)
        return -ESRCH;
    if (!mayQueue(pSelf, pTarget, iSignalNo))
        return -EPERM;
    // Signal 0 or missing information only probes: the permission check above has run, and nothing
    // is queued.
    if (!iSignalNo || !pSigInfo)
        return 0;
    // An unqueued signal merges with any pending record of the same number. This comes before the
    // limits, so repeating a pending signal succeeds even for a sender that has used up its
    // allowance.
    if (!fQueued) {
        for (__LIBC_PSPMSIGNAL p = pTarget->pSigHead; p; p = p->pNext) {
            if (p->Info.si_signo == iSignalNo) {
                SPM_LOG("Signal %d is already pending on pid %#x (%d). (ts=%x,pid=%#x (%d))\n", iSignalNo,
                        pTarget->pid, pTarget->pid, p->Info.si_timestamp, p->Info.si_pid, p->Info.si_pid);
                return 0;
            }
        }
    }
    // A sender with 32 unreleased signals to other processes gets -EAGAIN on the next one. SIGCHLD
    // and callers passing fNoLimits are exempt, though they can still fail below for lack of
    // memory.
    if ((pHdr->cSigActive >= pHdr->cSigMaxActive || pSelf->cSigsSent >= kMaxSentPerProcess) && !fNoLimits &&
        iSignalNo != kSIGCHLD) {
        SPM_LOG("Limit reached: cSigActive=%d cSigMaxActive=%d cSigsSent=%d (max %d)\n", pHdr->cSigActive,
                pHdr->cSigMaxActive, pSelf->cSigsSent, kMaxSentPerProcess);
        return -EAGAIN;
    }
    __LIBC_PSPMSIGNAL pSig = spmAllocSignal();
    if (!pSig) {
        SPM_LOG("Out of memory! Cannot allocate %d bytes for a signal packet!\n", int(sizeof(__LIBC_SPMSIGNAL)));
        return -EAGAIN;
    }
    pSig->cb = sizeof(*pSig);
    pSig->pidSender = pSelf->pid;
    pSig->pNext = nullptr;
    memcpy(&pSig->Info, pSigInfo, sizeof(pSig->Info));
    if (fQueued)
        pSig->Info.si_flags |= __LIBC_SI_QUEUED;
    else
        pSig->Info.si_flags &= ~__LIBC_SI_QUEUED;
    // Only fields left at zero are filled in, so a caller can name another origin. The accounting
    // relies on pidSender instead, which is always the real sender.
    if (!pSig->Info.si_pid)
        pSig->Info.si_pid = pSelf->pid;
    if (!pSig->Info.si_pgrp)
        pSig->Info.si_pgrp = pSelf->pgrp;
    if (!pSig->Info.si_uid)
        pSig->Info.si_uid = pSelf->uid;

    // Appending at the tail keeps signals of one number in the order they were sent.
    __LIBC_PSPMSIGNAL *ppTail = &pTarget->pSigHead;
    while (*ppTail)
        ppTail = &(*ppTail)->pNext;
    *ppTail = pSig;
    // Signals to oneself are not counted, matching spmFreeSignal, which skips records whose sender
    // is the target.
    if (pTarget != pSelf)
        pSelf->cSigsSent++;
    pHdr->cSigActive++;
    spmPostNotify();
    return 0;
}

int checkArguments(int iSignalNo, const siginfo_t *pSigInfo)
{
    // The unsigned comparison also rejects negative numbers: -1 turns into a huge value. Accepted
    // are 0 to 63, with 0 serving as the probe.
    if (unsigned(iSignalNo) >= unsigned(kSignals)) {
        SPM_ASSERTM(false, "Invalid signal number %d\n", iSignalNo);
        return -EINVAL;
    }
    if (pSigInfo && pSigInfo->si_signo != iSignalNo) {
        SPM_ASSERTM(false, "Signal Number doesn't match the signal info!\n");
        return -EINVAL;
    }
    if (pSigInfo && pSigInfo->auReserved[5]) {
        SPM_ASSERTM(false, "Reserved field is not zero!\n");
        return -EINVAL;
    }
    return 0;
}

}  // namespace

extern "C" {

int __libc_spmSigQueue(int iSignalNo, siginfo_t *pSigInfo, int pid, int fQueued)
{
    unsigned uTS = __libc_LogEnter(nullptr, kSpmGroup, __func__, "iSignalNo=%d pSigInfo=%p pid=%#x fQueued=%d\n",
                                   iSignalNo, pSigInfo, pid, fQueued);
    int rc = checkArguments(iSignalNo, pSigInfo);
    if (!rc)
        rc = spmUnderLockRc([=] {
            __LIBC_PSPMPROCESS pTarget = spmFindAlive(pid);
            // A process whose fExeInited is not yet set is treated as if it did not exist.
            if (!pTarget || !pTarget->fExeInited)
                return -ESRCH;
            return spmSigQueueProcess(pTarget, iSignalNo, pSigInfo, fQueued, false);
        });
    __libc_LogLeave(uTS, nullptr, kSpmGroup, __func__, "ret %d\n", rc);
    return rc;
}

int __libc_spmSigQueuePGrp(int iSignalNo, siginfo_t *pSigInfo, int pgrp, int fQueued,
                           __LIBC_PFNSPMSIGNALED pfnCallback, void *pvUser)
{
    unsigned uTS = __libc_LogEnter(nullptr, kSpmGroup, __func__, "iSignalNo=%d pSigInfo=%p pgrp=%#x fQueued=%d\n",
                                   iSignalNo, pSigInfo, pgrp, fQueued);
    int rc = checkArguments(iSignalNo, pSigInfo);
    if (!rc)
        rc = spmUnderLockRc([=] {
            // Group 0 stands for the caller's own group.
            int pgrpWanted = pgrp;
            if (gpSPMSelf && (!pgrp || pgrp == gpSPMSelf->pgrp)) {
                pgrpWanted = gpSPMSelf->pgrp;
                SPM_LOG("Signalling our own process group, %#x (%d).\n", pgrpWanted, pgrpWanted);
            }
            int cSuccesses = 0;
            int rcFirstFailure = 0;
            __LIBC_PSPMPROCESS pNext;
            for (__LIBC_PSPMPROCESS p = gpSPMHdr->apHeads[__LIBC_PROCSTATE_ALIVE]; p; p = pNext) {
                // The successor is saved before spmDisposeGone can take the record off this list.
                pNext = p->pNext;
                if (p->pgrp != pgrpWanted || !p->fExeInited)
                    continue;
                if (p != gpSPMSelf && spmIsGone(p)) {
                    spmDisposeGone(p);
                    continue;
                }
                // Limits are off here, so they cannot stop a signal halfway through the group.
                int rc2 = spmSigQueueProcess(p, iSignalNo, pSigInfo, fQueued, true);
                if (!rc2) {
                    ++cSuccesses;
                    if (pfnCallback) {
                        // The callback runs with the lock held, once for each member that accepted
                        // the signal. A negative result counts as a failure, a positive one as
                        // success.
                        rc2 = pfnCallback(iSignalNo, p, pvUser);
                        if (rc2 > 0)
                            rc2 = 0;
                    }
                }
                if (rc2 && !rcFirstFailure)
                    rcFirstFailure = rc2;
            }
            // Results of 0, -EPERM and 0 give 0, since reaching some members is enough; 0 and
            // -EAGAIN give -EAGAIN. With no success the first failure is returned, or -ESRCH if no
            // member was found.
            if (!cSuccesses)
                return rcFirstFailure ? rcFirstFailure : -ESRCH;
            return rcFirstFailure == -EPERM ? 0 : rcFirstFailure;
        });
    __libc_LogLeave(uTS, nullptr, kSpmGroup, __func__, "ret %d\n", rc);
    return rc;
}

// The roles are reversed here: the other process is the sender and the caller is the target.
int __libc_spmCanSignalSelf(int pidSender, int iSignalNo)
{
    return spmUnderLockRc([=] {
        __LIBC_PSPMPROCESS pSelf = gpSPMSelf;
        __LIBC_PSPMPROCESS pSender = spmFindAlive(pidSender);
        // A process without the library counts as the super-user.
        if (!pSelf || !pSender)
            return 1;
        return mayQueue(pSender, pSelf, iSignalNo) ? 1 : 0;
    });
}

// Returns the number of pending records, which can exceed the number of bits set because queued
// signals may repeat. The caller's set is written only on success.
int __libc_spmSigPending(__sigset_t *pSigSet)
{
    __sigset_t Set = {};
    int rc = spmUnderLockRc([&Set] {
        int c = 0;
        if (__LIBC_PSPMPROCESS pSelf = gpSPMSelf) {
            for (__LIBC_PSPMSIGNAL p = pSelf->pSigHead; p; p = p->pNext, ++c) {
                // Signal 1 is bit 0, so signal 33 gives iBit 32, which is bit 0 of the second
                // word. A number of 0 wraps around and fails the range test.
                unsigned iBit = unsigned(p->Info.si_signo - 1);
                if (iBit < 64)
                    Set.__bitmap[iBit / 32] |= 1ul << (iBit % 32);
            }
        }
        return c;
    });
    if (rc >= 0)
        *pSigSet = Set;
    return rc;
}

// Takes up to cSignals records of one number, oldest first, and returns how many. cbSignal is the
// distance between array entries and may be larger than siginfo_t; unused space stays zero.
int __libc_spmSigDequeue(int iSignalNo, siginfo_t *paSignals, unsigned cSignals, size_t cbSignal)
{
    if (cbSignal < sizeof(siginfo_t)) {
        SPM_ASSERTM(false, "Invalid siginfo_t size: cbSignal=%d sizeof(siginfo_t)=%d\n", cbSignal,
                    int(sizeof(siginfo_t)));
        return -EINVAL;
    }
    memset(paSignals, 0, cSignals * cbSignal);
    return spmUnderLockRc([=] {
        unsigned c = 0;
        __LIBC_PSPMPROCESS pSelf = gpSPMSelf;
        if (!pSelf)
            return 0;
        __LIBC_PSPMSIGNAL *pp = &pSelf->pSigHead;
        while (*pp && c < cSignals) {
            __LIBC_PSPMSIGNAL pSig = *pp;
            if (pSig->Info.si_signo != iSignalNo) {
                pp = &pSig->pNext;
                continue;
            }
            // The copy is bounded by the size stored in the record as well as by siginfo_t, so it
            // never reads past the record.
            size_t cbInfo = pSig->cb - offsetof(__LIBC_SPMSIGNAL, Info);
            memcpy(reinterpret_cast<char *>(paSignals) + c * cbSignal, &pSig->Info,
                   cbInfo < sizeof(siginfo_t) ? cbInfo : sizeof(siginfo_t));
            *pp = pSig->pNext;
            // The release takes it off the count of queued records.
            spmFreeSignal(pSig, pSelf->pid);
            ++c;
        }
        return int(c);
    });
}

}  // extern "C"
