// Delivery of a signal poke that was lost inside a must-complete section.
//
// Minimal form until the signal engine exists: nothing pokes a thread yet,
// so there is never a lost poke to deliver.
#include <PellanLIBC/signals.h>

extern "C" void __libc_Back_signalLostPoke(void)
{
}
