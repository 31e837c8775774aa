// Process records and their life: registration of the calling process
// (adopting the embryo its parent made), embryos, the wait for a started
// child, references and lookups, the recording of how a process ends and
// its exit notice for the parent.
//
// A process killed outright never runs its exit-list routine, so its
// record would stay ALIVE for good: whoever meets such a record (in
// registration, reclamation, group walks, signal queueing and the
// parent's query for its notice) ends it as that routine would have.
#include <errno.h>
#include <os2/errors.h>
#include <os2/infoseg.h>
#include <os2/process.h>
#include <os2/semaphore.h>
#include <os2/thread.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>
#include <string.h>

#include "sys/sharedpm_internal.h"

namespace {

// Used by __libc_spmCreateEmbryo on earlier embryos of the same parent: one minute for any of
// them, eight seconds when the child's pid is known and that process is gone.
constexpr unsigned kOwnEmbryoStaleMs = 60000;
constexpr unsigned kOwnDeadEmbryoStaleMs = 8000;
// Limits for the wait on a child, counted from its start: 8 ms for the child to register, 130 ms
// in total once it is ALIVE.
constexpr unsigned kWaitRegisteredMs = 8;
constexpr unsigned kWaitAliveMs = 130;
// Rounds that merely yield the processor before the wait without a semaphore starts to sleep for 1
// ms.
constexpr unsigned kSpinRounds = 9;
// The exit code recorded for a process that was found killed.
constexpr int kKilledExitCode = -3;

struct Ids {
    int pid;
    int pidParent;
    int sid;
};

// Asks the system each time instead of using gpSPMSelf, which in a forked child still points to
// the parent's record.
Ids ownIds()
{
    PTIB pTib;
    PPIB pPib;
    DosGetInfoBlocks(&pTib, &pPib);
    return {int(pPib->pib_ulpid), int(pPib->pib_ulppid), int(os2LocalInfo()->sgCurrent)};
}

// The checks of a walk over a list: false ends the walk. A link back to
// the head or to the record itself is cut.
bool walkCheck(__LIBC_PSPMPROCESS p, __LIBC_SPMPROCSTAT enmState, const char *pszInvalid, const char *pszWrongState)
{
    if (!spmInArea(p)) {
        SPM_ASSERTM(spmInArea(p), pszInvalid, p);
        return false;
    }
    // A wrong state is reported but does not end the walk; only a pointer outside the area does,
    // because following it could fault.
    if (p->enmState != enmState)
        SPM_ASSERTM(p->enmState == enmState, pszWrongState, p->enmState, p->pid, p->pid);
    return true;
}

// Recognises two shapes of loop, a link back to the list's head and a link to the record itself.
// The cut makes p the last entry, so records behind a longer loop are not looked for.
bool cutCycle(__LIBC_PSPMPROCESS p, __LIBC_SPMPROCSTAT enmState)
{
    if (p->pNext && p->pNext == gpSPMHdr->apHeads[enmState]) {
        SPM_ASSERTM(p->pNext != gpSPMHdr->apHeads[enmState], "Circular list! pid=%#x (%d)\n", p->pid, p->pid);
        p->pNext = nullptr;
        return true;
    }
    if (p->pNext == p) {
        SPM_ASSERTM(p->pNext != p, "Circular list with self! pid=%#x (%d)\n", p->pid, p->pid);
        p->pNext = nullptr;
        return true;
    }
    return false;
}

// Looks for an embryo with this parent and this exact pid, and takes it even if a fallback was
// seen earlier. The fallback is the first embryo of the parent whose pid is still -1. If the list
// holds pids 0x61 and -1 for the parent, child 0x62 passes the first and gets the second.
__LIBC_PSPMPROCESS findEmbryo(const Ids &ids)
{
    __LIBC_PSPMPROCESS pFirst = nullptr;
    for (__LIBC_PSPMPROCESS p = gpSPMHdr->apHeads[__LIBC_PROCSTATE_EMBRYO]; p; p = p->pNext) {
        if (!walkCheck(p, __LIBC_PROCSTATE_EMBRYO, "Invalid pointer %p in EMBRYO list\n",
                       "Found non embryo process in embryo list! enmState=%d pid=%#x (%d)\n"))
            break;
        if (p->cReferences > 1)
            SPM_ASSERTM(p->cReferences <= 1,
                        "Invalid reference count of a process in the embryo list! cReferences=%d pid=%#x (%d)\n",
                        p->cReferences, p->pid, p->pid);
        if (p->pidParent == ids.pidParent && p->pid == ids.pid)
            return p;
        // Only an embryo whose child is not known yet: one with a pid
        // belongs to a sibling, with its inheritance block or fork handle.
        if (!pFirst && p->pidParent == ids.pidParent && p->pid == -1)
            pFirst = p;
        SPM_LOG("Walking by embryo %p (pidParent=%04x cReferences=%d)\n", p, p->pidParent, p->cReferences);
        if (cutCycle(p, __LIBC_PROCSTATE_EMBRYO))
            break;
    }
    return pFirst;
}

void adoptEmbryo(__LIBC_PSPMPROCESS p, const Ids &ids)
{
    SPM_LOG("Found my embryo %p (pidParent=%#x pid=%#x cReferences=%d uTimestamp=%04x pInherit=%p/%p)\n", p,
            p->pidParent, p->pid, p->cReferences, p->uTimestamp, p->pInherit, p->pInheritLocked);
    // The process holds a reference of its own, on top of one the creator may still have.
    p->cReferences++;
    p->pid = ids.pid;
    p->sid = ids.sid;
    // The state changes between unlink and push, so the record is at no time in a list that does
    // not match its state. The ids are filled in before that, because
    // __libc_spmWaitForChildToBecomeAlive also reads the state without the lock.
    spmListUnlink(p);
    __atomic_exchange_n(&p->enmState, __LIBC_PROCSTATE_ALIVE, __ATOMIC_SEQ_CST);
    spmListPush(p, __LIBC_PROCSTATE_ALIVE);
    gpSPMSelf = p;
}

// Looks for a record this process already has, matched by pid and parent. On the way it ends the
// records of other processes that are gone, so a registration also tidies the ALIVE list.
__LIBC_PSPMPROCESS findOwnAlive(const Ids &ids)
{
    __LIBC_PSPMPROCESS pNext;
    for (__LIBC_PSPMPROCESS p = gpSPMHdr->apHeads[__LIBC_PROCSTATE_ALIVE]; p; p = pNext) {
        if (!walkCheck(p, __LIBC_PROCSTATE_ALIVE, "Invalid pointer %p in ALIVE list\n",
                       "Found non alive process in alive list! enmState=%d pid=%#x (%d)\n"))
            break;
        // The successor is fetched before p can be disposed of, and after a loop has been cut.
        if (cutCycle(p, __LIBC_PROCSTATE_ALIVE)) {
            pNext = nullptr;
        } else {
            pNext = p->pNext;
        }
        if (p->pid == ids.pid) {
            if (p->pidParent == ids.pidParent)
                return p;
            SPM_LOG("Found pid %d with parent %d when searching for that pid but with parent %d\n", p->pid,
                    p->pidParent, ids.pidParent);
            // This pid is in use by the caller itself, so spmIsGone could not tell that the record
            // is an old one. It is passed over.
            continue;
        }
        if (spmIsGone(p))
            spmDisposeGone(p);
    }
    return nullptr;
}

// Builds a record for a process without an embryo. It starts as the leader of its own group, with
// pgrp equal to pid. When no memory is left gpSPMSelf stays null, and a later call can try again.
void newSelf(const Ids &ids)
{
    __LIBC_PSPMPROCESS p = spmAllocProcess();
    if (!p)
        return;
    p->cReferences = 1;
    p->uVersion = __LIBC_SPM_VERSION;
    p->enmState = __LIBC_PROCSTATE_ALIVE;
    p->pid = ids.pid;
    p->pidParent = ids.pidParent;
    p->uTimestamp = spmTimestamp();
    p->fExeInited = 1;
    // An empty list has its tail pointer on its own head field, so the first append writes the
    // head without a special case.
    p->ppvModuleTail = &p->pvModuleHead;
    p->sid = ids.sid;
    p->pgrp = ids.pid;
    p->ppChildNotifyTail = &p->pChildNotifyHead;
    p->cPoolPointers = 2;
    // The exit notice is allocated now, so that recording the end of the process needs no memory.
    // If this fails the process still runs, but its parent gets no notice.
    if ((p->pTerm = spmAllocChildNotify())) {
        p->pTerm->pid = ids.pid;
        p->pTerm->pgrp = ids.pid;
    }
    spmListPush(p, __LIBC_PROCSTATE_ALIVE);
    gpSPMSelf = p;
}

// True when the child has ended, or when it is ALIVE and both inheritance pointers are clear. An
// embryo is not done.
bool childDone(__LIBC_PSPMPROCESS p)
{
    // Read once, so both comparisons use the same value even when the function runs without the
    // lock.
    __LIBC_SPMPROCSTAT enmState = p->enmState;
    return enmState > __LIBC_PROCSTATE_ALIVE ||
           (enmState == __LIBC_PROCSTATE_ALIVE && !p->pInherit && !p->pInheritLocked);
}

}  // namespace

