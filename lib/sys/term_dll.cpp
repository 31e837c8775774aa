// The termination back end of a module: what it registered for exit is
// marked unloaded, so that exit skips it.
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/startup_services.h>

extern "C" void __libc_Back_termDll(unsigned fFlag, unsigned long hmod)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_INITTERM, __func__, "fFlag=%#x hmod=%x\n", fFlag, hmod);
    __libc_atexit_unload(hmod);
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_INITTERM, __func__, "ret void\n");
}
