// Taking a signal synchronously: sigtimedwait, sigwaitinfo and sigwait.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <PellanLIBC/signals.h>

// Waits for a signal of the set through the back end and returns its number, or -1 with errno. The
// other two calls are this one without a timeout.
int sigtimedwait(const sigset_t *pSigSet, siginfo_t *pSigInfo, const struct timespec *pTimeout)
{
    siginfo_t si;
    int rc = __libc_Back_signalWait(pSigSet, pSigInfo ? &si : nullptr, pTimeout);
    if (rc < 0) {
        errno = -rc;
        return -1;
    }
    if (pSigInfo)
        memcpy(pSigInfo, &si, sizeof(si));
    return rc;
}

int sigwaitinfo(const sigset_t *pSigSet, siginfo_t *pSigInfo)
{
    return sigtimedwait(pSigSet, pSigInfo, nullptr);
}

int sigwait(const sigset_t *pSigSet, int *piSignalNo)
{
    siginfo_t si;
    memset(&si, 0, sizeof(si));
    int rc = sigtimedwait(pSigSet, &si, nullptr);
    // After a failed wait this stores 0, because sigtimedwait leaves the zeroed si alone.
    if (piSignalNo)
        *piSignalNo = si.si_signo;
    return rc < 0 ? -1 : 0;
}
