// The end of the interval timer at process end.
//
// Minimal form until the interval timer exists: no worker thread is ever
// started, so there is nothing to stop.
#include <PellanLIBC/signals.h>

void __libc_back_signalTimerNotifyTerm(void)
{
}
