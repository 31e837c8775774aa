// raise: the signal is sent to the own process, as kill does, with the
// sender's information.
#include <errno.h>
#include <signal.h>
#include <PellanLIBC/fib.h>
#include <PellanLIBC/signals.h>

int raise(int iSignalNo)
{
    int rc = __libc_Back_signalSendPid(int(__libc_GpFIBPIB->pib_ulpid), iSignalNo);
    if (rc < 0) {
        errno = -rc;
        return -1;
    }
    return 0;
}
