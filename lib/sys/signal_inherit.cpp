// The signal part of a spawned child's inheritance block: the ignored
// signals, which a child keeps ignoring. SIGCHLD is never passed on.
#include <errno.h>
#include <malloc.h>
#include <stdlib.h>
#include <signal.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/signals.h>

#include "sys/signal_internal.h"

int __libc_back_signalInheritPack(__LIBC_PSPMINHSIG *ppSig, unsigned *pcb)
{
    auto *pSig = static_cast<__LIBC_PSPMINHSIG>(_hmalloc(sizeof(__LIBC_SPMINHSIG)));
    if (!pSig)
        return -ENOMEM;
    pSig->cb = sizeof(*pSig);
    pSig->SigSetIGN.__bitmap[0] = pSig->SigSetIGN.__bitmap[1] = 0;
    int rc = __libc_back_signalSemRequest();
    if (rc) {
        free(pSig);
        return rc;
    }
    for (int i = 1; i < 64; ++i)
        if (i != __LIBC_SIGCHLD && gapfnSigHandlers[i] == SIG_IGN)
            pSig->SigSetIGN.__bitmap[(i - 1) / 32] |= 1UL << ((i - 1) % 32);
    __libc_back_signalSemRelease();
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_BACK_SIGNAL, __func__, "ignored %08lx%08lx\n",
                  pSig->SigSetIGN.__bitmap[1], pSig->SigSetIGN.__bitmap[0]);
    *ppSig = pSig;
    *pcb = sizeof(*pSig);
    return 0;
}
