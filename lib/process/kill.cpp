// kill, killpg and sigqueue: signals for processes and process groups.
#include <errno.h>
#include <signal.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/signals.h>

namespace {

// Signals go to the back end, and result turns a negative return into errno and -1. killpg negates
// its group id and goes through kill, which reads values below 1 as groups.
#define SIGAPI_LOG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_SIGNAL, __func__, __VA_ARGS__)

int result(int rc)
{
    if (rc < 0) {
        errno = -rc;
        return -1;
    }
    return 0;
}

}  // namespace

int kill(pid_t pid, int iSignalNo)
{
    // The unsigned compare refuses negative numbers too, while 0 passes on to the back end.
    if (unsigned(iSignalNo) > SIGRTMAX) {
        SIGAPI_LOG("ret -1 - Invalid signal number %d\n", iSignalNo);
        errno = EINVAL;
        return -1;
    }
    // Below 1: the process group -pid, the own one for 0; -1 is refused as
    // group 1.
    if (pid < 1)
        return result(__libc_Back_signalSendPGrp(-pid, iSignalNo));
    return result(__libc_Back_signalSendPid(pid, iSignalNo));
}

int killpg(pid_t pgrp, int iSignalNo)
{
    if (unsigned(iSignalNo) > SIGRTMAX) {
        SIGAPI_LOG("ret -1 - Invalid signal number %d\n", iSignalNo);
        errno = EINVAL;
        return -1;
    }
    // This must precede the negation: -5 would become 5, and kill would signal process 5 instead
    // of a group.
    if (pgrp < 0) {
        SIGAPI_LOG("ret -1 - Invalid process group id %d\n", pgrp);
        errno = EINVAL;
        return -1;
    }
    return kill(-pgrp, iSignalNo);
}

int sigqueue(pid_t pid, int iSignalNo, const union sigval SigVal)
{
    int rc = __libc_Back_signalQueue(pid, iSignalNo, SigVal);
    return result(rc);
}
