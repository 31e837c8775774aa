// Delivery of process flags (DosFlagProcess) to the handlers that
// DosSetSigHandler installed.
#pragma once

namespace os2 {

// Calls the handlers of the flags that are pending for this process and
// whose handlers are free. Runs on thread 1, from the host signal
// hostSignalProcessFlag() or from whoever dispatches that event there.
// Async-signal-safe: atomics and a host signal only.
void deliverProcessFlags();

}  // namespace os2
