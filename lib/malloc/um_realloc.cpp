// Resizing a block: crumbs within their class and lumps that can shrink or
// grow where they lie keep their address; otherwise the block moves, down
// into a free lump in front of it or to a new place, with its contents.
#include <errno.h>
#include <string.h>

#include "um_lists.h"

namespace {

void *umFailNoMemory()
{
    errno = ENOMEM;
    return nullptr;
}

void *umCrumbRealloc(_um_crate *crate, void *pvBlock, size_t n, size_t a, unsigned flags)
{
    _um_crumb *crumb = umCrumbOfBlock(pvBlock);
    if (n <= crate->crumb_size) {
        crumb->x.used.size = n;
        return pvBlock;
    }
    if (flags & _UMFI_NOMOVE)
        return umFailNoMemory();
    _uheap *h = crate->parent_heap;
    UmLockGuard guard(h);
    if (h->type & _HEAP_TILED)
        flags |= _UMFI_TILED;
    void *pvNew = umAllocNoLock(h, n, a, flags);
    if (!pvNew)
        return umFailNoMemory();
    memcpy(pvNew, pvBlock, crumb->x.used.size);
    umFreeBlock(pvBlock, 0);
    return pvNew;
}

// Sets the size of a lump whose footprint becomes w, and frees what lies
// beyond w of the total footprint it now covers.
void umLumpResize(_uheap *h, _um_seg *seg, _um_lump *l, size_t n, size_t w, size_t total)
{
    l->size = n;
    *umTrailer(l, w) = n;
    if (total > w)
        umCoalesceFree(h, umLumpPlus(l, w), seg, total - w);
}

bool umFreeLumpBehind(_um_seg *seg, _um_lump *l, size_t footprint, _um_lump **pNext)
{
    _um_lump *next = umLumpPlus(l, footprint);
    *pNext = next;
    return reinterpret_cast<char *>(next) != seg->end && umStatus(next->parent_seg) == _UMS_FREE;
}

// Grows the lump into the free lump behind it when the two reach w.
bool umGrowIntoNext(_uheap *h, _um_seg *seg, _um_lump *l, size_t n, size_t w, size_t z)
{
    _um_lump *next;
    if (!umFreeLumpBehind(seg, l, z, &next) || z + next->size + 12 < w)
        return false;
    size_t total = z + next->size + 12;
    umBucketUnlink(umBucketOf(h, next->size + 12), next);
    umLumpResize(h, seg, l, n, w, total);
    return true;
}

// Grows the newest segment through the provider so that the lump, the last
// one of its segment, can reach w.
bool umGrowSegment(_uheap *h, _um_seg *seg, _um_lump *l, size_t n, size_t w, size_t z)
{
    _um_lump *next;
    bool fNextFree = umFreeLumpBehind(seg, l, z, &next);
    bool fLast = reinterpret_cast<char *>(next) == seg->end ||
                 (fNextFree && reinterpret_cast<char *>(umLumpPlus(next, next->size + 12)) == seg->end);
    if (!fLast || !h->expand_fun || seg != h->seg_head)
        return false;
    size_t cbWanted = size_t(reinterpret_cast<char *>(l) + w - static_cast<char *>(seg->mem));
    if (cbWanted <= seg->size)
        return false;
    size_t cbNew = cbWanted;
    int fClean = 0;
    if (!h->expand_fun(h, seg->mem, seg->size, &cbNew, &fClean) || cbNew <= seg->size)
        return false;
    // Memory the provider added stays with the segment even when it is too
    // little for this block.
    _um_seg_addmem(h, seg, static_cast<char *>(seg->mem) + seg->size, cbNew - seg->size);
    if (cbNew < cbWanted)
        return false;
    UM_ASSERT(reinterpret_cast<char *>(umLumpPlus(l, z)) != seg->end);
    UM_ASSERT(umFreeLumpBehind(seg, l, z, &next) &&
              reinterpret_cast<char *>(umLumpPlus(next, next->size + 12)) == seg->end && z + next->size + 12 >= w);
    return umGrowIntoNext(h, seg, l, n, w, z);
}

// Moves the block down into the free lump in front of it.
void *umMoveIntoPrevious(_uheap *h, _um_seg *seg, _um_lump *l, size_t n, size_t a, unsigned flags, size_t w,
                         size_t z)
{
    if (reinterpret_cast<char *>(l) == seg->start)
        return nullptr;
    _um_lump *prev = umLumpBefore(l);
    if (umStatus(prev->parent_seg) != _UMS_FREE)
        return nullptr;
    size_t total = prev->size + 12 + z;
    uintptr_t data = reinterpret_cast<uintptr_t>(umBlockOfLump(prev));
    if (total < w || (data & (a - 1)) != 0 || ((flags & _UMFI_TILED) && !_UM_TILE_OK(data, n)))
        return nullptr;
    umBucketUnlink(umBucketOf(h, prev->size + 12), prev);
    size_t cbOld = l->size;
    prev->parent_seg = l->parent_seg;
    // The old header is absorbed: it says free unless the moved bytes
    // cover it.
    l->parent_seg = reinterpret_cast<uintptr_t>(seg) | _UMS_FREE;
    memmove(umBlockOfLump(prev), umBlockOfLump(l), cbOld);
    umLumpResize(h, seg, prev, n, w, total);
    return umBlockOfLump(prev);
}

void *umLumpRealloc(_um_seg *seg, void *pvBlock, size_t n, size_t a, unsigned flags)
{
    size_t w;
    if (!umFootprintOf(n, &w))
        return umFailNoMemory();
    _uheap *h = seg->parent_heap;
    UmLockGuard guard(h);
    if (h->type & _HEAP_TILED)
        flags |= _UMFI_TILED;
    _um_lump *l = umLumpOfBlock(pvBlock);
    size_t z = umFootprint(l->size);
    if (w <= z) {
        umLumpResize(h, seg, l, n, w, z);
        return pvBlock;
    }
    uintptr_t data = reinterpret_cast<uintptr_t>(pvBlock);
    bool fPlaceOk = (data & (a - 1)) == 0 && (!(flags & _UMFI_TILED) || _UM_TILE_OK(data, n));
    if (fPlaceOk && (umGrowIntoNext(h, seg, l, n, w, z) || umGrowSegment(h, seg, l, n, w, z)))
        return pvBlock;
    if (flags & _UMFI_NOMOVE)
        return umFailNoMemory();
    if (void *pvNew = umMoveIntoPrevious(h, seg, l, n, a, flags, w, z))
        return pvNew;
    void *pvNew = _um_lump_alloc(h, n, a, flags & ~unsigned(_UMFI_ZERO | _UMFI_CRATE));
    if (!pvNew)
        return umFailNoMemory();
    memcpy(pvNew, pvBlock, l->size);
    umCoalesceFree(h, l, seg, z);
    return pvNew;
}

}  // namespace

extern "C" void *_um_realloc(void *pvBlock, size_t n, size_t a, unsigned flags)
{
    if (!pvBlock)
        return nullptr;
    if (n == 0) {
        umFreeLocked(pvBlock);
        return nullptr;
    }
    uintptr_t w = umParentWordOf(pvBlock);
    if (umStatus(w) == _UMS_FREE)
        _um_abort("_um_free_maybe_lock: Tried to reallocate freed block - block=%p new_size=%x align=%x flags=%x\n",
                  pvBlock, n, a, flags);
    unsigned *parent = umParent<unsigned>(w);
    if (*parent == _UM_MAGIC_CRATE && umStatus(w) == _UMS_USER)
        return umCrumbRealloc(reinterpret_cast<_um_crate *>(parent), pvBlock, n, a, flags);
    if (*parent == _UM_MAGIC_SEG && umStatus(w) == _UMS_USER)
        return umLumpRealloc(reinterpret_cast<_um_seg *>(parent), pvBlock, n, a, flags);
    _um_abort("_um_realloc: bad parent magic %x, parent=%p block=%p new_size=%x align=%x flags=%x\n", *parent, parent,
              pvBlock, n, a, flags);
}
