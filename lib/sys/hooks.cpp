// The hook libraries named in LIBC_HOOK_DLLS.
//
// Minimal form until the hook loader exists: the setting is noted in the
// log and no library is loaded.
#include <PellanLIBC/logging.h>
#include <PellanLIBC/startup_services.h>

extern "C" void __libc_back_hooksInit(const char *pszSpec, unsigned long hmod)
{
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_INITTERM, __func__,
                  "LIBC_HOOK_DLLS='%s' (hmod=%#lx): hook libraries are not loaded yet\n", pszSpec, hmod);
}
