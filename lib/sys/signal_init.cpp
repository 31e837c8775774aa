// Start-up of the signal engine: the process's signal semaphore (a
// signal-safe mutex) and the event that waits for signals are made, and
// the signals the parent left ignored stay ignored (SIGCHLD never does).
#include <os2/semaphore.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/safesem.h>
#include <PellanLIBC/sharedpm.h>
#include <PellanLIBC/signals.h>
#include <signal.h>

#include "sys/signal_internal.h"

__LIBC_SAFESEMMTX gSignalSem;
unsigned long __libc_back_ghevWait;

namespace {

// The head of the inheritance block, as far as the signal part.
struct InheritHead {
    unsigned cb;
    void *pFHBundles;
    void *pFS;
    const __LIBC_SPMINHSIG *pSig;
};

void inheritIgnored()
{
    const auto *pHead = static_cast<const InheritHead *>(__libc_spmInheritRequest());
    if (!pHead)
        return;
    const __LIBC_SPMINHSIG *pSig = pHead->cb > 12 ? pHead->pSig : nullptr;
    if (pSig && pSig->cb >= sizeof(__LIBC_SPMINHSIG)) {
        for (int i = 1; i < 64; ++i)
            if (i != __LIBC_SIGCHLD && (pSig->SigSetIGN.__bitmap[(i - 1) / 32] >> ((i - 1) % 32) & 1))
                gapfnSigHandlers[i] = SIG_IGN;
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_BACK_SIGNAL, __func__, "Inherited ignored %08lx%08lx\n",
                      pSig->SigSetIGN.__bitmap[1], pSig->SigSetIGN.__bitmap[0]);
    }
    __libc_spmInheritRelease();
}

}  // namespace

extern "C" int __libc_back_signalInit(void)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_BACK_SIGNAL, __func__, "\n");
    int rc = __libc_Back_safesemMtxCreate(&gSignalSem, 0);
    if (rc) {
        __LIBC_ASSERTM(__LIBC_LOG_GRP_BACK_SIGNAL, !rc, "safesemMtxCreate -> %d\n", rc);
        __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_BACK_SIGNAL, __func__, "ret -1 (mutex rc=%d)\n", rc);
        return -1;
    }
    HEV hev = 0;
    APIRET arc = DosCreateEventSemEx(nullptr, &hev, 0, FALSE);
    if (arc != NO_ERROR) {
        __LIBC_ASSERTM(__LIBC_LOG_GRP_BACK_SIGNAL, arc == NO_ERROR, "DosCreateEventSemEx -> %lu\n", arc);
        __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_BACK_SIGNAL, __func__, "ret -1 (event rc=%lu)\n", arc);
        return -1;
    }
    __libc_back_ghevWait = hev;
    inheritIgnored();
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_BACK_SIGNAL, __func__, "ret 0\n");
    return 0;
}
