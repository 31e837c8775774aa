// The signal engine's part in a fork child, the last child callback. The
// child has the parent's actions, its forking thread keeps its mask and
// alternate stack; nothing is pending anywhere and the whole pool is
// free.
#include <os2.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>

#include "sys/signal_internal.h"

using namespace corvx0::signals;

namespace {

// The forking thread's mask and alternate stack, noted by the parent
// before the child starts, so that they arrive with the data.
struct ForkThreadState {
    sigset_t SigSetBlocked;
    void *pvSigStack;
    unsigned cbSigStack;
} gForkThread;

int signalForkParent(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    (void)pForkHandle;
    if (enmOperation != __LIBC_FORK_OP_EXEC_PARENT)
        return 0;
    gForkThread = {};
    if (__LIBC_PTHREAD pThrd = __libc_threadCurrentNoAuto())
        gForkThread = {pThrd->SigSetBlocked, pThrd->pvSigStack, pThrd->cbSigStack};
    return 0;
}

int signalForkChild(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    (void)pForkHandle;
    if (enmOperation != __LIBC_FORK_OP_FORK_CHILD)
        return 0;
    __libc_gSignalPending = {};
    gpSigQueueHead = gpSigQueueTail = nullptr;
    poolChain();
    if (__LIBC_PTHREAD pThrd = __libc_threadCurrent()) {
        pThrd->SigSetBlocked = gForkThread.SigSetBlocked;
        pThrd->pvSigStack = gForkThread.pvSigStack;
        pThrd->cbSigStack = gForkThread.cbSigStack;
        pThrd->SigSetPending = {};
        pThrd->SigQueue.pHead = pThrd->SigQueue.pTail = nullptr;
        pThrd->fSigBeingPoked = 0;
        pThrd->fSigStackActive = 0;
        pThrd->enmStatus = enmLIBCThreadStatus_unknown;
    }
    // The flag handler last: what it takes in of the signals sent before
    // it was in place must not be cleared again.
    if (gfOS2V1Handler) {
        int rc = signalInstallFlagHandler();
        if (rc)
            return rc;
        signalWakeIfQueued();
    }
    return 0;
}

}  // namespace

__LIBC_FORK_PARENT1(signalForkParent, 0x0000000FU);
__LIBC_FORK_CHILD1(signalForkChild, 0x0000000FU);
