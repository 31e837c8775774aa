// Opening, closing and destroying a heap.
#include <errno.h>

#include "default_heaps.h"
#include "heap_core.h"

namespace {

// A live heap that is none of the process's default heaps.
bool umUserHeap(_uheap *h)
{
    return h && h->magic == _UM_MAGIC_HEAP && h != _um_regular_heap && h != _um_tiled_heap;
}

// Gives memory back through the provider: release it whole, or shrink it to
// nothing.
void umGiveBack(_uheap *h, void *pv, size_t cb)
{
    if (h->release_fun) {
        h->release_fun(h, pv, cb);
    } else if (h->shrink_fun) {
        size_t cbKept = 0;
        h->shrink_fun(h, pv, cb, &cbKept);
    }
}

// True when every segment is one single free lump: no block is in use.
bool umHeapUnused(_uheap *h)
{
    for (_um_seg *seg = h->seg_head; seg; seg = seg->next) {
        _um_lump *first = umLumpAt(seg->start);
        if (umStatus(first->parent_seg) != _UMS_FREE || seg->start + first->size + 12 != seg->end)
            return false;
    }
    return true;
}

}  // namespace

extern "C" {

int _uopen(Heap_t h)
{
    if (!umUserHeap(h))
        return -1;
    return _fmutex_open(&h->fsem) == 0 ? 0 : -1;
}

int _uclose(Heap_t h)
{
    if (!umUserHeap(h))
        return -1;
    return _fmutex_close(&h->fsem) == 0 ? 0 : -1;
}

int _udestroy(Heap_t h, int fForce)
{
    if (!umUserHeap(h)) {
        errno = EINVAL;
        return -1;
    }
    umLock(h);
    if (!fForce && !umHeapUnused(h)) {
        umUnlock(h);
        errno = EBUSY;
        return -1;
    }
    h->magic = 0;
    umUnlock(h);

    _um_seg *initial = h->initial_seg;
    if (h->release_fun || h->shrink_fun) {
        for (_um_seg *seg = h->seg_head, *next; seg; seg = next) {
            next = seg->next;
            if (seg != initial)
                umGiveBack(h, seg->mem, seg->size);
        }
    }
    initial->next = nullptr;
    h->seg_head = initial;
    h->n_segments = 1;
    if (initial->size != h->initial_seg_size) {
        UM_ASSERT(initial->size > h->initial_seg_size);
        if (h->release_fun || h->shrink_fun)
            umGiveBack(h, static_cast<char *>(initial->mem) + h->initial_seg_size,
                       initial->size - h->initial_seg_size);
    }
    _fmutex_close(&h->fsem);
    return 0;
}

}  // extern "C"
