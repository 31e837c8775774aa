// Pokes: making another thread look at its signals, the exception that a
// poke causes in that thread, and a poke lost in a must-complete section.
#include <errno.h>
#include <os2.h>

#include "sys/signal_internal.h"

using namespace corvx0::signals;

// Forces an exception into another thread so that it looks at its signals, and turns that
// exception into a delivery. The flag fSigBeingPoked ties the steps together: the poker sets it,
// and the poked thread's exception, a failed kill call or the lost-poke check clears it. Whoever
// goes on to deliver clears the flag first, with the signal semaphore held, so one poke leads to
// at most one delivery.
extern "C" void __libc_back_signalPokeThread(__LIBC_PTHREAD pThrdPoke)
{
    if (__atomic_load_n(&pThrdPoke->fSigBeingPoked, __ATOMIC_ACQUIRE))
        return;
    TID tid = pThrdPoke->tid;
    DosSuspendThread(tid);
    // Set while the thread is suspended and before the kill, because an exception that finds the
    // flag at 0 is refused with -EINVAL.
    __atomic_store_n(&pThrdPoke->fSigBeingPoked, 1, __ATOMIC_RELEASE);
    APIRET rc = DosKillThread(tid);
    if (rc != NO_ERROR) {
        SIG_LOG("DosKillThread(%d) -> rc=%d\n", int(tid), int(rc));
        __atomic_store_n(&pThrdPoke->fSigBeingPoked, 0, __ATOMIC_RELEASE);
    }
    DosResumeThread(tid);
}

extern "C" int __libc_back_signalRaisePoked(void *pvXcptParams, unsigned tidPoker)
{
    __LIBC_PTHREAD pThrd = __libc_threadCurrentNoAuto();
    if (!pThrd) {
        SIG_LOG("No thread structure! This is really quite impossible!\n");
        return -EINVAL;
    }
    unsigned ms = os2MsCount();
    __atomic_store_n(&pThrd->ulSigLastTS, ms ? ms : 1, __ATOMIC_SEQ_CST);
    if (__libc_back_signalSemRequest())
        return -EINVAL;
    if (!__atomic_exchange_n(&pThrd->fSigBeingPoked, 0, __ATOMIC_ACQ_REL)) {
        __libc_back_signalSemRelease();
        return -EINVAL;
    }
    SIG_LOG("poked by thread %#x\n", tidPoker);
    int rc = signalDeliver(pThrd, 0, pvXcptParams);
    // A failed delivery becomes kDeliverDone, so a negative result means only that no poke was
    // taken.
    return rc < 0 ? kDeliverDone : rc;
}

extern "C" void __libc_Back_signalLostPoke(void)
{
    __LIBC_PTHREAD pThrd = __libc_threadCurrentNoAuto();
    if (!pThrd || !__atomic_load_n(&pThrd->fSigBeingPoked, __ATOMIC_ACQUIRE))
        return;
    unsigned ulTS = __atomic_load_n(&pThrd->ulSigLastTS, __ATOMIC_ACQUIRE);
    auto unchanged = [&] {
        return __atomic_load_n(&pThrd->fSigBeingPoked, __ATOMIC_ACQUIRE)
               && __atomic_load_n(&pThrd->ulSigLastTS, __ATOMIC_ACQUIRE) == ulTS;
    };
    for (int i = 0; i < 2; i++) {
        DosSleep(0);
        if (!unchanged())
            return;
    }
    if (__libc_back_signalSemRequest())
        return;
    // The exception may have arrived during the wait for the semaphore, so the test is repeated
    // under it.
    if (!unchanged()) {
        __libc_back_signalSemRelease();
        return;
    }
    __atomic_store_n(&pThrd->fSigBeingPoked, 0, __ATOMIC_RELEASE);
    signalDeliver(pThrd, 0, nullptr);
}
