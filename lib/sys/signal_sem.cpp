// The process's signal semaphore: taken inside a must-complete section
// (the safe mutex's), so that no signal is delivered to its holder.
#include <PellanLIBC/safesem.h>
#include <PellanLIBC/signals.h>

#include "sys/signal_internal.h"

extern "C" int __libc_back_signalSemRequest(void)
{
    return __libc_Back_safesemMtxLock(&gSignalSem);
}

extern "C" void __libc_back_signalSemRelease(void)
{
    __libc_Back_safesemMtxUnlock(&gSignalSem);
}