int spmOwnPid()
{
    return ownIds().pid;
}

// Asks for thread 1 of the process. Only ERROR_INVALID_PROCID counts as gone; with any other
// answer the record is kept. The test for a positive pid leaves out embryos that still have -1.
bool spmIsGone(__LIBC_PSPMPROCESS pProcess)
{
    return pProcess->pid > 0 && DosVerifyPidTid(PID(pProcess->pid), 1) == ERROR_INVALID_PROCID;
}

// Ends the embryos a parent leaves behind when it goes away, since no one else would start their
// children.
void spmCleanupEmbryos(int pidParent)
{
    __LIBC_PSPMPROCESS pNext;
    for (__LIBC_PSPMPROCESS p = gpSPMHdr->apHeads[__LIBC_PROCSTATE_EMBRYO]; p; p = pNext) {
        if (!walkCheck(p, __LIBC_PROCSTATE_EMBRYO, "Invalid pointer %p in EMBRYO list\n",
                       "Found non embryo process in embryo list! enmState=%d pid=%#x (%d)\n"))
            break;
        pNext = cutCycle(p, __LIBC_PROCSTATE_EMBRYO) ? nullptr : p->pNext;
        if (p->pidParent == pidParent) {
            SPM_LOG("Cleanup embryo %p.\n", p);
            spmZombieOrFree(p);
        }
    }
}

