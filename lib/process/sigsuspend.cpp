// Waiting until a handler has run: sigsuspend, pause, sigpause and the
// BSD sigpause.
#include <errno.h>
#include <signal.h>
#include <unistd.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/signals.h>

namespace {

// The calling thread's mask.
sigset_t currentMask()
{
    sigset_t set;
    sigemptyset(&set);
    // With no new set the mask is only read, whatever iHow says; the set was emptied first so that
    // a failed call still returns defined contents.
    sigprocmask(SIG_UNBLOCK, nullptr, &set);
    return set;
}

}  // namespace

int sigsuspend(const sigset_t *pSigSet)
{
    int rc = __libc_Back_signalSuspend(pSigSet);
    // There is no success return: a wait that ended normally reports EINTR.
    errno = rc < 0 ? -rc : EINTR;
    return -1;
}

int pause(void)
{
    sigset_t set = currentMask();
    return sigsuspend(&set);
}

int sigpause(int iSignalNo)
{
    if (iSignalNo < 1 || iSignalNo > SIGRTMAX) {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_SIGNAL, __func__, "ret -1 - Invalid signal no %d\n",
                      iSignalNo);
        errno = EINVAL;
        return -1;
    }
    sigset_t set = currentMask();
    // Only this copy loses the signal; the thread's own mask is not changed here.
    sigdelset(&set, iSignalNo);
    return sigsuspend(&set);
}

extern "C" int __sigpause_bsd(int fBlockMask)
{
    sigset_t set;
    set.__bitmap[0] = (unsigned long)fBlockMask;
    // Signals above 32 have no bit in the int, so they are unblocked for the wait.
    set.__bitmap[1] = 0;
    return sigsuspend(&set);
}
