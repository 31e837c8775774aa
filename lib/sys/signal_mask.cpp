// A thread's signal mask and the pending signals it blocks.
#include <errno.h>
#include <PellanLIBC/sharedpm.h>

#include "sys/signal_internal.h"

using namespace corvx0::signals;

extern "C" int __libc_Back_signalMask(__LIBC_PTHREAD pThrd, int iHow, const sigset_t *pSigSetNew, sigset_t *pSigSetOld)
{
    if (pSigSetNew && (iHow < SIG_BLOCK || iHow > SIG_SETMASK)) {
        SIG_LOG("ret -EINVAL - iHow=%d is incorrect!\n", iHow);
        return -EINVAL;
    }
    int rc = __libc_back_signalSemRequest();
    if (rc)
        return rc;
    sigset_t old = pThrd->SigSetBlocked;
    if (pSigSetOld)
        *pSigSetOld = old;
    if (!pSigSetNew) {
        __libc_back_signalSemRelease();
        return 0;
    }
    sigset_t mask;
    for (int i = 0; i < 2; i++) {
        unsigned long ul = pSigSetNew->__bitmap[i];
        mask.__bitmap[i] = iHow == SIG_BLOCK ? old.__bitmap[i] | ul
                           : iHow == SIG_UNBLOCK ? old.__bitmap[i] & ~ul
                                                 : ul;
    }
    mask.__bitmap[1] &= 0x7FFFFFFFUL;
    stripFixed(mask);
    pThrd->SigSetBlocked = mask;
    // Signals another process queued while every thread blocked them are
    // still in shared memory: take them in now that this thread may.
    if ((old.__bitmap[0] & ~mask.__bitmap[0]) || (old.__bitmap[1] & ~mask.__bitmap[1]))
        signalScheduleSPM(pThrd);
    bool fUnblocked = false;
    for (int i = 0; i < 2; i++)
        if ((pThrd->SigSetPending.__bitmap[i] | __libc_gSignalPending.__bitmap[i]) & old.__bitmap[i]
            & ~mask.__bitmap[i])
            fUnblocked = true;
    if (fUnblocked && pThrd == __libc_threadCurrentNoAuto())
        __libc_back_signalReschedule(pThrd);
    else
        __libc_back_signalSemRelease();
    return 0;
}

extern "C" int __libc_Back_signalPending(sigset_t *pSigSet)
{
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    int rc = __libc_back_signalSemRequest();
    if (rc)
        return rc;
    // What other processes sent is taken in first; what no thread may take
    // yet stays in shared memory and counts as pending too.
    signalScheduleSPM(pThrd);
    sigset_t left = {};
    if (__libc_spmSigPending(&left) < 0)
        left = {};
    for (int i = 0; i < 2; i++)
        pSigSet->__bitmap[i] = (pThrd->SigSetPending.__bitmap[i] | __libc_gSignalPending.__bitmap[i]
                                | left.__bitmap[i])
                               & pThrd->SigSetBlocked.__bitmap[i];
    __libc_back_signalSemRelease();
    return 0;
}

extern "C" void __libc_back_signalReschedule(__LIBC_PTHREAD pThrd)
{
    signalScheduleSPM(pThrd);
    signalScheduleProcess(pThrd);
    signalDeliver(pThrd, 0, nullptr);
}
