// sigaction and the BSD signal.
#include <errno.h>
#include <signal.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/signals.h>

namespace {

// sigaction checks a request and passes it to the back end. The older signal calls filter out the
// special handler values they do not take, check the number, and then reach sigaction through
// install, differing in the flags they add. Failures set errno and give -1 or SIG_ERR.
#define SIGAPI_LOG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_SIGNAL, __func__, __VA_ARGS__)

// The bits that are refused: only 0 to 6 and bit 28 may be set, so 0x40 passes and 0x80 does not.
constexpr unsigned kBadFlags = 0xEFFFFF80U;

}  // namespace

int sigaction(int iSignalNo, const struct sigaction *pSigAct, struct sigaction *pSigActOld)
{
    // SIGKILL and SIGSTOP are refused only when a new action is given; their current one can still
    // be queried.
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
        // These are marker values and not functions, so they must not be stored as a handler.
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

namespace {

// Signal 1 is bit 0 of word 0, so 33 is bit 0 of word 1. The number must be at least 1, which
// callers ensure with refuseSignal.
bool restarts(int iSignalNo)
{
    return __libc_gSignalRestartMask.__bitmap[(iSignalNo - 1) / 32] & (1UL << ((iSignalNo - 1) % 32));
}

// Installs the handler with an empty mask, the flags and SA_RESTART when
// the signal restarts interrupted calls: the previous handler or SIG_ERR.
__sighandler_t install(int iSignalNo, __sighandler_t pfnHandler, int fFlags)
{
    struct sigaction act = {}, old = {};
    act.sa_handler = pfnHandler;
    act.sa_flags = fFlags | (restarts(iSignalNo) ? SA_RESTART : 0);
    // Refusals by sigaction, such as SIGKILL or a handler of SIG_ERR, surface here with errno
    // already set.
    if (sigaction(iSignalNo, &act, &old))
        return SIG_ERR;
    return old.sa_handler;
}

// True means the number was refused and errno is set, so the caller just returns SIG_ERR.
bool refuseSignal(int iSignalNo)
{
    if (iSignalNo >= 1 && iSignalNo <= SIGRTMAX)
        return false;
    SIGAPI_LOG("ret SIG_ERR - Invalid signal no %d\n", iSignalNo);
    errno = EINVAL;
    return true;
}

__sighandler_t refuse(const char *pszWhy)
{
    SIGAPI_LOG("%s", pszWhy);
    errno = EINVAL;
    return SIG_ERR;
}

}  // namespace

__sighandler_t bsd_signal(int iSignalNo, __sighandler_t pfnHandler)
{
    if (pfnHandler == SIG_HOLD)
        return refuse("ret SIG_ERR - SIG_HOLD is not supported by BSD style signal handling!\n");
    if (pfnHandler == SIG_ACK)
        return refuse("ret SIG_ERR - SIG_ACK is not supported by BSD style signal handling!\n");
    if (refuseSignal(iSignalNo))
        return SIG_ERR;
    return install(iSignalNo, pfnHandler, 0);
}

__sighandler_t signal(int iSignalNo, __sighandler_t pfnHandler)
{
    return bsd_signal(iSignalNo, pfnHandler);
}

// Like bsd_signal, but SA_RESETHAND puts the default action back once the signal is delivered, so
// a handler that wants the next one must install itself again.
extern "C" __sighandler_t _signal_sysv(int iSignalNo, __sighandler_t pfnHandler)
{
    if (pfnHandler == SIG_HOLD)
        return refuse("ret SIG_ERR - SIG_HOLD is not supported by System V style signal handling!\n");
    if (pfnHandler == SIG_ACK)
        return refuse("ret SIG_ERR - SIG_ACK is not supported by System V style signal handling!\n");
    if (refuseSignal(iSignalNo))
        return SIG_ERR;
    return install(iSignalNo, pfnHandler, SA_RESETHAND);
}

extern "C" __sighandler_t _signal_os2(int iSignalNo, __sighandler_t pfnHandler)
{
    if (pfnHandler == SIG_HOLD)
        return refuse("ret SIG_ERR - SIG_HOLD is not supported by OS/2 style signal handling!\n");
    if (refuseSignal(iSignalNo))
        return SIG_ERR;
    // SA_ACK goes with every handler installed here; SIG_ACK itself installs nothing and only
    // unblocks the signal below.
    if (pfnHandler != SIG_ACK)
        return install(iSignalNo, pfnHandler, SA_ACK);
    // The handler has run: let the signal in again.
    if (iSignalNo == SIGKILL) {
        SIGAPI_LOG("invalid signal number for SIG_ACK %d\n", iSignalNo);
        errno = EINVAL;
        return SIG_ERR;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, iSignalNo);
    if (sigprocmask(SIG_UNBLOCK, &set, nullptr))
        return SIG_ERR;
    // With no new action this is a pure query: the handler stays installed and is returned as the
    // result.
    struct sigaction old = {};
    if (sigaction(iSignalNo, nullptr, &old)) {
        SIGAPI_LOG("sigaction failed when querying current signal action!\n");
        return SIG_ERR;
    }
    return old.sa_handler;
}

__sighandler_t sigset(int iSignalNo, __sighandler_t pfnHandler)
{
    if (pfnHandler == SIG_ACK || pfnHandler == SIG_ERR)
        return refuse("ret SIG_ERR - SIG_ACK is not supported by System V style signal handling!\n");
    if (refuseSignal(iSignalNo))
        return SIG_ERR;
    // Checked here because the SIG_HOLD path never reaches sigaction, which would refuse them.
    if (iSignalNo == SIGKILL || iSignalNo == SIGSTOP)
        return refuse("ret SIG_ERR - SIGKILL and SIGSTOP cannot be changed!\n");
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, iSignalNo);
    // Holding only blocks the signal; its handler stays as it was, and the result is SIG_HOLD
    // instead of the previous handler.
    if (pfnHandler == SIG_HOLD)
        return sigprocmask(SIG_BLOCK, &set, nullptr) ? SIG_ERR : SIG_HOLD;
    // Installing comes before unblocking, as a pending signal would otherwise be delivered to the
    // old handler.
    __sighandler_t pfnOld = install(iSignalNo, pfnHandler, 0);
    // A signal held before is let in again with its new disposition.
    if (pfnOld != SIG_ERR && sigprocmask(SIG_UNBLOCK, &set, nullptr))
        return SIG_ERR;
    return pfnOld;
}