void spmDeliverTerm(__LIBC_PSPMPROCESS pProcess)
{
    __LIBC_PSPMCHILDNOTIFY pNotify = pProcess->pTerm;
    if (!pNotify)
        return;
    // Cleared before anything else, so a second call for the same process finds no notice and one
    // death is reported at most once.
    pProcess->pTerm = nullptr;
    __LIBC_PSPMPROCESS pParent = nullptr;
    for (__LIBC_PSPMPROCESS p = gpSPMHdr->apHeads[__LIBC_PROCSTATE_ALIVE]; p; p = p->pNext)
        if (p->pid == pProcess->pidParent && p != pProcess)
            pParent = p;
    // Without a living parent nobody can ask for the notice, so it is given back.
    if (!pParent) {
        spmFreeChildNotify(pNotify);
        return;
    }
    // The notice of an embryo was created with pid -1, and the group may have changed since, so
    // both are filled in at delivery.
    pNotify->pid = pProcess->pid;
    pNotify->pgrp = pProcess->pgrp;
    pNotify->pNext = nullptr;
    *pParent->ppChildNotifyTail = pNotify;
    pParent->ppChildNotifyTail = &pNotify->pNext;
    spmPostNotify();
}

// Does for a killed process what its exit list would have done. The record may be freed at the
// end, so callers must not touch pProcess afterwards and must have read its successor before.
void spmDisposeGone(__LIBC_PSPMPROCESS pProcess)
{
    SPM_LOG("Process %p (pid=%#x pidParent=%#x) is gone without its exit list\n", pProcess, pProcess->pid,
            pProcess->pidParent);
    spmCleanupEmbryos(pProcess->pid);
    // A reason already stored by __libc_spmTerm stands. Otherwise the end is recorded as a kill,
    // and this must come before spmDeliverTerm hands the notice to the parent.
    if (pProcess->pTerm && pProcess->pTerm->enmDeathReason == __LIBC_EXIT_REASON_NONE) {
        pProcess->pTerm->enmDeathReason = __LIBC_EXIT_REASON_KILL;
        pProcess->pTerm->iExitCode = kKilledExitCode;
    }
    spmDeliverTerm(pProcess);
    spmZombieOrFree(pProcess);
}

