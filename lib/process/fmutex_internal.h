// What the out-of-line paths of the fast mutexes share: the event
// semaphore calls (with the selector rule), the owner checks and the fatal
// report.
#pragma once

#include <os2/errors.h>
#include <os2/semaphore.h>
#include <PellanLIBC/panic.h>
#include <sys/fmutex.h>

#include "sys/tib_selector.h"

namespace corvx0::fmutex {

// The event semaphore of a mutex: anonymous, shared when the mutex is,
// initially reset. These are the calls a forked child must see again;
// they go through here so that the resource-tracking wrappers can take
// them over in one place.
inline APIRET createEventSem(HEV *phev, bool fShared)
{
    TibSelectorScope fs;
    return DosCreateEventSem(nullptr, phev, fShared ? DC_SEM_SHARED : 0, FALSE);
}

inline APIRET openEventSem(HEV *phev)
{
    TibSelectorScope fs;
    return DosOpenEventSem(nullptr, phev);
}

inline APIRET closeEventSem(HEV hev)
{
    TibSelectorScope fs;
    return DosCloseEventSem(hev);
}

// Wakes every waiter; 0 also when the semaphore was posted already.
APIRET postWaiters(_fmutex *sem);

// Ends the process with the deadlock report for the mutex.
[[noreturn]] void panicDeadlock(_fmutex *sem, const char *pszReason, unsigned long self);

}  // namespace corvx0::fmutex
