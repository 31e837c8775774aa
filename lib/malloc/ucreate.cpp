// Creating a heap over memory the caller gives: the header at its start,
// the rest as the first segment.
#include "heap_core.h"

namespace {

// A heap is built inside the caller's memory: the type and size are checked, the start is aligned,
// the header is filled in and its mutex made, and the rest becomes the first segment. The magic
// marks a usable heap, and _uaddmem refuses a heap without it. Later memory is added under the
// heap's lock.
bool umTypeValid(unsigned type)
{
    if (type & ~unsigned(_HEAP_REGULAR | _HEAP_TILED | _HEAP_SHARED | _HEAP_HIGHMEM))
        return false;
    // Exactly one of regular and tiled must be set; both or neither is refused.
    if (!(type & _HEAP_REGULAR) == !(type & _HEAP_TILED))
        return false;
    return !((type & _HEAP_TILED) && (type & _HEAP_HIGHMEM));
}

}  // namespace

extern "C" {

Heap_t _ucreate2(void *pvMemory, size_t cb, int fClean, unsigned type, _um_alloc_fun pfnAlloc,
                 _um_release_fun pfnRelease, _um_expand_fun pfnExpand, _um_shrink_fun pfnShrink)
{
    // Testing cb < 512 first keeps cb - 512 from wrapping.
    if (!umTypeValid(type) || !pvMemory || cb < 512 || cb - 512 > 0x40000000)
        return nullptr;
    uintptr_t mem = reinterpret_cast<uintptr_t>(pvMemory);
    uintptr_t aligned = (mem + 3) & ~uintptr_t(3);
    // The first test catches an address that wrapped to 0 when rounded up. The second counts the
    // skipped bytes: 512 bytes at 0x1001 start at 0x1004, leaving 509, too few.
    if (aligned < mem || cb - (aligned - mem) < 512)
        return nullptr;
    cb -= aligned - mem;

    _uheap *h = reinterpret_cast<_uheap *>(aligned);
    h->magic = 0;
    h->type = type;
    h->alloc_fun = pfnAlloc;
    h->release_fun = pfnRelease;
    h->expand_fun = pfnExpand;
    h->shrink_fun = pfnShrink;
    h->seg_head = nullptr;
    h->initial_seg = nullptr;
    h->initial_seg_size = 0;
    h->n_segments = 0;
    h->n_crates = 0;
    h->max_crumbs = 0;
    for (_um_bucket &b : h->buckets)
        b.head = b.tail = nullptr;
    h->n_cratesets = _UM_CRATESETS;
    for (int i = 0; i < _UM_CRATESETS; i++) {
        h->cratesets[i].crumb_size = size_t(4 * (i + 1));
        h->cratesets[i].crate_head = nullptr;
        h->cratesets[i].crumb_head = nullptr;
        h->cratesets[i].crumb_tail = nullptr;
    }
    h->scratch1 = 0;
    if (_fmutex_create2(&h->fsem, (type & _HEAP_SHARED) ? _FMC_SHARED : 0, "LIBC Heap") != 0)
        return nullptr;

    h->magic = _UM_MAGIC_HEAP;
    // No lock is taken, since the caller does not have the handle yet. On failure the magic is
    // cleared and the mutex closed.
    if (!_um_addmem_nolock(h, h + 1, cb - sizeof(_uheap), fClean)) {
        h->magic = 0;
        _fmutex_close(&h->fsem);
        return nullptr;
    }
    // _uheapmin relies on these two: it never releases this segment or trims it below this size.
    h->initial_seg = h->seg_head;
    h->initial_seg_size = h->seg_head->size;
    return h;
}

Heap_t _ucreate(void *pvMemory, size_t cb, int fClean, unsigned type, _um_alloc_fun pfnAlloc,
                _um_release_fun pfnRelease)
{
    return _ucreate2(pvMemory, cb, fClean, type, pfnAlloc, pfnRelease, nullptr, nullptr);
}

Heap_t _uaddmem(Heap_t h, void *pvMemory, size_t cb, int fClean)
{
    if (!h || h->magic != _UM_MAGIC_HEAP || !pvMemory)
        return nullptr;
    UmLockGuard guard(h);
    return _um_addmem_nolock(h, pvMemory, cb, fClean);
}

}  // extern "C"
