// The exception registration of a thread the library runs: the library's
// handler at the head of the thread's chain from its start to its end.
#include <os2/errors.h>
#include <os2/exception.h>
#include <PellanLIBC/back_thread.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/signals.h>

#include "sys/tib_selector.h"

extern "C" {

void __libc_Back_threadStartup(PEXCEPTIONREGISTRATIONRECORD pRegRec)
{
    pRegRec->prev_structure = END_OF_CHAIN;
    pRegRec->ExceptionHandler = reinterpret_cast<ERR>(__libc_Back_exceptionHandler);
    APIRET rc;
    {
        corvx0::TibSelectorScope fs;
        rc = DosSetExceptionHandler(pRegRec);
    }
    __LIBC_ASSERTM(__LIBC_LOG_GRP_BACK_THREAD, rc == NO_ERROR, "DosSetExceptionHandler failed with rc=%lu\n", rc);
}

void __libc_Back_threadEnd(PEXCEPTIONREGISTRATIONRECORD pRegRec)
{
    APIRET rc;
    {
        corvx0::TibSelectorScope fs;
        rc = DosUnsetExceptionHandler(pRegRec);
    }
    __LIBC_ASSERTM(__LIBC_LOG_GRP_BACK_THREAD, rc == NO_ERROR, "DosUnsetExceptionHandler failed with rc=%lu\n", rc);
}

}  // extern "C"
