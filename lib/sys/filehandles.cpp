// Start-up of the descriptor table.
//
// Minimal form until the descriptor table exists: there are no descriptors
// to take over yet.
#include <PellanLIBC/startup_services.h>

extern "C" int __libc_fhInit(void)
{
    return 0;
}
