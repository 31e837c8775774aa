// The signal engine's process-wide state, shared by its files.
#pragma once

#include <PellanLIBC/safesem.h>

// The signal semaphore: every change of signal state is made under it.
extern __LIBC_SAFESEMMTX gSignalSem;
// The event that threads waiting for a signal sleep on.
extern unsigned long __libc_back_ghevWait;