// Takes no reference, so the result holds only while the caller keeps the lock. A record whose
// process is gone is ended on the spot and reported as not found.
__LIBC_PSPMPROCESS spmFindAlive(int pid)
{
    for (__LIBC_PSPMPROCESS p = gpSPMHdr->apHeads[__LIBC_PROCSTATE_ALIVE]; p; p = p->pNext) {
        if (p->pid != pid)
            continue;
        if (p != gpSPMSelf && spmIsGone(p)) {
            spmDisposeGone(p);
            return nullptr;
        }
        return p;
    }
    return nullptr;
}

// Must run under the lock. The embryo comes first because it carries what the parent prepared for
// this process; then a record the process already has; a new one is the last resort.
void spmRegisterSelf()
{
    if (gpSPMSelf)
        return;
    Ids ids = ownIds();
    if (__LIBC_PSPMPROCESS p = findEmbryo(ids)) {
        adoptEmbryo(p, ids);
        return;
    }
    if (__LIBC_PSPMPROCESS p = findOwnAlive(ids)) {
        // The record is in the right list already, so one more reference is all it needs.
        p->cReferences++;
        gpSPMSelf = p;
        return;
    }
    newSelf(ids);
}

// Returns the first match without taking a reference and without asking whether the process still
// exists. Callers that give the record out must count the reference under the same lock.
__LIBC_PSPMPROCESS spmQueryProcessInState(int pid, __LIBC_SPMPROCSTAT enmState)
{
    for (__LIBC_PSPMPROCESS p = gpSPMHdr->apHeads[enmState]; p; p = p->pNext)
        if (p->pid == pid && p->enmState == enmState)
            return p;
    return nullptr;
}

