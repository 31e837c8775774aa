// Host signals that carry the platform's asynchronous events between and
// within processes. They are real-time signals, above those glibc keeps.
#pragma once

#include <signal.h>

namespace os2 {

// DosKillProcess: the target ends with TC_KILLPROCESS.
inline int hostSignalKillProcess() { return SIGRTMIN + 0; }
// Reserved for the thread and exception services.
inline int hostSignalThreadEvent() { return SIGRTMIN + 1; }
inline int hostSignalProcessFlag() { return SIGRTMIN + 2; }
inline int hostSignalTimer()       { return SIGRTMIN + 3; }

void installProcessSignals();

}  // namespace os2
