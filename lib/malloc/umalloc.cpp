// Allocating from a given heap.
#include <errno.h>

#include "heap_core.h"

namespace {

inline void umCheckHeap(_uheap *h)
{
    UM_ASSERT(h && h->magic == _UM_MAGIC_HEAP);
}

inline void *umAllocLocked(_uheap *h, size_t n, size_t a, unsigned flags)
{
    UmLockGuard guard(h);
    return umAllocNoLock(h, n, a, flags);
}

// The same for the calls that leave errno as it was whatever happens: the
// provider may have set it on the way to a failure.
inline void *umAllocLockedKeepErrno(_uheap *h, size_t n, size_t a, unsigned flags)
{
    int *piErrNo = &errno;
    int iErrNo = *piErrNo;
    void *pv = umAllocLocked(h, n, a, flags);
    if (__builtin_expect(!pv, 0))
        *piErrNo = iErrNo;
    return pv;
}

// count * size, false when it does not fit in 32 bits.
inline bool umArraySize(size_t count, size_t size, size_t *pcb)
{
    return !__builtin_mul_overflow(count, size, pcb);
}

}  // namespace

void umSetNoMemory()
{
    errno = ENOMEM;
}

extern "C" {

void *_umalloc(Heap_t h, size_t n)
{
    return umMallocFrom(h, n);
}

void *_ucalloc(Heap_t h, size_t count, size_t size)
{
    umCheckHeap(h);
    size_t n;
    if (!umArraySize(count, size, &n))
        return nullptr;
    return umAllocLockedKeepErrno(h, n, umStandardAlignment(size),
                                  _UMFI_ZERO | ((h->type & _HEAP_TILED) ? _UMFI_TILED : 0));
}

void *_utmalloc(Heap_t h, size_t n)
{
    umCheckHeap(h);
    if (h->type & _HEAP_HIGHMEM)
        return nullptr;
    return umAllocLockedKeepErrno(h, n, 4, _UMFI_TILED);
}

void *_utcalloc(Heap_t h, size_t count, size_t size)
{
    umCheckHeap(h);
    size_t n;
    if ((h->type & _HEAP_HIGHMEM) || !umArraySize(count, size, &n))
        return nullptr;
    return umAllocLockedKeepErrno(h, n, 4, _UMFI_TILED | _UMFI_ZERO);
}

unsigned _uheap_type(Heap_t h)
{
    return h && h->magic == _UM_MAGIC_HEAP ? h->type : 0;
}

}  // extern "C"
