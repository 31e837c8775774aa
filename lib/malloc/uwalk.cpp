// Walking a heap: every segment, lump, crate and crumb, with the checks of
// the layout, reporting each block to a callback.
#include "heap_core.h"

namespace {

using WalkCallback = int (*)(Heap_t, const void *, size_t, int, int, const char *, size_t, void *);

// The crateset a crate belongs to, found through its crate list within
// n_crates steps; rc says why it was not found.
_um_crateset *umCrateOwner(_uheap *h, _um_crate *crate, int *rc)
{
    *rc = _HEAPBADBEGIN;
    // The first crateset with the crate's crumb size decides: when the crate is missing from its
    // list, later sets are not tried.
    for (int i = 0; i < h->n_cratesets; i++) {
        _um_crateset *cs = &h->cratesets[i];
        if (cs->crumb_size != crate->crumb_size)
            continue;
        unsigned steps = 0;
        for (_um_crate *c = cs->crate_head; c; c = c->next) {
            // n_crates bounds the steps, so a list that loops ends in _HEAPBADEND instead of
            // running for ever.
            if (++steps > h->n_crates) {
                *rc = _HEAPBADEND;
                return nullptr;
            }
            if (c == crate)
                return crate->parent_crateset == cs ? cs : nullptr;
        }
        return nullptr;
    }
    return nullptr;
}

// Checks the crate in this lump against heap, crateset and lump size before its cells are read,
// then reports each initialised crumb, used or free, as a block; the crate's lump itself is not
// reported.
int umWalkCrate(_uheap *h, _um_lump *lump, WalkCallback pfn, void *pvArg)
{
    _um_crate *crate = static_cast<_um_crate *>(umBlockOfLump(lump));
    if (crate->magic != _UM_MAGIC_CRATE || crate->parent_heap != h)
        return _um_walk_error(_HEAPBADBEGIN);
    int rc;
    if (!umCrateOwner(h, crate, &rc))
        return _um_walk_error(rc);
    // init bounds the loop below and max sets the expected lump size, so both are checked before
    // the first cell is read.
    if (crate->used > crate->max || crate->init > crate->max ||
        lump->size != umCrateLumpSize(crate->crumb_size, crate->max))
        return _um_walk_error(_HEAPBADBEGIN);
    h->scratch1++;
    uintptr_t self = reinterpret_cast<uintptr_t>(crate);
    unsigned cUsed = 0;
    for (unsigned i = 0; i < crate->init; i++) {
        _um_crumb *c = umCrateCell(crate, i);
        uintptr_t w = c->x.used.parent_crate;
        int rcCb;
        // The parent word is the crate's address with the status in its low bits; comparing the
        // whole word checks owner and status at once.
        if (w == (self | _UMS_USER)) {
            cUsed++;
            if (c->x.used.size > crate->crumb_size)
                return _um_walk_error(_HEAPBADNODE);
            rcCb = pfn(h, umBlockOfCrumb(c), c->x.used.size, _USEDENTRY, 0, nullptr, 0, pvArg);
        } else if (w == (self | _UMS_FREE)) {
            rcCb = pfn(h, umBlockOfCrumb(c), crate->crumb_size, _FREEENTRY, 0, nullptr, 0, pvArg);
        } else {
            return _um_walk_error(_HEAPBADNODE);
        }
        if (rcCb)
            return rcCb;
    }
    // A used count that differs from the crate header's shows up only here, after the crumbs have
    // been reported.
    return cUsed == crate->used ? 0 : _um_walk_error(_HEAPBADEND);
}

int umWalkSegment(_uheap *h, _um_seg *seg, WalkCallback pfn, void *pvArg)
{
    bool fPrevFree = false;
    char *p = seg->start;
    while (p < seg->end) {
        _um_lump *l = umLumpAt(p);
        uintptr_t w = l->parent_seg;
        if (umParent<_um_seg>(w) != seg || (w & _UMF_MASK) > _UMS_CRATE)
            return _um_walk_error(_HEAPBADNODE);
        // The size is bounded before a footprint is computed from it, and the footprint before the
        // trailer is looked up, since each step relies on the one before.
        if (l->size > _UM_MAX_FOOTPRINT)
            return _um_walk_error(_HEAPBADEND);
        size_t f = umFootprint(l->size);
        if (f > size_t(seg->end - p))
            return _um_walk_error(_HEAPBADEND);
        if (*umTrailer(l, f) != l->size)
            return _um_walk_error(_HEAPBADNODE);
        int rc;
        unsigned status = umStatus(w);
        if (status == _UMS_FREE) {
            // Two free lumps in a row are an error, and a free lump has no slack: size 100 must
            // have a footprint of 112.
            if (fPrevFree || f != l->size + 12)
                return _um_walk_error(_HEAPBADNODE);
            rc = pfn(h, umBlockOfLump(l), l->size, _FREEENTRY, 0, nullptr, 0, pvArg);
        } else if (status == _UMS_USER) {
            rc = pfn(h, umBlockOfLump(l), l->size, _USEDENTRY, 0, nullptr, 0, pvArg);
        } else {
            rc = umWalkCrate(h, l, pfn, pvArg);
        }
        if (rc)
            return rc;
        fPrevFree = status == _UMS_FREE;
        p += f;
    }
    return p == seg->end ? 0 : _um_walk_error(_HEAPBADEND);
}

// The header checks of a segment.
bool umSegmentSound(_uheap *h, _um_seg *seg)
{
    uintptr_t mem = reinterpret_cast<uintptr_t>(seg->mem);
    uintptr_t at = reinterpret_cast<uintptr_t>(seg);
    // The header sits at mem rounded up to 8: for mem 0x1003 it must be at 0x1008.
    if (seg->magic != _UM_MAGIC_SEG || seg->parent_heap != h || at != ((mem + 7) & ~uintptr_t(7)))
        return false;
    uintptr_t behind = at + sizeof(_um_seg);
    // Rounded so that start plus the lump header size is a multiple of 32.
    uintptr_t start = ((behind + _UM_LUMP_HEADER_SIZE + 31) & ~uintptr_t(31)) - _UM_LUMP_HEADER_SIZE;
    char *memEnd = static_cast<char *>(seg->mem) + seg->size;
    return reinterpret_cast<uintptr_t>(seg->start) == start && seg->end > seg->start && seg->end <= memEnd &&
           (seg->end - seg->start) % _UM_PAGE_SIZE == 0 && seg->zero_limit >= seg->start &&
           seg->zero_limit <= seg->end && (seg->zero_limit - seg->start) % _UM_PAGE_SIZE == 0;
}

struct WalkAdapter {
    int (*pfn)(const void *, size_t, int, int, const char *, size_t);
};

int umWalkAdapt(Heap_t, const void *pv, size_t cb, int fFlag, int iStatus, const char *pszFile, size_t uLine,
                void *pvArg)
{
    return static_cast<WalkAdapter *>(pvArg)->pfn(pv, cb, fFlag, iStatus, pszFile, uLine);
}

}  // namespace

