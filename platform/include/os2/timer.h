/* Event timers: an event semaphore posted once after, or every, so many
   milliseconds. The time is kept exactly; the system's granularity is the
   caller's to apply. */
#ifndef OS2_TIMER_H
#define OS2_TIMER_H

#include <os2/types.h>
#include <os2/semaphore.h>

OS2_EXTERN_C_BEGIN

typedef ULONG HTIMER;
typedef HTIMER *PHTIMER;

/* A one-shot and a repeating timer posting hsem: ERROR_TS_SEMHANDLE for no
   semaphore, ERROR_TS_NOTIMER when every timer is in use. Stopping a timer
   that is gone (a one-shot that fired, a timer already stopped) succeeds
   and never touches a newer timer; ERROR_TS_HANDLE for a handle never
   given out. */
OS2API APIRET APIENTRY DosAsyncTimer(ULONG msec, HSEM hsem, PHTIMER phtimer);
OS2API APIRET APIENTRY DosStartTimer(ULONG msec, HSEM hsem, PHTIMER phtimer);
OS2API APIRET APIENTRY DosStopTimer(HTIMER htimer);

OS2_EXTERN_C_END

#endif
