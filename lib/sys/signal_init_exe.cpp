// Program start-up of signals: the library's exception handler in the
// main thread's registration record, the handler of process flag A, and
// the console signal focus, so that Ctrl-C and Ctrl-Break arrive as
// signal exceptions. A fork child takes the flag and the focus again.
#include <errno.h>
#include <os2/entry16.h>
#include <os2/errors.h>
#include <os2/exception.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/os2calls.h>
#include <PellanLIBC/startup_services.h>

#include "sys/signal_internal.h"
#include "sys/tib_selector.h"

namespace corvx0::signals {

int signalInstallFlagHandler()
{
    PTR16 fpHandler = 0;
    APIRET rc = os2MakeEntry16(__libc_back_signalOS2V1Handler16bit, &fpHandler);
    if (rc == NO_ERROR)
        rc = DosSetSigHandler(fpHandler, nullptr, nullptr, SIGA_ACCEPT, SIG_PFLG_A);
    if (rc != NO_ERROR) {
        SIG_ASSERTM(rc == NO_ERROR, "DosSetSigHandler failed with rc=%d\n", int(rc));
        return -__libc_native2errno(rc);
    }
    gfOS2V1Handler = 1;
    ULONG cTimes = 0;
    DosSetSignalExceptionFocus(SIG_SETFOCUS, &cTimes);
    return 0;
}

}  // namespace corvx0::signals

extern "C" int __libc_back_signalInitExe(PEXCEPTIONREGISTRATIONRECORD pRegRec)
{
    pRegRec->ExceptionHandler = reinterpret_cast<ERR>(__libc_Back_exceptionHandler);
    APIRET rc;
    {
        corvx0::TibSelectorScope fs;
        rc = DosSetExceptionHandler(pRegRec);
    }
    if (rc != NO_ERROR) {
        __libc_LogAssert(nullptr, __LIBC_LOG_GRP_BACK_SIGNAL, __func__, __FILE__, __LINE__, "rc == NO_ERROR",
                         "DosSetExceptionHandler failed with rc=%lu\n", rc);
        return -EINVAL;
    }
    return corvx0::signals::signalInstallFlagHandler();
}
