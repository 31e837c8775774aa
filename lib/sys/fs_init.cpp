// Start-up of the file-system layer.
//
// Minimal form until the file-system layer exists: there is no Unix root
// or umask to take over yet.
#include <PellanLIBC/startup_services.h>

extern "C" int __libc_back_fsInit(void)
{
    return 0;
}
