// The process's signal semaphore: taken inside a must-complete section
// (the safe mutex's), so that no signal is delivered to its holder.
#include <os2.h>
#include <PellanLIBC/fib.h>

#include "sys/signal_internal.h"

extern "C" int __libc_back_signalSemRequest(void)
{
    return __libc_Back_safesemMtxLock(&gmtxSignals);
}

extern "C" void __libc_back_signalSemRelease(void)
{
    __libc_Back_safesemMtxUnlock(&gmtxSignals);
}

extern "C" unsigned __libc_back_signalSemIsOwner(void)
{
    PID pid = 0;
    TID tid = 0;
    ULONG cNesting = 0;
    APIRET rc = DosQueryMutexSem(gmtxSignals.hmtx, &pid, &tid, &cNesting);
    if (rc != NO_ERROR) {
        SIG_LOG("DosQueryMutexSem(%#lx,,,,) -> rc=%d\n", gmtxSignals.hmtx, int(rc));
        return 0;
    }
    if (!cNesting || pid != __libc_GpFIBPIB->pib_ulpid || tid != _gettid())
        return 0;
    return cNesting;
}
