// Choosing the calling thread's default heaps.
#include <PellanLIBC/thread.h>

#include "default_heaps.h"
#include "heap_core.h"

namespace {

// Swaps one heap field of the calling thread and returns the previous default, or the root heap if
// the field was empty. A null h only queries. malloc reads the regular field first, so a swap
// takes effect at once.
Heap_t umSwapDefault(Heap_t h, _uheap *__libc_thread::*pField, _uheap *pRoot)
{
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    _uheap *pPrevious = pThrd && pThrd->*pField ? pThrd->*pField : pRoot;
    if (!h)
        return pPrevious;
    if (h->magic != _UM_MAGIC_HEAP || !pThrd)
        return nullptr;
    pThrd->*pField = h;
    return pPrevious;
}

}  // namespace

extern "C" {

Heap_t _udefault(Heap_t h)
{
    return umSwapDefault(h, &__libc_thread::pRegularHeap, _um_regular_heap);
}

Heap_t _utdefault(Heap_t h)
{
    return umSwapDefault(h, &__libc_thread::pTiledHeap, _um_tiled_heap);
}

}  // extern "C"
