// The end of the process with a status: 255 when it lies outside 0 to 255
// (compared unsigned, so negative values too). The status goes into the
// process's exit notice in the shared process manager (unless an earlier
// reason was recorded), the exit list runs and the parent gets the status.
// Through exit the end is a normal one, which runs the termination of
// every module; a plain _exit runs none of it.
#include <os2/process.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/sharedpm.h>
#include <PellanLIBC/startup_services.h>

#include "startup/exit_ending.h"

extern "C" void __exit(int iStatus)
{
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_BACK_PROCESS, __func__, "iStatus=%d\n", iStatus);
    __libc_spmTerm(__LIBC_EXIT_REASON_EXIT, iStatus);
    ULONG ulResult = unsigned(iStatus) > 255 ? 255 : ULONG(iStatus);
    if (__atomic_load_n(&corvx0::gfExitEnding, __ATOMIC_ACQUIRE))
        DosExit(EXIT_PROCESS, ulResult);
    os2ExitProcessNow(ulResult);
}
