// DosSleep: 0 gives up the time slice, 0xFFFFFFFF sleeps until an event
// interrupts the thread, anything else sleeps that many milliseconds or
// until an event interrupts it (ERROR_INTERRUPT).
#include <os2/errors.h>
#include <os2/thread.h>
#include <sched.h>

#include "async_events.h"

using namespace os2;

extern "C" OS2API APIRET APIENTRY DosSleep(ULONG msec)
{
    PlatformCall call;
    if (msec == 0) {
        sched_yield();
        return NO_ERROR;
    }
    ThreadEvents &ev = currentThreadBlock()->events;
    uint64_t deadline = deadlineAfter(msec);
    for (;;) {
        switch (waitOnWord(&ev.sleepWord, 0, false, deadline)) {
        case WaitEnd::TimedOut:
            return NO_ERROR;
        case WaitEnd::Interrupted:
            call.markInterrupted();
            return ERROR_INTERRUPT;
        case WaitEnd::Woken:
            break;  // a host signal that was no event: sleep on
        }
    }
}
