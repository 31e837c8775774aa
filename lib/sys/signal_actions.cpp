// Signal dispositions.
//
// Until the signal engine delivers signals, a handler is kept but never
// called: what a disposition decides now is what a spawned child inherits
// (the ignored signals).
#include <errno.h>
#include <signal.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/signals.h>

#include "sys/signal_internal.h"

namespace {
constexpr int kSignalMax = 63;
constexpr int kSigKill = 9, kSigStop = 17;
}  // namespace

void (*gapfnSigHandlers[64])(int);

__sighandler_t bsd_signal(int iSignalNo, __sighandler_t pfnHandler)
{
    if (iSignalNo < 1 || iSignalNo > kSignalMax ||
        ((iSignalNo == kSigKill || iSignalNo == kSigStop) && pfnHandler != SIG_DFL)) {
        errno = EINVAL;
        return SIG_ERR;
    }
    if (pfnHandler == SIG_ERR) {
        errno = EINVAL;
        return SIG_ERR;
    }
    int rc = __libc_back_signalSemRequest();
    if (rc) {
        errno = -rc;
        return SIG_ERR;
    }
    __sighandler_t pfnOld = gapfnSigHandlers[iSignalNo];
    gapfnSigHandlers[iSignalNo] = pfnHandler;
    __libc_back_signalSemRelease();
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_SIGNAL, __func__, "iSignalNo=%d pfnHandler=%p old=%p\n",
                  iSignalNo, pfnHandler, pfnOld);
    return pfnOld;
}