extern "C" {

__LIBC_PSPMPROCESS __libc_spmSelf(void)
{
    // Once registered, a process gets its record without the lock. If two threads pass this test
    // together, spmRegisterSelf tests again under the lock and the second finds the work done.
    if (gpSPMSelf)
        return gpSPMSelf;
    return spmUnderLock(
        [] {
            spmRegisterSelf();
            return gpSPMSelf;
        },
        static_cast<__LIBC_PSPMPROCESS>(nullptr));
}

// Makes the record a child will adopt in findEmbryo. The caller must be registered, because the
// user and group ids, session, process group and nice value are copied from its own record.
__LIBC_PSPMPROCESS __libc_spmCreateEmbryo(int pidParent)
{
    unsigned uTS = __libc_LogEnter(nullptr, kSpmGroup, __func__, "pidParent=%#x\n", pidParent);
    if (!gpSPMSelf) {
        errno = EINVAL;
        __libc_LogErrorLeave(uTS, nullptr, kSpmGroup, __func__, __FILE__, __LINE__, "ret NULL (no record)\n");
        return nullptr;
    }
    __LIBC_PSPMPROCESS pEmbryo = spmUnderLock(
        [pidParent]() -> __LIBC_PSPMPROCESS {
            unsigned uNow = spmTimestamp();
            __LIBC_PSPMPROCESS pNext;
            for (__LIBC_PSPMPROCESS p = gpSPMHdr->apHeads[__LIBC_PROCSTATE_EMBRYO]; p; p = pNext) {
                pNext = p->pNext;
                // Other parents' embryos and those somebody still references are left alone.
                if (p->pidParent != pidParent || p->cReferences)
                    continue;
                unsigned cAge = uNow - p->uTimestamp;
                // An embryo aged 9000 ms goes if its child's pid is known and gone, but one with
                // pid -1 stays until 60000 ms, as its child may still be starting.
                if (cAge >= kOwnEmbryoStaleMs || (cAge >= kOwnDeadEmbryoStaleMs && p->pid != -1 && spmIsGone(p))) {
                    SPM_LOG("Reaping embryo %p pidParent=%04x pid=%08x pForkHandle=%p uTimestamp=%08x (cur %08x)\n",
                            p, p->pidParent, p->pid, p->pvForkHandle, p->uTimestamp, uNow);
                    spmFreeProcess(p);
                }
            }
            __LIBC_PSPMPROCESS p = spmAllocProcess();
            if (!p)
                return nullptr;
            __LIBC_PSPMPROCESS pSelf = gpSPMSelf;
            // This reference belongs to the caller, who gives it back with __libc_spmRelease.
            p->cReferences = 1;
            p->pidParent = pidParent;
            p->uVersion = __LIBC_SPM_VERSION;
            p->enmState = __LIBC_PROCSTATE_EMBRYO;
            // Marks the child as unknown, which is what lets findEmbryo offer this record to any
            // child of the parent.
            p->pid = -1;
            p->uid = pSelf->uid;
            p->euid = pSelf->euid;
            p->svuid = pSelf->svuid;
            p->gid = pSelf->gid;
            p->egid = pSelf->egid;
            p->svgid = pSelf->svgid;
            memcpy(p->agidGroups, pSelf->agidGroups, sizeof(p->agidGroups));
            p->uTimestamp = spmTimestamp();
            p->fExeInited = 1;
            p->ppvModuleTail = &p->pvModuleHead;
            p->sid = pSelf->sid;
            p->pgrp = pSelf->pgrp;
            p->ppChildNotifyTail = &p->pChildNotifyHead;
            p->iNice = pSelf->iNice;
            p->cPoolPointers = 2;
            if ((p->pTerm = spmAllocChildNotify())) {
                p->pTerm->pid = -1;
                p->pTerm->pgrp = p->pgrp;
            }
            spmListPush(p, __LIBC_PROCSTATE_EMBRYO);
            return p;
        },
        static_cast<__LIBC_PSPMPROCESS>(nullptr));
    __libc_LogLeave(uTS, nullptr, kSpmGroup, __func__, "ret %p\n", pEmbryo);
    return pEmbryo;
}

// Returns 1 when childDone holds and 0 when the time is up or the lock could not be used. The
// record is also read outside the lock, so the caller has to keep its reference for the whole
// wait.
int __libc_spmWaitForChildToBecomeAlive(__LIBC_PSPMPROCESS pEmbryo)
{
    unsigned uTS = __libc_LogEnter(nullptr, kSpmGroup, __func__, "pEmbryo=%p\n", pEmbryo);
    unsigned uStart = spmTimestamp();
    APIRET rcWait = 0;
    for (int cLoops = 0;; ++cLoops) {
        HEV hev = 0;
        int rc = spmUnderLock(
            [pEmbryo, &hev]() -> int {
                if (childDone(pEmbryo))
                    return 1;
                hev = gpSPMHdr->hevNotify;
                if (hev) {
                    ULONG cPosts;
                    // The reset follows the state check under the same lock. An event semaphore
                    // stays posted, so a post that comes after the reset still ends the wait
                    // below, even if it arrives before the wait begins.
                    DosResetEventSem(hev, &cPosts);
                }
                return 0;
            },
            -1);
        if (rc) {
            __libc_LogLeave(uTS, nullptr, kSpmGroup, __func__, "ret %d\n", rc > 0);
            return rc > 0;
        }
        unsigned cElapsed = spmTimestamp() - uStart;
        unsigned cWait;
        // While the child has time to register, the wait fills up the rest of the 8 ms: after 3 ms
        // it is 5.
        if (cElapsed < kWaitRegisteredMs) {
            cWait = kWaitRegisteredMs - cElapsed;
            SPM_LOG("wait %lu ms (cLoops=%d rc=%ld)\n", cWait, cLoops, rcWait);
        } else {
            // After 8 ms only a child that has become ALIVE is worth waiting for, and that until
            // 130 ms.
            if (pEmbryo->enmState != __LIBC_PROCSTATE_ALIVE || cElapsed >= kWaitAliveMs) {
                __libc_LogLeave(uTS, nullptr, kSpmGroup, __func__, "ret 0 (gave up after %u ms)\n", cElapsed);
                return 0;
            }
            // Waits in steps of at most 8 ms without passing the limit: after 20 ms the step is 8,
            // after 125 ms it is 5.
            cWait = kWaitAliveMs - cElapsed < kWaitRegisteredMs ? kWaitAliveMs - cElapsed : kWaitRegisteredMs;
            SPM_LOG("libc child - wait %lu ms (cLoops=%d rc=%ld)\n", cWait, cLoops, rcWait);
        }
        // A last look without the lock saves a wait if the child has finished in the meantime.
        if (childDone(pEmbryo)) {
            __libc_LogLeave(uTS, nullptr, kSpmGroup, __func__, "ret 1\n");
            return 1;
        }
        // A timeout is an expected result and the semaphore stays in use. After any other error
        // rcWait keeps its value, so the remaining rounds fall back to DosSleep.
        if (hev && (rcWait == 0 || rcWait == ERROR_TIMEOUT || rcWait == ERROR_SEM_TIMEOUT))
            rcWait = DosWaitEventSem(hev, cWait);
        else
            DosSleep(cLoops < int(kSpinRounds) ? 0 : 1);
    }
}

// Gives back a reference from a query or from __libc_spmCreateEmbryo. For the caller's own record
// nothing happens, which fits the queries: they return that record without counting a reference.
int __libc_spmRelease(__LIBC_PSPMPROCESS pProcess)
{
    if (pProcess == gpSPMSelf)
        return 0;
    return spmUnderLock(
        [pProcess] {
            SPM_ASSERT(pProcess->cReferences > 0);
            // A count of zero is not lowered further. An embryo kept at zero can still be adopted,
            // and reapEmbryos collects it by age if no child comes.
            if (pProcess->cReferences > 0 && --pProcess->cReferences == 0) {
                // An embryo without a fork handle waits for its child.
                if (pProcess->enmState != __LIBC_PROCSTATE_EMBRYO || pProcess->pvForkHandle)
                    spmFreeProcess(pProcess);
            }
            return 0;
        },
        -1);
}

// A pid of 0 means the caller. Other records come back with a reference that the caller must
// release, and a pid that is not found gives null.
__LIBC_PSPMPROCESS __libc_spmQueryProcess(int pid)
{
    if (pid < 0) {
        errno = EINVAL;
        return nullptr;
    }
    if (!pid || (gpSPMSelf && pid == gpSPMSelf->pid))
        return __libc_spmSelf();
    return spmUnderLock(
        [pid]() -> __LIBC_PSPMPROCESS {
            static const __LIBC_SPMPROCSTAT aenmStates[] = {__LIBC_PROCSTATE_EMBRYO, __LIBC_PROCSTATE_ALIVE,
                                                            __LIBC_PROCSTATE_ZOMBIE, __LIBC_PROCSTATE_RESERVED};
            // The living states are searched before ZOMBIE, so if a pid has been used again the
            // current process wins over the ended one.
            for (__LIBC_SPMPROCSTAT enmState : aenmStates) {
                if (__LIBC_PSPMPROCESS p = spmQueryProcessInState(pid, enmState)) {
                    p->cReferences++;
                    return p;
                }
            }
            return nullptr;
        },
        static_cast<__LIBC_PSPMPROCESS>(nullptr));
}

__LIBC_PSPMPROCESS __libc_spmQueryProcessInState(int pid, __LIBC_SPMPROCSTAT enmState)
{
    // The cast turns a negative state into a large number, so this one comparison keeps the index
    // into apHeads within its range on both sides.
    if (pid < 0 || unsigned(enmState) > __LIBC_PROCSTATE_RESERVED) {
        errno = EINVAL;
        return nullptr;
    }
    if (!pid || (gpSPMSelf && pid == gpSPMSelf->pid)) {
        __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
        return pSelf && pSelf->enmState == enmState ? pSelf : nullptr;
    }
    return spmUnderLock(
        [pid, enmState]() -> __LIBC_PSPMPROCESS {
            __LIBC_PSPMPROCESS p = spmQueryProcessInState(pid, enmState);
            if (p)
                p->cReferences++;
            return p;
        },
        static_cast<__LIBC_PSPMPROCESS>(nullptr));
}

// Notes how the process ends; the notice is handed to the parent later by spmDeliverTerm. The
// first reason recorded stands, so a later call does not change it.
void __libc_spmTerm(__LIBC_EXIT_REASON enmDeathReason, int iExitCode)
{
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kSpmGroup, __func__, "enmDeathReason=%d iExitCode=%d\n", enmDeathReason,
                  iExitCode);
    // A process that has not opened the area has no record, and its exit should not create one.
    if (!ghmtxSPM || !gpSPMHdr)
        return;
    // The locking may change errno, which has to survive this call.
    int iErr = errno;
    spmUnderLock(
        [enmDeathReason, iExitCode] {
            __LIBC_PSPMPROCESS pSelf = gpSPMSelf;
            if (pSelf && pSelf->pTerm && pSelf->pTerm->enmDeathReason == __LIBC_EXIT_REASON_NONE) {
                pSelf->pTerm->iExitCode = iExitCode;
                pSelf->pTerm->enmDeathReason = enmDeathReason;
            }
            return 0;
        },
        0);
    errno = iErr;
}

