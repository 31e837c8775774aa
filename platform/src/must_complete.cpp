// Must-complete sections: a per-thread nesting count in tib2_usMCCount.
// While it is above 0 the thread's asynchronous events wait; they are
// dispatched when it returns to 0.
#include <os2/errors.h>
#include <os2/thread.h>

#include "async_events.h"
#include "exception_dispatch.h"

using namespace os2;

extern "C" {

OS2API APIRET APIENTRY DosEnterMustComplete(PULONG pulNesting)
{
    if (pulNesting && !probeWrite(pulNesting, sizeof(*pulNesting)))
        return ERROR_INVALID_ADDRESS;
    TIB2 &tib2 = currentThreadBlock()->tib2;
    if (tib2.tib2_usMCCount == 0xFFFF)
        return ERROR_NESTING_NOT_ALLOWED;
    ++tib2.tib2_usMCCount;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    if (pulNesting)
        *pulNesting = tib2.tib2_usMCCount;
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosExitMustComplete(PULONG pulNesting)
{
    if (pulNesting && !probeWrite(pulNesting, sizeof(*pulNesting)))
        return ERROR_INVALID_ADDRESS;
    TIB2 &tib2 = currentThreadBlock()->tib2;
    if (tib2.tib2_usMCCount == 0)
        return ERROR_ALREADY_RESET;
    --tib2.tib2_usMCCount;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    if (pulNesting)
        *pulNesting = tib2.tib2_usMCCount;
    if (tib2.tib2_usMCCount == 0)
        dispatchIfUnheld();
    return NO_ERROR;
}

}  // extern "C"
