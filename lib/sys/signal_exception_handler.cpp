// The library's exception handler.
//
// No exception becomes a signal: every one goes on to the next handler of
// the chain.
#include <os2/exception.h>
#include <PellanLIBC/signals.h>

extern "C" unsigned long __libc_Back_exceptionHandler(PEXCEPTIONREPORTRECORD, PEXCEPTIONREGISTRATIONRECORD,
                                                      PCONTEXTRECORD, void *)
{
    return XCPT_CONTINUE_SEARCH;
}
