// Delivery of a signal poke that was lost inside a must-complete section.
//
// Nothing in the library pokes a thread, so there is never a lost poke to
// deliver.
#include <PellanLIBC/signals.h>

extern "C" void __libc_Back_signalLostPoke(void)
{
}
