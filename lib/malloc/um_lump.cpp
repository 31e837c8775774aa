// The lump layer: bucket lists, marking areas free, merging neighbours, and
// adding memory to a heap as new segments or at the end of one.
#include "um_lists.h"

extern "C" {

void _um_lump_unlink_bucket(_um_bucket *bucket, _um_lump *lump)
{
    umBucketUnlink(bucket, lump);
}

// The bucket follows from the size word, so that must be set before linking and unchanged until
// unlinking.
void _um_lump_link_heap(_uheap *h, _um_lump *lump)
{
    umBucketPush(umBucketOf(h, lump->size + 12), lump);
}

void _um_lump_unlink_heap(_uheap *h, _um_lump *lump)
{
    umBucketUnlink(umBucketOf(h, lump->size + 12), lump);
}

void _um_lump_make_free(_uheap *h, _um_lump *lump, _um_seg *seg, size_t footprint)
{
    umMakeFree(h, lump, seg, footprint);
}

void _um_lump_coalesce_free(_uheap *h, _um_lump *lump, _um_seg *seg, size_t footprint)
{
    umCoalesceFree(h, lump, seg, footprint);
}

_uheap *_um_seg_addmem(_uheap *h, _um_seg *seg, void *pvMemory, size_t cb)
{
    char *memEnd = static_cast<char *>(seg->mem) + seg->size;
    UM_ASSERT(static_cast<char *>(pvMemory) == memEnd);
    // The lumps cover whole multiples of 32 bytes, while seg->size counts every byte. With 100
    // bytes behind start, end is at 96; 20 more leave it there, and another 10 make 130 and move
    // it to 128.
    char *newEnd = seg->start + ((size_t(memEnd - seg->start) + cb) & ~size_t(_UM_PAGE_SIZE - 1));
    if (newEnd > seg->end) {
        // A free last lump is extended, so that no two free lumps lie side by side. It is unlinked
        // first, while its size word still names its bucket.
        _um_lump *last = umLumpBefore(umLumpAt(seg->end));
        if (umStatus(last->parent_seg) == _UMS_FREE) {
            _um_lump_unlink_heap(h, last);
            _um_lump_make_free(h, last, seg, size_t(newEnd - reinterpret_cast<char *>(last)));
        } else {
            _um_lump_make_free(h, umLumpAt(seg->end), seg, size_t(newEnd - seg->end));
        }
        seg->end = newEnd;
    }
    seg->size += cb;
    return h;
}

// Where the first lump of a segment whose header is at seg starts: the
// first address behind the header at which lump data is 32-byte aligned.
static char *umSegmentStart(_um_seg *seg)
{
    // Footprints are multiples of 32, so aligning the first lump's data aligns that of all lumps
    // behind it.
    uintptr_t behind = reinterpret_cast<uintptr_t>(seg + 1);
    return reinterpret_cast<char *>(((behind + _UM_LUMP_HEADER_SIZE + _UM_PAGE_SIZE - 1) & ~uintptr_t(_UM_PAGE_SIZE - 1)) -
                                    _UM_LUMP_HEADER_SIZE);
}

_uheap *_um_seg_setmem(_uheap *h, _um_seg *seg, void *pvMemory, size_t cb, int fClean)
{
    char *memEnd = static_cast<char *>(pvMemory) + cb;
    // The caller has set seg->start. This test comes before the subtraction, which would wrap for
    // memory ending below start.
    if (memEnd <= seg->start)
        return nullptr;
    size_t usable = size_t(memEnd - seg->start) & ~size_t(_UM_PAGE_SIZE - 1);
    if (usable == 0)
        return nullptr;
    seg->mem = pvMemory;
    seg->size = cb;
    seg->end = seg->start + usable;
    seg->zero_limit = fClean ? seg->start : seg->end;
    _um_lump_make_free(h, umLumpAt(seg->start), seg, usable);
    return h;
}

_uheap *_um_addmem_nolock(_uheap *h, void *pvMemory, size_t cb, int fClean)
{
    uintptr_t mem = reinterpret_cast<uintptr_t>(pvMemory);
    // An empty range is refused, and so is one whose end wraps around the address space.
    if (cb == 0 || mem + cb < mem)
        return nullptr;
    // Memory that begins where a segment's memory ends joins that segment without a new header, so
    // even pieces under 96 bytes are accepted here.
    for (_um_seg *seg = h->seg_head; seg; seg = seg->next)
        if (static_cast<char *>(seg->mem) + seg->size == pvMemory)
            return _um_seg_addmem(h, seg, pvMemory, cb);

    if (cb < 96)
        return nullptr;
    // Parent words keep a status in the low bits of the segment's address, so the header has to be
    // aligned.
    _um_seg *seg = reinterpret_cast<_um_seg *>((mem + _UM_PARENT_ALIGN - 1) & ~uintptr_t(_UM_PARENT_ALIGN - 1));
    char *start = umSegmentStart(seg);
    char *memEnd = static_cast<char *>(pvMemory) + cb;
    if (start >= memEnd || size_t(memEnd - start) < _UM_PAGE_SIZE)
        return nullptr;
    // The magic is set last, once the segment is filled in and linked. On failure the heap's list
    // is untouched and the memory stays with the caller, as umGrow expects.
    seg->magic = 0;
    seg->parent_heap = h;
    seg->mem = pvMemory;
    seg->size = cb;
    seg->start = start;
    if (!_um_seg_setmem(h, seg, pvMemory, cb, fClean))
        return nullptr;
    // The newest segment comes first; umGrowSegment expands only the one at seg_head.
    seg->next = h->seg_head;
    h->seg_head = seg;
    h->n_segments++;
    seg->magic = _UM_MAGIC_SEG;
    return h;
}

}  // extern "C"
