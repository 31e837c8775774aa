// Giving the unused memory of a heap back to its provider: segments that
// are one free lump (all but the creation segment), and the free tail of
// the newest segment.
#include <string.h>

#include "heap_core.h"

namespace {

bool umSegmentAllFree(_um_seg *seg)
{
    _um_lump *first = umLumpAt(seg->start);
    return umStatus(first->parent_seg) == _UMS_FREE && seg->start + first->size + 12 == seg->end;
}

// Gives back a segment that is one free lump. False when the segment is
// dropped from the heap.
bool umReleaseSegment(_uheap *h, _um_seg *seg)
{
    _um_lump_unlink_heap(h, umLumpAt(seg->start));
    if (!h->shrink_fun) {
        seg->magic = 0;
        h->release_fun(h, seg->mem, seg->size);
        return false;
    }
    size_t cbKept = 0;
    h->shrink_fun(h, seg->mem, seg->size, &cbKept);
    if (cbKept > seg->size)
        _um_abort("_uheapmin: shrink_size=%x seg->size=%x\n", cbKept, seg->size);
    if (cbKept == 0)
        return false;
    if (_um_seg_setmem(h, seg, seg->mem, cbKept, 0))
        return true;
    memset(seg->mem, 0, cbKept);
    return false;
}

// Shrinks the newest segment when its last lump is free.
void umTrimNewest(_uheap *h)
{
    _um_seg *seg = h->seg_head;
    _um_lump *last = umLumpBefore(umLumpAt(seg->end));
    if (umStatus(last->parent_seg) != _UMS_FREE)
        return;
    size_t cbMin = seg == h->initial_seg ? h->initial_seg_size : 0;
    // A segment that is all free is dropped whole, or not at all.
    if (reinterpret_cast<char *>(last) == seg->start && cbMin == 0)
        return;
    char *mem = static_cast<char *>(seg->mem);
    size_t cbKeep = size_t(reinterpret_cast<char *>(last) - mem);
    if (cbKeep < cbMin)
        cbKeep = cbMin;
    if (cbKeep + _UM_PAGE_SIZE >= seg->size)
        return;
    _um_lump_unlink_heap(h, last);
    size_t cbNew = cbKeep - cbMin;
    h->shrink_fun(h, mem + cbMin, seg->size - cbMin, &cbNew);
    UM_ASSERT(cbNew >= cbKeep - cbMin && cbNew <= seg->size - cbMin);
    seg->size = cbMin + cbNew;
    seg->end = seg->start + (size_t(mem + seg->size - seg->start) & ~size_t(_UM_PAGE_SIZE - 1));
    UM_ASSERT(seg->end > seg->start);
    seg->zero_limit = seg->end;
    char *freeFrom = reinterpret_cast<char *>(last);
    UM_ASSERT(freeFrom <= seg->end && (seg->end - freeFrom) % _UM_PAGE_SIZE == 0);
    if (freeFrom < seg->end)
        _um_lump_make_free(h, last, seg, size_t(seg->end - freeFrom));
}

}  // namespace

extern "C" int _uheapmin(Heap_t h)
{
    if (!h || h->magic != _UM_MAGIC_HEAP)
        return -1;
    if (!h->release_fun && !h->shrink_fun)
        return 0;
    UmLockGuard guard(h);
    for (_um_seg **pp = &h->seg_head; *pp;) {
        _um_seg *seg = *pp;
        if (seg != h->initial_seg && umSegmentAllFree(seg)) {
            _um_seg *next = seg->next;
            if (!umReleaseSegment(h, seg)) {
                *pp = next;
                h->n_segments--;
                continue;
            }
        }
        pp = &seg->next;
    }
    if (h->shrink_fun)
        umTrimNewest(h);
    return 0;
}
