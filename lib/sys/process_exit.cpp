// The end of the process with a status.
//
// Minimal form until the shared process manager exists: there is no
// record to note the end in; the process ends with the status, 255 when
// it lies outside 0 to 255 (compared unsigned, so negative values too).
#include <os2/process.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/startup_services.h>

extern "C" void __exit(int iStatus)
{
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_BACK_PROCESS, __func__, "iStatus=%d\n", iStatus);
    DosExit(EXIT_PROCESS, unsigned(iStatus) > 255 ? 255 : ULONG(iStatus));
}
