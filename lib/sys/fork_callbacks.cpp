// Running the fork callbacks: the modules in registration order, and each
// module's parent and child sets sorted by descending priority. A set is
// either terminated (-2, the entries, 0) or counted (N+1, -1, N entries,
// the set pointer at the count or at the -1); anything else is empty.
#include <errno.h>
#include <os2/process.h>
#include <PellanLIBC/sharedpm.h>
#include <stdlib.h>

#include "sys/fork_internal.h"

namespace {

constexpr unsigned kTerminated = 0xFFFFFFFEU;
constexpr unsigned kCounted = 0xFFFFFFFFU;

// The entries of a set and their count; false for an empty set.
bool setEntries(__LIBC_PFORKCALLBACK *papSet, __LIBC_PFORKCALLBACK **ppaEntries, size_t *pc)
{
    // A null set counts as empty, so a module may leave out its parent or child set.
    if (!papSet)
        return false;
    auto *pau = reinterpret_cast<unsigned *>(papSet);
    size_t c = 0;
    if (pau[0] == kTerminated) {
        while (pau[1 + c])
            ++c;
        *ppaEntries = papSet + 1;
    } else if (pau[0] == kCounted && pau[-1] >= 1) {
        // The stored count is one more than the entries. For three entries the words are 4, -1, a,
        // b, c: with the set pointer at the -1 the 4 is read just before it, with the pointer at
        // the 4 the entries start two words on. Both give c = 3.
        c = pau[-1] - 1;
        *ppaEntries = papSet + 1;
    } else if (pau[1] == kCounted && pau[0] >= 1) {
        c = pau[0] - 1;
        *ppaEntries = papSet + 2;
    } else {
        return false;
    }
    *pc = c;
    return c != 0;
}

int byDescendingPriority(const void *pv1, const void *pv2)
{
    unsigned u1 = (*static_cast<__LIBC_PFORKCALLBACK const *>(pv1))->uPriority;
    unsigned u2 = (*static_cast<__LIBC_PFORKCALLBACK const *>(pv2))->uPriority;
    // Compared rather than subtracted, since the difference of two unsigned priorities may not fit
    // an int. Entries of equal priority get no fixed order from qsort.
    return u1 > u2 ? -1 : u1 < u2 ? 1 : 0;
}

}  // namespace

extern "C" {

// Sorts the set's own array in place, so later runs of the same array find the order without
// sorting again.
void __libc_back_forkSetSort(__LIBC_PFORKCALLBACK *papSet)
{
    __LIBC_PFORKCALLBACK *paEntries;
    size_t c;
    if (setEntries(papSet, &paEntries, &c))
        qsort(paEntries, c, sizeof(*paEntries), byDescendingPriority);
}

int __libc_back_forkSetRun(__LIBC_PFORKCALLBACK *papSet, __LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    __LIBC_PFORKCALLBACK *paEntries;
    size_t c;
    if (!setEntries(papSet, &paEntries, &c))
        return 0;
    int rcRet = 0;
    for (size_t i = 0; i < c; ++i) {
        __LIBC_PFORKCALLBACK pCallback = paEntries[i];
        int rc = pCallback->pfnCallback(pForkHandle, enmOperation);
        if (rc < 0) {
            FORK_ASSERTM(rc >= 0, "Callback %p in %p with priority %#x failed with rc=%d\n", pCallback->pfnCallback,
                         pCallback, pCallback->uPriority, rc);
            // A negative result ends the run at once, and the lower priorities are not called.
            return rc;
        }
        if (rc > 0) {
            FORK_LOG("Callback %p in %p with priority %#x returned warning rc=%d\n", pCallback->pfnCallback,
                     pCallback, pCallback->uPriority, rc);
            // A later warning replaces an earlier one: results 0, 5, 0, 7 return 7.
            rcRet = rc;
        }
    }
    return rcRet;
}

int __libc_back_forkModulesRun(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
    if (!pSelf)
        return -ENOSYS;
    int rcRet = 0;
    for (auto *pModule = static_cast<__LIBC_PFORKMODULE>(pSelf->pvModuleHead); pModule; pModule = pModule->pNext) {
        int rc = pModule->pfnAtFork(pModule, pForkHandle, enmOperation);
        if (rc < 0) {
            FORK_LOG("Check parent returned %s rc=%d pModule=%p\n", "error", rc, pModule);
            return rc;
        }
        if (rc > 0) {
            FORK_LOG("Check parent returned %s rc=%d pModule=%p\n", "warning", rc, pModule);
            // Unlike within a set, the first module's warning is kept here: 5 then 7 returns 5.
            if (!rcRet)
                rcRet = rc;
        }
    }
    return rcRet;
}

int __libc_ForkDefaultModuleCallback(__LIBC_PFORKMODULE pModule, __LIBC_PFORKHANDLE pForkHandle,
                                     __LIBC_FORKOP enmOperation)
{
    switch (enmOperation) {
    case __LIBC_FORK_OP_EXEC_PARENT:
        __libc_back_forkSetSort(pModule->papParent1);
        return __libc_back_forkSetRun(pModule->papParent1, pForkHandle, enmOperation);
    case __LIBC_FORK_OP_FORK_PARENT: {
        // The data segment goes ahead of the callbacks: packets are applied in buffer order, so
        // what a callback sends afterwards acts on data already copied. The callbacks run in the
        // order that the sort at EXEC_PARENT left.
        int rc = pForkHandle->pfnDuplicatePages(pForkHandle, pModule->pvDataSegBase, pModule->pvDataSegEnd, 0);
        if (rc < 0)
            return rc;
        return __libc_back_forkSetRun(pModule->papParent1, pForkHandle, enmOperation);
    }
    case __LIBC_FORK_OP_EXEC_CHILD:
    case __LIBC_FORK_OP_FORK_CHILD:
        // Sorted for both operations, because a set inside the data segment is overwritten by the
        // parent's copy between them, which undoes the first sort.
        __libc_back_forkSetSort(pModule->papChild1);
        return __libc_back_forkSetRun(pModule->papChild1, pForkHandle, enmOperation);
    default:
        FORK_ASSERTM(false, "%d is an invalid fork operation!\n", enmOperation);
        // Raises an illegal instruction exception, which both fork exception handlers count as a
        // fault.
        __asm__ __volatile__("ud2");
        __builtin_unreachable();
    }
}

}  // extern "C"
