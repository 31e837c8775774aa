// Start-up of the signal engine.
//
// Minimal form until the signal engine exists: no signal semaphore, and no
// ignored signals to take over.
#include <PellanLIBC/signals.h>

extern "C" int __libc_back_signalInit(void)
{
    return 0;
}
