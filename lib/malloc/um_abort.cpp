// The slow paths of the heap: a contended heap mutex, and the end of a
// process whose heap is corrupt.
#include <stdarg.h>
#include <PellanLIBC/panic.h>
#include <os2/thread.h>

#include "heap_core.h"

extern "C" void _um_abort(const char *pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    __libc_Back_panicV(0, nullptr, pszFormat, args);
}

void umAssertFailed(const char *pszExpr, const char *pszFile, unsigned uLine)
{
    __libc_Back_panic(0, nullptr, "Assertion failed: %s, file %s, line %u\n", pszExpr, pszFile, uLine);
}

void umAbortBadFootprint(size_t footprint)
{
    _um_abort("_um_find_bucked: rsize=%x\n", footprint);
}

void umAbortFreedTwice(void *pvBlock, int fLock)
{
    _um_abort("_um_free_maybe_lock: Tried to free block twice - block=%p lock=%d\n", pvBlock, fLock);
}

void umAbortBadParent(unsigned magic, void *pvParent, void *pvBlock, int fLock)
{
    _um_abort("_um_free_maybe_lock: bad parent magic %x, parent=%p block=%p lock=%d\n", magic, pvParent, pvBlock,
              fLock);
}

void umAbortCrateMissing(_um_crate *crate, _um_crateset *cs)
{
    _um_abort("_um_crate_free: patch not found! patch=%p crate=%p crateset=%p\n", crate, crate, cs);
}

// A heap section lasts tens of nanoseconds, but when threads share a heap
// every hand-over of its mutex also moves the heap's lines between caches.
// A waiter therefore looks at the mutex less and less often (its pauses
// doubling up to a limit), which lets a holder run several sections in a
// row while its cache is warm. Once the pauses are at their limit it also
// gives up its time slice after each look, so that a holder that lost its
// processor to the waiters gets one back. Only after some 22,000 pauses
// (under a millisecond on current processors) does it sleep in the
// mutex's own wait, whose waiters mark makes every later release post and
// yield.
constexpr unsigned kFirstPauses = 32;
constexpr unsigned kMostPauses = 2048;
constexpr unsigned kSpinRounds = 16;

void umLockContended(_uheap *h)
{
    _fmutex *sem = &h->fsem;
    unsigned cPauses = kFirstPauses;
    for (unsigned iRound = 0; iRound < kSpinRounds; iRound++) {
        for (unsigned i = 0; i < cPauses; i++)
            __builtin_ia32_pause();
        if (sem->fs == _FMS_AVAILABLE && _fmutex_request(sem, _FMR_NOWAIT) == 0)
            return;
        if (cPauses < kMostPauses)
            cPauses *= 2;
        else
            DosSleep(0);
    }
    if (_fmutex_request(sem, _FMR_IGNINT) != 0)
        _fmutex_abort(sem, "request");
}
