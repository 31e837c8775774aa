// Walks over the live processes of a process group or of a user. The
// callbacks run under the lock with a reference held on the record, and
// must not call anything that takes the lock.
#include "sys/sharedpm_internal.h"

namespace {

// Calls fn for every live record that pick accepts (records of processes
// killed outright are disposed of on the way): fn's first non-zero
// result, 0 after a match, -ESRCH without one.
template <typename Pick>
int walkAlive(Pick pick, __LIBC_PFNSPMENUM pfnCallback, void *pvUser)
{
    int rc = -ESRCH;
    __LIBC_PSPMPROCESS pNext;
    for (__LIBC_PSPMPROCESS p = gpSPMHdr->apHeads[__LIBC_PROCSTATE_ALIVE]; p; p = pNext) {
        pNext = p->pNext;
        if (!pick(p))
            continue;
        if (p != gpSPMSelf && spmIsGone(p)) {
            spmDisposeGone(p);
            continue;
        }
        rc = 0;
        if (!pfnCallback)
            continue;
        p->cReferences++;
        int rcCallback = pfnCallback(p, pvUser);
        p->cReferences--;
        if (rcCallback)
            return rcCallback;
    }
    return rc;
}

int ownGroupIfZero(int pgrp)
{
    return pgrp == 0 && gpSPMSelf ? gpSPMSelf->pgrp : pgrp;
}

}  // namespace

extern "C" {

int __libc_spmValidPGrp(int pgrp, int fOnlyChildren)
{
    return spmUnderLockRc(
        [pgrp, fOnlyChildren] {
            int pgrpWanted = ownGroupIfZero(pgrp);
            int pidSelf = gpSPMSelf ? gpSPMSelf->pid : spmOwnPid();
            return walkAlive(
                [=](__LIBC_PSPMPROCESS p) {
                    return p->pgrp == pgrpWanted && (!fOnlyChildren || p->pidParent == pidSelf);
                },
                nullptr, nullptr);
        });
}

int __libc_spmEnumProcessesByPGrp(int pgrp, __LIBC_PFNSPMENUM pfnCallback, void *pvUser)
{
    if (pgrp < 0)
        return -EINVAL;
    return spmUnderLockRc(
        [=] {
            int pgrpWanted = ownGroupIfZero(pgrp);
            return walkAlive([pgrpWanted](__LIBC_PSPMPROCESS p) { return p->pgrp == pgrpWanted; }, pfnCallback,
                             pvUser);
        });
}

int __libc_spmEnumProcessesByUser(unsigned uid, __LIBC_PFNSPMENUM pfnCallback, void *pvUser)
{
    return spmUnderLockRc(
        [=] { return walkAlive([uid](__LIBC_PSPMPROCESS p) { return p->euid == uid; }, pfnCallback, pvUser); });
}

}  // extern "C"
