// The parent's side of a fork for the resource registry: the pools travel
// to the child at their own addresses with the state of their semaphores,
// the child is told to re-create every recorded object, and the recorded
// private memory follows once the child runs. The registry lock is held
// from the first stage to the last, so no record changes meanwhile.
#include <errno.h>
#include <os2.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/logging.h>

#include "dosex_internal.h"

using namespace corvx0::dosex;

namespace {

constexpr unsigned kDuplicatePool = 0x80000000u;
constexpr unsigned kDuplicateObject = 0x60000000u;

TID gtidFork;

// Records what the child needs of the pool's private semaphores: the
// forking thread's recursion count of each mutex it owns, every event's
// post count.
void recordSemaphoreState(PDOSEXHDR pPool)
{
    PID pidSelf = 0;
    PTIB ptib;
    PPIB ppib;
    if (DosGetInfoBlocks(&ptib, &ppib) == NO_ERROR)
        pidSelf = ppib->pib_ulpid;
    for (PDOSEXENTRY p = pPool->apHeads[DOSEX_TYPE_MUTEX_CREATE]; p; p = p->pNext) {
        if (!p->u.MutexCreate.hmtx)
            continue;
        PID pid = 0;
        TID tid = 0;
        ULONG cRequests = 0;
        APIRET rc = DosQueryMutexSem(p->u.MutexCreate.hmtx, &pid, &tid, &cRequests);
        __LIBC_ASSERTM(__LIBC_LOG_GRP_FORK, rc == NO_ERROR, "DosQueryMutexSem(%#lx,) -> rc=%d\n",
                       p->u.MutexCreate.hmtx, rc);
        if (rc == NO_ERROR && cRequests && pid == pidSelf && tid == gtidFork)
            p->u.MutexCreate.cCurState = USHORT(cRequests);
        else
            p->u.MutexCreate.cCurState = p->u.MutexCreate.fInitialState;
    }
    for (PDOSEXENTRY p = pPool->apHeads[DOSEX_TYPE_EVENT_CREATE]; p; p = p->pNext) {
        if (!p->u.EventCreate.hev)
            continue;
        ULONG cPosts = 0;
        APIRET rc = DosQueryEventSem(p->u.EventCreate.hev, &cPosts);
        __LIBC_ASSERTM(__LIBC_LOG_GRP_FORK, rc == NO_ERROR, "DosQueryEventSem(%#lx,) -> rc=%d\n",
                       p->u.EventCreate.hev, rc);
        p->u.EventCreate.cCurState = rc == NO_ERROR ? USHORT(cPosts) : 0;
    }
}

void endFork()
{
    gfFork = 0;
    releaseMutex();
}

int execParent(__LIBC_PFORKHANDLE pForkHandle)
{
    gtidFork = os2CurrentTid();
    if (requestMutex() != NO_ERROR)
        return -EBUSY;
    int rc = pForkHandle->pfnCompletionCallback(pForkHandle, dosexForkCleanup, nullptr, __LIBC_FORK_CTX_PARENT);
    if (rc < 0) {
        releaseMutex();
        return rc;
    }
    gfFork = 1;
    for (PDOSEXHDR pPool = gpPoolsHead; pPool; pPool = pPool->pNext) {
        DOSEXFORKCHILDALLOC Arg = {pPool, pPool->cb};
        rc = pForkHandle->pfnInvoke(pForkHandle, dosexForkChildAlloc, &Arg, sizeof(Arg));
        if (rc < 0)
            break;
        recordSemaphoreState(pPool);
        rc = pForkHandle->pfnDuplicatePages(pForkHandle, pPool, (char *)pPool + pPool->cb, kDuplicatePool);
        if (rc < 0)
            break;
    }
    if (rc >= 0) {
        PDOSEXHDR pHead = gpPoolsHead;
        rc = pForkHandle->pfnInvoke(pForkHandle, dosexForkChildProcess, &pHead, sizeof(pHead));
    }
    if (rc < 0) {
        endFork();
        return rc;
    }
    return 0;
}

int forkParent(__LIBC_PFORKHANDLE pForkHandle)
{
    for (PDOSEXHDR pPool = gpPoolsHead; pPool; pPool = pPool->pNext)
        for (PDOSEXENTRY p = pPool->apHeads[DOSEX_TYPE_MEM_ALLOC]; p; p = p->pNext) {
            char *pv = static_cast<char *>(p->u.MemAlloc.pv);
            if (!pv)
                continue;       // not filled yet: no object

            unsigned fFlags = (p->u.MemAlloc.flFlags & 0xFFF) | kDuplicateObject;
            int rc = pForkHandle->pfnDuplicatePages(pForkHandle, pv, pv + p->u.MemAlloc.cb, fFlags);
            if (rc < 0)
                return rc;      // the completion callback releases the lock
            if (rc > 0)
                return -__libc_native2errno(ULONG(rc));
        }
    endFork();
    return 0;
}

}  // namespace

int dosexForkParent(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    int rc = 0;
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_FORK, __func__, "pForkHandle=%p enmOperation=%d\n",
                                   pForkHandle, enmOperation);
    if (enmOperation == __LIBC_FORK_OP_EXEC_PARENT)
        rc = execParent(pForkHandle);
    else if (enmOperation == __LIBC_FORK_OP_FORK_PARENT)
        rc = forkParent(pForkHandle);
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_FORK, __func__, "ret %d\n", rc);
    return rc;
}
__LIBC_FORK_PARENT1(dosexForkParent, 0xFFFFFFFFu);

void dosexForkCleanup(void *pvArg, int rc, __LIBC_FORKCTX enmCtx)
{
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_FORK, __func__, "rc=%d enmCtx=%d gfFork=%d\n", rc,
                  enmCtx, gfFork);
    if (gfFork)
        endFork();
}
