// What the out-of-line paths of the fast mutexes share: the event
// semaphore calls (with the selector rule), the owner checks and the fatal
// report.
#pragma once

#include <os2/errors.h>
#include <os2/semaphore.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/panic.h>
#include <sys/fmutex.h>

#include "sys/tib_selector.h"

namespace corvx0::fmutex {

// The event semaphore of a mutex: anonymous, shared when the mutex is,
// initially reset. The tracked wrappers record it, so that a forked child
// gets it back at the same handle.
inline APIRET createEventSem(HEV *phev, bool fShared)
{
    TibSelectorScope fs;
    return DosCreateEventSemEx(nullptr, phev, fShared ? DC_SEM_SHARED : 0, FALSE);
}

inline APIRET openEventSem(HEV *phev)
{
    TibSelectorScope fs;
    return DosOpenEventSemEx(nullptr, phev);
}

inline APIRET closeEventSem(HEV hev)
{
    TibSelectorScope fs;
    return DosCloseEventSemEx(hev);
}

// Wakes every waiter; 0 also when the semaphore was posted already.
APIRET postWaiters(_fmutex *sem);

// Ends the process with the deadlock report for the mutex.
[[noreturn]] void panicDeadlock(_fmutex *sem, const char *pszReason, unsigned long self);

}  // namespace corvx0::fmutex
