// The pool of big integers: free lists of the classes 0 to 15, a private
// area that is carved first and never returned, and the heap beyond it.
#include <stdlib.h>
#include <sys/fmutex.h>

#include "gdtoaimp.h"

namespace {

constexpr unsigned kcAreaUnits = 288;       // eight-byte units: 2304 bytes
constexpr int kcFreeLists = 16;

// Guards the free lists and gcAreaUsed together; a list head or the area count changes only
// between lockPool and unlockPool.
_fmutex gPoolLock = _FMUTEX_INITIALIZER_EX(0, "gdtoa lock no.0");
Bigint *gapFree[kcFreeLists];
double gadArea[kcAreaUnits];
unsigned gcAreaUsed;

void lockPool()
{
    if (_fmutex_request(&gPoolLock, _FMR_IGNINT) != 0)
        _fmutex_abort(&gPoolLock, "request");
}

void unlockPool()
{
    if (!_fmutex_is_owner(&gPoolLock))
        _fmutex_abort(&gPoolLock, "release not owner");
    if (_fmutex_release(&gPoolLock) != 0)
        _fmutex_abort(&gPoolLock, "release");
}

}  // namespace

Bigint *__Balloc_D2A(int k)
{
    if (k < 0 || k > 30)
        return nullptr;
    // Class k holds 2^k four-byte words, which fill 2^(k-1) units, with three more for the header:
    // k = 3 gives 4 + 3 = 7 units, 56 bytes. In class 0 the single word fits within the three.
    const unsigned cUnits = k == 0 ? 3u : (1u << (k - 1)) + 3;
    Bigint *b = nullptr;
    if (k < kcFreeLists) {
        lockPool();
        b = gapFree[k];
        if (b) {
            gapFree[k] = b->next;
        } else if (gcAreaUsed + cUnits <= kcAreaUnits) {
            b = reinterpret_cast<Bigint *>(&gadArea[gcAreaUsed]);
            gcAreaUsed += cUnits;
        }
        unlockPool();
    }
    // Reached with no block for classes from 16 up, or when the list is empty and the area's rest
    // is too small.
    if (!b) {
        b = static_cast<Bigint *>(malloc(cUnits * 8));
        if (!b)
            return nullptr;
    }
    b->next = nullptr;
    b->k = k;
    b->maxwds = 1 << k;
    b->sign = 0;
    b->wds = 0;
    return b;
}

void __Bfree_D2A(Bigint *b)
{
    if (!b)
        return;
    // Smaller classes go back on their list even if malloc made them, since a block carved from
    // the area must not reach free.
    if (b->k >= kcFreeLists) {
        free(b);
        return;
    }
    lockPool();
    b->next = gapFree[b->k];
    gapFree[b->k] = b;
    unlockPool();
}
