// The library's exception handler.
//
// Unwinding calls do nothing. The asynchronous-termination exception that
// a poke causes becomes the delivery of the thread's signals; a real
// termination, and every other exception, goes on to the next handler of
// the chain.
#include <os2/exception.h>
#include <PellanLIBC/thread.h>

#include "sys/signal_internal.h"

namespace {

// Bit 0x20 of a raise or poke result: the exception is not ours to handle.
constexpr int kPassOn = 0x20;

}  // namespace

extern "C" unsigned long __libc_Back_exceptionHandler(PEXCEPTIONREPORTRECORD pXcptRepRec,
                                                      PEXCEPTIONREGISTRATIONRECORD pXcptRegRec, PCONTEXTRECORD pCtx,
                                                      void *pvWhatEver)
{
    if (pXcptRepRec->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND))
        return XCPT_CONTINUE_SEARCH;
    int rc;
    switch (pXcptRepRec->ExceptionNum) {
    case XCPT_ASYNC_PROCESS_TERMINATE: {
        __LIBC_PTHREAD pThrd = __libc_threadCurrentNoAuto();
        if (!pThrd || !__atomic_load_n(&pThrd->fSigBeingPoked, __ATOMIC_ACQUIRE))
            return XCPT_CONTINUE_SEARCH;
        // The exception block: the address of the handler's own arguments.
        void *apvParams[4] = {pXcptRepRec, pXcptRegRec, pCtx, pvWhatEver};
        rc = __libc_back_signalRaisePoked(apvParams, unsigned(pXcptRepRec->ExceptionInfo[0]));
        if (rc < 0)
            return XCPT_CONTINUE_SEARCH;
        break;
    }
    default:
        return XCPT_CONTINUE_SEARCH;
    }
    return rc > 0 && (rc & kPassOn) ? XCPT_CONTINUE_SEARCH : XCPT_CONTINUE_EXECUTION;
}
