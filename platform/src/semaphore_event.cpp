// Event semaphores. A post raises the post generation (the futex word) and
// wakes every waiter; a waiter that saw the generation change is released
// even if the event was reset again before it ran.
#include <os2/errors.h>
#include <os2/semaphore.h>

#include "async_events.h"
#include "exception_dispatch.h"
#include "semaphore_store.h"

using namespace os2;

namespace {

// Passed to createSemaphore, which runs it before the record's kind is set. No handle resolves to
// the record yet, so a plain store is enough.
void initEvent(SemRecord &rec, uint32_t posted)
{
    // Created posted counts as posted once.
    rec.state = posted ? (kEventPosted | 1) : 0;
}

// closeSemaphore asks this before giving up an open. The waiters counted are this process's own,
// so threads of other processes waiting on a shared event don't hold up the close.
bool eventBusy(const SemRecord &, uint32_t waiters)
{
    return waiters != 0;
}

}  // namespace

extern "C" {

OS2API APIRET APIENTRY DosCreateEventSem(PCSZ pszName, PHEV phev, ULONG flAttr, BOOL32 fState)
{
    PlatformCall call;
    // Probed before anything is created, so that a bad pointer can't leave an open semaphore whose
    // handle the caller never got.
    if (!probeWrite(phev, sizeof(*phev)))
        return ERROR_INVALID_ADDRESS;
    HSEM h;
    APIRET rc = createSemaphore(pszName, flAttr, SemKind::Event, initEvent, fState != 0, &h);
    if (rc == NO_ERROR)
        *phev = h;
    return rc;
}

OS2API APIRET APIENTRY DosOpenEventSem(PCSZ pszName, PHEV phev)
{
    PlatformCall call;
    if (!probeWrite(phev, sizeof(*phev)))
        return ERROR_INVALID_ADDRESS;
    // Without a name, the handle passed in selects the semaphore to open once more.
    HSEM h = *phev;
    APIRET rc = openSemaphore(pszName, SemKind::Event, &h);
    if (rc == NO_ERROR)
        *phev = h;
    return rc;
}

OS2API APIRET APIENTRY DosCloseEventSem(HEV hev)
{
    PlatformCall call;
    return closeSemaphore(hev, SemKind::Event, eventBusy);
}

OS2API APIRET APIENTRY DosPostEventSem(HEV hev)
{
    PlatformCall call;
    SemRef ref;
    if (APIRET rc = resolveSemaphore(hev, SemKind::Event, &ref))
        return rc;
    SemRecord &rec = *ref.rec;
    uint32_t old = __atomic_load_n(&rec.state, __ATOMIC_ACQUIRE);
    uint32_t count;
    // Posts to a posted event still count: from reset, two posts give counts 1 and 2, the second
    // returning ERROR_ALREADY_POSTED. A failed exchange reloads old, so the limit is checked
    // again.
    do {
        count = old & kPostCountMask;
        if (count == kPostCountMask)
            return ERROR_TOO_MANY_POSTS;
    } while (!__atomic_compare_exchange_n(&rec.state, &old, (count + 1) | kEventPosted, false, __ATOMIC_ACQ_REL,
                                          __ATOMIC_ACQUIRE));
    if (old & kEventPosted)
        return ERROR_ALREADY_POSTED;
    // Raised only after the state is posted. The other way round, a waiter could read the new
    // generation with the old state and sleep through this post.
    __atomic_add_fetch(&rec.word, 1, __ATOMIC_RELEASE);
    wakeWord(&rec.word, INT32_MAX, ref.shared);
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosResetEventSem(HEV hev, PULONG pulPostCt)
{
    PlatformCall call;
    if (!probeWrite(pulPostCt, sizeof(*pulPostCt)))
        return ERROR_INVALID_ADDRESS;
    SemRef ref;
    if (APIRET rc = resolveSemaphore(hev, SemKind::Event, &ref))
        return rc;
    // One exchange reads and clears, so a concurrent post falls wholly before or after the reset.
    // The generation stays as it is.
    uint32_t old = __atomic_exchange_n(&ref.rec->state, 0, __ATOMIC_ACQ_REL);
    *pulPostCt = old & kPostCountMask;
    return old & kEventPosted ? NO_ERROR : ERROR_ALREADY_RESET;
}

OS2API APIRET APIENTRY DosQueryEventSem(HEV hev, PULONG pulPostCt)
{
    PlatformCall call;
    if (!probeWrite(pulPostCt, sizeof(*pulPostCt)))
        return ERROR_INVALID_ADDRESS;
    SemRef ref;
    if (APIRET rc = resolveSemaphore(hev, SemKind::Event, &ref))
        return rc;
    *pulPostCt = __atomic_load_n(&ref.rec->state, __ATOMIC_ACQUIRE) & kPostCountMask;
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosWaitEventSem(HEV hev, ULONG ulTimeout)
{
    PlatformCall call;
    SemRef ref;
    if (APIRET rc = resolveSemaphore(hev, SemKind::Event, &ref))
        return rc;
    SemRecord &rec = *ref.rec;
    // Fixed once, so going round the loop doesn't lengthen the time-out.
    uint64_t deadline = deadlineAfter(ulTimeout);
    for (;;) {
        // Read before the state: if a post follows, the word no longer equals this value.
        uint32_t generation = __atomic_load_n(&rec.word, __ATOMIC_ACQUIRE);
        if (__atomic_load_n(&rec.state, __ATOMIC_ACQUIRE) & kEventPosted)
            return NO_ERROR;
        if (ulTimeout == SEM_IMMEDIATE_RETURN)
            return ERROR_TIMEOUT;
        __atomic_add_fetch(ref.waiters, 1, __ATOMIC_ACQ_REL);
        WaitEnd end = waitOnWord(&rec.word, generation, ref.shared, deadline);
        __atomic_sub_fetch(ref.waiters, 1, __ATOMIC_ACQ_REL);
        // Checked before the generation, because freeing the record raises the word too and would
        // pass for a post.
        if (__atomic_load_n(&rec.kind, __ATOMIC_ACQUIRE) != SemKind::Event)
            return ERROR_INVALID_HANDLE;  // closed while we waited
        // Comes before the time-out test, so a post that arrives just as time runs out still
        // counts.
        if (__atomic_load_n(&rec.word, __ATOMIC_ACQUIRE) != generation)
            return NO_ERROR;  // posted while we waited
        if (end == WaitEnd::TimedOut)
            return ERROR_TIMEOUT;
        if (end == WaitEnd::Interrupted) {
            call.markInterrupted();
            return ERROR_INTERRUPT;
        }
    }
}

}  // extern "C"
