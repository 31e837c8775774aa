// _exit: ends the process with the status at once, without exit handlers
// or the C runtime termination.
#include <PellanLIBC/logging.h>
#include <PellanLIBC/startup_services.h>
#include <stdlib.h>

void _exit(int iStatus)
{
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_INITTERM, __func__, "ret=%d\n", iStatus);
    __exit(iStatus);
}
