// Start-up of the file-system layer.
//
// There is no Unix root or umask to take over: the call succeeds at once.
#include <PellanLIBC/startup_services.h>

extern "C" int __libc_back_fsInit(void)
{
    return 0;
}
