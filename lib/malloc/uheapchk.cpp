// The full consistency check of a heap: the walk, then every bucket list and
// every crateset's lists against what the walk counted.
#include "heap_core.h"

namespace {

struct CheckCounts {
    unsigned cFree;             // free lumps and crumbs the walk met
};

int umCheckBlock(Heap_t h, const void *pv, size_t cb, int fFlag, int, const char *, size_t, void *pvArg)
{
    if (fFlag == _FREEENTRY)
        static_cast<CheckCounts *>(pvArg)->cFree++;
    else if ((h->type & _HEAP_TILED) && !_UM_TILE_OK(reinterpret_cast<uintptr_t>(pv), cb))
        return _um_walk_error(_HEAPBADNODE);
    return 0;
}

bool umIsHeapSegment(_uheap *h, _um_seg *seg)
{
    for (_um_seg *s = h->seg_head; s; s = s->next)
        if (s == seg)
            return true;
    return false;
}

// One bucket list: free lumps of this heap, consistent links, footprints of
// the bucket's range. *pc counts the lumps on it.
int umCheckBucket(_uheap *h, unsigned k, unsigned cMax, unsigned *pc)
{
    _um_bucket *b = &h->buckets[k];
    size_t fMin = size_t(32) << k;
    size_t fMax = k == _UM_BUCKETS - 1 ? _UM_MAX_FOOTPRINT : (fMin << 1) - 1;
    _um_lump *prev = nullptr;
    for (_um_lump *l = b->head; l; prev = l, l = l->x.free.next) {
        if (++*pc > cMax)
            return _um_walk_error(_HEAPBADEND);
        size_t f = l->size + 12;
        if (umStatus(l->parent_seg) != _UMS_FREE || !umIsHeapSegment(h, umParent<_um_seg>(l->parent_seg)) ||
            l->x.free.prev != prev || f < fMin || f > fMax)
            return _um_walk_error(_HEAPBADNODE);
    }
    return prev == b->tail ? 0 : _um_walk_error(_HEAPBADNODE);
}

// One crateset: its free crumbs and its crates. *pcFree and *pcCrates count
// them.
int umCheckCrateset(_uheap *h, _um_crateset *cs, unsigned *pcFree, unsigned *pcCrates)
{
    _um_crumb *prev = nullptr;
    unsigned cFree = 0;
    for (_um_crumb *c = cs->crumb_head; c; prev = c, c = c->x.free.next) {
        if (++cFree > h->max_crumbs)
            return _um_walk_error(_HEAPBADEND);
        _um_crate *crate = umParent<_um_crate>(c->x.free.parent_crate);
        if (umStatus(c->x.free.parent_crate) != _UMS_FREE || crate->magic != _UM_MAGIC_CRATE ||
            crate->parent_crateset != cs || c->x.free.prev != prev)
            return _um_walk_error(_HEAPBADNODE);
    }
    if (prev != cs->crumb_tail)
        return _um_walk_error(_HEAPBADNODE);
    unsigned cCrates = 0;
    for (_um_crate *crate = cs->crate_head; crate; crate = crate->next) {
        if (++cCrates > h->n_crates)
            return _um_walk_error(_HEAPBADEND);
        if (crate != cs->crate_head && crate->init != crate->max)
            return _um_walk_error(_HEAPBADNODE);
    }
    *pcFree += cFree;
    *pcCrates += cCrates;
    return 0;
}

}  // namespace

extern "C" int _uheapchk(Heap_t h)
{
    if (!h)
        return _HEAPEMPTY;
    if (h->magic != _UM_MAGIC_HEAP)
        return _HEAPBADBEGIN;
    UmLockGuard guard(h);
    CheckCounts counts = {0};
    if (int rc = _um_walk_no_lock(h, umCheckBlock, &counts))
        return rc;
    unsigned cListed = 0;
    for (unsigned k = 0; k < _UM_BUCKETS; k++)
        if (int rc = umCheckBucket(h, k, counts.cFree, &cListed))
            return rc;
    unsigned cCrates = 0;
    for (int i = 0; i < h->n_cratesets; i++)
        if (int rc = umCheckCrateset(h, &h->cratesets[i], &cListed, &cCrates))
            return rc;
    if (cListed != counts.cFree)
        return _um_walk_error(_HEAPBADNODE);
    if (h->scratch1 != h->n_crates || cCrates != h->n_crates)
        return _um_walk_error(_HEAPBADEND);
    return _HEAPOK;
}
