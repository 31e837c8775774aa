// Host signals that carry the platform's asynchronous events between and
// within processes. They are real-time signals, above those glibc keeps.
#pragma once

#include <signal.h>

namespace os2 {

// DosKillProcess (a plain kill) and DosSendSignalException (a queued signal
// carrying the XCPT_SIGNAL number): an XCPT_SIGNAL for thread 1 of the target.
inline int hostSignalKillProcess() { return SIGRTMIN + 0; }
// "Look at your events" for one thread of this process (async_events.h).
inline int hostSignalThreadEvent() { return SIGRTMIN + 1; }
// DosFlagProcess: a process flag is pending for the target (flag_process.h).
inline int hostSignalProcessFlag() { return SIGRTMIN + 2; }
// Reserved for the timer service.
inline int hostSignalTimer()       { return SIGRTMIN + 3; }
// DosSetPriority of another process: the request is in the signal's value.
inline int hostSignalPriority()    { return SIGRTMIN + 4; }

void installProcessSignals();
// Starts taking priority requests of other processes (thread_priority.cpp).
void installPrioritySignal();

}  // namespace os2
