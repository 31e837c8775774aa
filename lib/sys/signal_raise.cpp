// Raising a signal inside the process.
//
// Nothing can catch a signal yet and the only signal raised here is
// SIGCHLD, whose default action is to ignore it: a raise checks its
// arguments and is done.
#include <errno.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/signals.h>
#include <sys/_siginfo.h>

namespace {
constexpr int kSignalMax = 63;
}

extern "C" int __libc_back_signalRaiseInternal(struct __libc_thread *pThrd, int iSignalNo, siginfo_t *pSigInfo,
                                               void *pvQueued, unsigned fFlags)
{
    (void)pvQueued;
    if (iSignalNo < 1 || iSignalNo > kSignalMax || !pThrd) {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_BACK_SIGNAL, __func__,
                      "ret -EINVAL (iSignalNo=%d pThrd=%p)\n", iSignalNo, pThrd);
        return -EINVAL;
    }
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_BACK_SIGNAL, __func__,
                  "iSignalNo=%d si_code=%#x si_pid=%#x fFlags=%#x: ignored by default\n", iSignalNo,
                  pSigInfo ? pSigInfo->si_code : 0, pSigInfo ? pSigInfo->si_pid : 0, fFlags);
    return 0;
}
