// The signal engine's process-wide state, shared by its files.
#pragma once

#include <PellanLIBC/safesem.h>

// The signal semaphore: every change of signal state is made under it.
extern __LIBC_SAFESEMMTX gSignalSem;
// The event that threads waiting for a signal sleep on.
extern unsigned long __libc_back_ghevWait;

// The disposition of each signal 1 to 63 (index 0 unused): SIG_DFL,
// SIG_IGN or a handler. Changed under the signal semaphore.
extern void (*gapfnSigHandlers[64])(int);
