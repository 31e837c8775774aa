// The exit handlers of a module that is being unloaded.
//
// Minimal form until atexit and on_exit exist: no module has registered a
// handler yet, so there is nothing to mark.
#include <PellanLIBC/startup_services.h>

extern "C" int __libc_atexit_unload(unsigned long hmod)
{
    return 0;
}
