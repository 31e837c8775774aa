// Start-up of the signal engine.
//
// The process has no signal semaphore to make and takes over no ignored
// signals: the call succeeds at once.
#include <PellanLIBC/signals.h>

extern "C" int __libc_back_signalInit(void)
{
    return 0;
}
