// Must-complete sections: a per-thread nesting count in tib2_usMCCount.
// While it is above 0 the thread's asynchronous events wait; they are
// dispatched when it returns to 0.
#include <os2/errors.h>
#include <os2/thread.h>

#include "async_events.h"
#include "exception_dispatch.h"

using namespace os2;

namespace {

// Whether the count may be written: it is probed unless the thread runs
// on its own stack and the count lies between where it stands and the
// stack's top, memory in use and so mapped (as the callers' counts do).
bool countWritable(PULONG pulNesting)
{
    if (tOwnsThreadBlock) {
        const TIB &tib = currentThreadBlock()->tib;
        auto p = reinterpret_cast<uintptr_t>(pulNesting);
        auto sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        auto low = reinterpret_cast<uintptr_t>(tib.tib_pstack);
        auto top = reinterpret_cast<uintptr_t>(tib.tib_pstacklimit);
        if (sp >= low && sp < top && p >= sp && p < top && top - p >= sizeof(ULONG))
            return true;
    }
    return probeWrite(pulNesting, sizeof(*pulNesting));
}

}  // namespace

extern "C" {

OS2API APIRET APIENTRY DosEnterMustComplete(PULONG pulNesting)
{
    if (pulNesting && !countWritable(pulNesting))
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
    if (pulNesting && !countWritable(pulNesting))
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
