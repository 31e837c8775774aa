// The main thread's exception registration: the library's handler, in a
// record that program start-up keeps on the main thread's stack.
//
// The handler is registered; process flag A and the signal exception
// focus are not taken.
#include <errno.h>
#include <os2/errors.h>
#include <os2/exception.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/signals.h>
#include <PellanLIBC/startup_services.h>

#include "sys/tib_selector.h"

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
    return 0;
}
