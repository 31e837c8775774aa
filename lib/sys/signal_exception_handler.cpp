// The library's exception handler.
//
// Minimal form until the signal engine exists: no exception becomes a
// signal yet, so every one goes on to the next handler of the chain.
#include <os2/exception.h>
#include <PellanLIBC/signals.h>

extern "C" unsigned long __libc_Back_exceptionHandler(PEXCEPTIONREPORTRECORD, PEXCEPTIONREGISTRATIONRECORD,
                                                      PCONTEXTRECORD, void *)
{
    return XCPT_CONTINUE_SEARCH;
}