// Fetches and removes the notice of an ended child. Errors are returned as negative values, not
// through errno, and -ESRCH says that there is no notice for this pid. The buffer is then filled
// with zeros, but it is left untouched if the mutex was not obtained.
int __libc_spmQueryChildNotification(int pid, __LIBC_PSPMCHILDNOTIFY pNotify)
{
    unsigned uTS = __libc_LogEnter(nullptr, kSpmGroup, __func__, "pid=%#x pNotify=%p\n", pid, pNotify);
    __LIBC_SPMCHILDNOTIFY Notify = {};
    __LIBC_SPMXCPTREGREC RegRec;
    int rc = spmRequestMutex(&RegRec);
    if (rc) {
        __libc_LogErrorLeave(uTS, nullptr, kSpmGroup, __func__, __FILE__, __LINE__, "ret %d\n", rc);
        return rc;
    }
    rc = -ESRCH;
    if (__LIBC_PSPMPROCESS pSelf = gpSPMSelf) {
        // A child killed outright: its record is ended here, notice and all.
        __LIBC_PSPMPROCESS pChild = spmQueryProcessInState(pid, __LIBC_PROCSTATE_ALIVE);
        if (pChild && pChild->pidParent == pSelf->pid && spmIsGone(pChild))
            spmDisposeGone(pChild);

        // Walks by the address of the link, so taking out the first notice works like taking out
        // any other.
        __LIBC_PSPMCHILDNOTIFY *pp = &pSelf->pChildNotifyHead;
        while (*pp && (*pp)->pid != pid)
            pp = &(*pp)->pNext;
        if (__LIBC_PSPMCHILDNOTIFY pFound = *pp) {
            // The stored record may differ in size from the structure used here, so the smaller
            // size is copied and the rest stays zero. The link is cleared because it points into
            // the pool.
            memcpy(&Notify, pFound, pFound->cb < sizeof(Notify) ? pFound->cb : sizeof(Notify));
            Notify.pNext = nullptr;
            *pp = pFound->pNext;
            // If the last notice was taken, the tail pointer would be left in freed memory, so it
            // moves back to the link that led there.
            if (pSelf->ppChildNotifyTail == &pFound->pNext)
                pSelf->ppChildNotifyTail = pp;
            spmFreeChildNotify(pFound);
            // An embryo with this pid never registered and so left no notice. Its record is ended
            // here, while the result remains -ESRCH.
            rc = 0;
        } else if (__LIBC_PSPMPROCESS pEmbryo = spmQueryProcessInState(pid, __LIBC_PROCSTATE_EMBRYO)) {
            if (!pEmbryo->cReferences) {
                spmFreeProcess(pEmbryo);
            } else {
                pEmbryo->cReferences++;
                spmZombieOrFree(pEmbryo);
            }
        }
    }
    spmReleaseMutex(&RegRec);
    // The caller's buffer is written after the mutex is released, so a fault on it cannot happen
    // inside the lock.
    memcpy(pNotify, &Notify, sizeof(Notify));
    __libc_LogLeave(uTS, nullptr, kSpmGroup, __func__, "ret %d (iExitCode=%d enmDeathReason=%d)\n", rc,
                    Notify.iExitCode, Notify.enmDeathReason);
    return rc;
}

