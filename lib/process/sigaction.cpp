// sigaction and the BSD signal.
#include <errno.h>
#include <signal.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/signals.h>

namespace {

#define SIGAPI_LOG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_SIGNAL, __func__, __VA_ARGS__)

constexpr unsigned kBadFlags = 0xEFFFFF80U;

}  // namespace

int sigaction(int iSignalNo, const struct sigaction *pSigAct, struct sigaction *pSigActOld)
{
    if (iSignalNo < 1 || iSignalNo > SIGRTMAX || (pSigAct && (iSignalNo == SIGKILL || iSignalNo == SIGSTOP))) {
        SIGAPI_LOG("ret -1 - Invalid signal no %d\n", iSignalNo);
        errno = EINVAL;
        return -1;
    }
    if (pSigAct) {
        if (unsigned(pSigAct->sa_flags) & kBadFlags) {
            SIGAPI_LOG("ret -1 - Invalid sa_flags=%#x\n", pSigAct->sa_flags);
            errno = EINVAL;
            return -1;
        }
        __sighandler_t pfn = pSigAct->sa_handler;
        if (pfn == SIG_HOLD || pfn == SIG_ACK || pfn == SIG_ERR) {
            SIGAPI_LOG("ret -1 - Invalid sa_handler=%p\n", reinterpret_cast<void *>(pfn));
            errno = EINVAL;
            return -1;
        }
        // A bad handler address faults here, in the caller.
        if (pfn != SIG_DFL && pfn != SIG_IGN)
            (void)*reinterpret_cast<const volatile char *>(pfn);
    }
    int rc = __libc_Back_signalAction(iSignalNo, pSigAct, pSigActOld);
    if (rc < 0) {
        errno = -rc;
        return -1;
    }
    return 0;
}

__sighandler_t bsd_signal(int iSignalNo, __sighandler_t pfnHandler)
{
    if (pfnHandler == SIG_HOLD || pfnHandler == SIG_ACK) {
        SIGAPI_LOG(pfnHandler == SIG_HOLD ? "ret SIG_ERR - SIG_HOLD is not supported by BSD style signal handling!\n"
                                          : "ret SIG_ERR - SIG_ACK is not supported by BSD style signal handling!\n");
        errno = EINVAL;
        return SIG_ERR;
    }
    if (iSignalNo < 1 || iSignalNo > SIGRTMAX) {
        SIGAPI_LOG("ret SIG_ERR - Invalid signal no %d\n", iSignalNo);
        errno = EINVAL;
        return SIG_ERR;
    }
    struct sigaction act = {}, old = {};
    act.sa_handler = pfnHandler;
    if (__libc_gSignalRestartMask.__bitmap[(iSignalNo - 1) / 32] & (1UL << ((iSignalNo - 1) % 32)))
        act.sa_flags = SA_RESTART;
    if (sigaction(iSignalNo, &act, &old))
        return SIG_ERR;
    return old.sa_handler;
}

__sighandler_t signal(int iSignalNo, __sighandler_t pfnHandler)
{
    return bsd_signal(iSignalNo, pfnHandler);
}
