// Start-up of the signal engine: the process's signal semaphore (a
// signal-safe mutex) and the event that waits for signals are made.
//
// Nothing is inherited yet: no signal can be set to be ignored before the
// engine exists, so no parent leaves any.
#include <os2/semaphore.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/safesem.h>
#include <PellanLIBC/signals.h>

#include "sys/signal_internal.h"

__LIBC_SAFESEMMTX gSignalSem;
unsigned long __libc_back_ghevWait;

extern "C" int __libc_back_signalInit(void)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_BACK_SIGNAL, __func__, "\n");
    int rc = __libc_Back_safesemMtxCreate(&gSignalSem, 0);
    if (rc) {
        __LIBC_ASSERTM(__LIBC_LOG_GRP_BACK_SIGNAL, !rc, "safesemMtxCreate -> %d\n", rc);
        __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_BACK_SIGNAL, __func__, "ret -1 (mutex rc=%d)\n", rc);
        return -1;
    }
    HEV hev = 0;
    APIRET arc = DosCreateEventSemEx(nullptr, &hev, 0, FALSE);
    if (arc != NO_ERROR) {
        __LIBC_ASSERTM(__LIBC_LOG_GRP_BACK_SIGNAL, arc == NO_ERROR, "DosCreateEventSemEx -> %lu\n", arc);
        __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_BACK_SIGNAL, __func__, "ret -1 (event rc=%lu)\n", arc);
        return -1;
    }
    __libc_back_ghevWait = hev;
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_BACK_SIGNAL, __func__, "ret 0\n");
    return 0;
}
