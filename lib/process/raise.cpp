// raise: the signal is sent to the own process, as kill does, with the
// sender's information.
#include <errno.h>
#include <signal.h>
#include <PellanLIBC/fib.h>
#include <PellanLIBC/sharedpm.h>
#include <PellanLIBC/signals.h>

int raise(int iSignalNo)
{
    if (unsigned(iSignalNo) > SIGRTMAX) {
        errno = EINVAL;
        return -1;
    }
    if (!iSignalNo)
        return 0;
    siginfo_t si = {};
    si.si_signo = iSignalNo;
    si.si_code = SI_USER;
    si.si_pid = int(__libc_GpFIBPIB->pib_ulpid);
    si.si_uid = unsigned(__libc_spmGetId(__LIBC_SPMID_UID));
    int rc = __libc_Back_signalRaise(iSignalNo, &si, nullptr, 0);
    if (rc < 0) {
        errno = -rc;
        return -1;
    }
    return 0;
}