extern "C" {

int _um_walk_error(int rc)
{
    return rc;
}

// The caller must hold the heap's lock. Blocks are reported while the checks go on, so the
// callback may have seen some before an error turns up. A nonzero result from it stops the walk
// and is returned as it is.
int _um_walk_no_lock(_uheap *h, WalkCallback pfn, void *pvArg)
{
    h->scratch1 = 0;
    if (!h->seg_head)
        return _um_walk_error(h->n_segments == 0 ? _HEAPBADBEGIN : _HEAPBADEND);
    unsigned cSegments = 0, cInitial = 0;
    for (_um_seg *seg = h->seg_head; seg; seg = seg->next) {
        // With n_segments 2, a third segment ends the walk, which also stops a looping list.
        if (++cSegments > h->n_segments)
            return _um_walk_error(_HEAPBADEND);
        if (!umSegmentSound(h, seg))
            return _um_walk_error(_HEAPBADBEGIN);
        if (seg == h->initial_seg)
            cInitial++;
        if (int rc = umWalkSegment(h, seg, pfn, pvArg))
            return rc;
    }
    if (cSegments != h->n_segments)
        return _um_walk_error(_HEAPBADEND);
    return cInitial == 1 ? 0 : _um_walk_error(_HEAPBADBEGIN);
}

int _uheap_walk2(Heap_t h, WalkCallback pfn, void *pvArg)
{
    if (!h || h->magic != _UM_MAGIC_HEAP)
        return _HEAPBADBEGIN;
    UmLockGuard guard(h);
    return _um_walk_no_lock(h, pfn, pvArg);
}

int _uheap_walk(Heap_t h, int (*pfn)(const void *, size_t, int, int, const char *, size_t))
{
    // The adapter can live on the stack because the walk is over before this returns.
    WalkAdapter adapter = {pfn};
    return _uheap_walk2(h, umWalkAdapt, &adapter);
}

}  // extern "C"
