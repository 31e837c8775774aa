// Start-up of the descriptor table.
//
// There are no descriptors to take over: the call succeeds at once.
#include <PellanLIBC/startup_services.h>

extern "C" int __libc_fhInit(void)
{
    return 0;
}