// Returns the previous value of the flag and sets it in one atomic step, so when it was 0 only one
// of several callers sees that. Without a record the result is 0 too.
int __libc_spmExeInited(void)
{
    __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
    if (!pSelf)
        return 0;
    return int(__atomic_exchange_n(&pSelf->fExeInited, 1u, __ATOMIC_SEQ_CST));
}

}  // extern "C"

namespace {

// Registers the process while the runtime starts, unless that has already happened.
void spmCrtInit1()
{
    if (!gpSPMSelf)
        __libc_spmSelf();
}

int spmForkChild1(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    switch (enmOperation) {
    case __LIBC_FORK_OP_EXEC_CHILD:
        if (!gpSPMSelf)
            __libc_spmSelf();
        break;
    case __LIBC_FORK_OP_FORK_CHILD: {
        if (!gpSPMHdr) {
            SPM_ASSERTM(gpSPMHdr, "gpSPMHdr is NULL after fork!!!\n");
            break;
        }
        Ids ids = ownIds();
        // The memory copied by the fork still names the parent's record here. The child's own
        // record is looked up by its real pid instead.
        gpSPMSelf = nullptr;
        __LIBC_PSPMPROCESS pSelf = __libc_spmQueryProcessInState(ids.pid, __LIBC_PROCSTATE_ALIVE);
        if (!pSelf) {
            SPM_ASSERTM(pSelf, "Couldn't find our self after fork - impossibled! pid=%lx (%ld) ppid=%lx (%ld)\n",
                        ids.pid, ids.pid, ids.pidParent, ids.pidParent);
            break;
        }
        // The record's own reference and the one just added by the query make at least two.
        SPM_ASSERTM(pSelf->cReferences >= 2, "cReferences=%d!\n", pSelf->cReferences);
        // This has to come before gpSPMSelf is set: __libc_spmRelease ignores the caller's own
        // record, and the reference from the query would then stay for good.
        __libc_spmRelease(pSelf);
        gpSPMSelf = pSelf;
        break;
    }
    default:
        break;
    }
    (void)pForkHandle;
    return 0;
}

}  // namespace

__LIBC_CRTINIT1(0100, spmCrtInit1);
__LIBC_FORK_CHILD1(spmForkChild1, 0xFFFFFFF0U);
