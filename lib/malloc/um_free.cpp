// Freeing blocks: the parent word in front of a block leads to its segment
// or crate, and from there to the heap and its mutex.
#include "um_lists.h"

namespace {

// The last crumb of a crate came back: the crate's cells leave the free
// list and its lump goes back to the lump layer.
__attribute__((__noinline__)) void umCrateFree(_uheap *h, _um_crate *crate)
{
    _um_crateset *cs = crate->parent_crateset;
    h->n_crates--;
    h->max_crumbs -= crate->max;
    // With no crumb in use, the cells below init are exactly this crate's entries on the free
    // list; cells from init on were never handed out and are on no list. With init 5 and max 30,
    // five are unlinked.
    for (unsigned i = 0; i < crate->init; i++) {
        _um_crumb *c = umCrateCell(crate, i);
        UM_ASSERT(c->x.free.parent_crate == (reinterpret_cast<uintptr_t>(crate) | _UMS_FREE));
        umCrumbUnlink(cs, c);
    }
    _um_crate **pp = &cs->crate_head;
    while (*pp && *pp != crate)
        pp = &(*pp)->next;
    if (!*pp)
        umAbortCrateMissing(crate, cs);
    *pp = crate->next;
    crate->magic = 0;
    // The crate is itself the data of a lump, whose parent word, less its status bits, gives the
    // segment the lump returns to.
    _um_lump *lump = umLumpOfBlock(crate);
    umCoalesceFree(h, lump, umParent<_um_seg>(lump->parent_seg), umFootprint(lump->size));
}

template <bool fLock> UM_INLINE void umCrumbFree(_um_crate *crate, _um_crumb *crumb)
{
    // The crumb being freed keeps its crate alive, so parent_heap can be read before the mutex is
    // held.
    _uheap *h = crate->parent_heap;
    if (fLock)
        umLock(h);
    _um_crateset *cs = crate->parent_crateset;
    UM_ASSERT(umStatus(crumb->x.used.parent_crate) == _UMS_USER);
    UM_ASSERT(cs->crumb_size == crate->crumb_size);
    UM_ASSERT(crumb->x.used.size <= crate->crumb_size);
    UM_ASSERT(crate->used != 0);
    crumb->x.free.parent_crate = reinterpret_cast<uintptr_t>(crate) | _UMS_FREE;
    umCrumbPush(cs, crumb);
    // The crumb must be on the free list by now, because umCrateFree unlinks each cell below init,
    // this one included.
    if (--crate->used == 0)
        umCrateFree(h, crate);
    if (fLock)
        umUnlock(h);
}

template <bool fLock> UM_INLINE void umLumpFree(_um_seg *seg, _um_lump *lump)
{
    _uheap *h = seg->parent_heap;
    if (fLock)
        umLock(h);
    umCoalesceFree(h, lump, seg, umFootprint(lump->size));
    if (fLock)
        umUnlock(h);
}

template <bool fLock> void umFree(void *pvBlock)
{
    if (!pvBlock)
        return;
    uintptr_t w = umParentWordOf(pvBlock);
    // Only a block in use passes. The lump under a crate carries _UMS_CRATE, so freeing it as a
    // block ends in the bad parent report.
    if (__builtin_expect(umStatus(w) != _UMS_USER, 0)) {
        if (umStatus(w) == _UMS_FREE)
            umAbortFreedTwice(pvBlock, fLock);
        umAbortBadParent(*umParent<unsigned>(w), umParent<unsigned>(w), pvBlock, fLock);
    }
    unsigned *parent = umParent<unsigned>(w);
    // Segments and crates both begin with their magic word, so one read tells them apart.
    unsigned magic = *parent;
    if (magic == _UM_MAGIC_SEG)
        umLumpFree<fLock>(reinterpret_cast<_um_seg *>(parent), umLumpOfBlock(pvBlock));
    else if (magic == _UM_MAGIC_CRATE)
        umCrumbFree<fLock>(reinterpret_cast<_um_crate *>(parent), umCrumbOfBlock(pvBlock));
    else
        umAbortBadParent(magic, parent, pvBlock, fLock);
}

}  // namespace

void umFreeLocked(void *pvBlock)
{
    umFree<true>(pvBlock);
}

// Zero is for a caller that already holds the heap's mutex, such as umCrumbRealloc while it moves
// a block.
void umFreeBlock(void *pvBlock, int fLock)
{
    if (fLock)
        umFree<true>(pvBlock);
    else
        umFree<false>(pvBlock);
}

extern "C" {

// Crate and crumb are taken as given, without the status and magic checks of umFree.
void _um_crumb_free_maybe_lock(_um_crate *crate, _um_crumb *crumb, int fLock)
{
    if (fLock)
        umCrumbFree<true>(crate, crumb);
    else
        umCrumbFree<false>(crate, crumb);
}

void _um_lump_free_maybe_lock(_um_seg *seg, _um_lump *lump, int fLock)
{
    if (fLock)
        umLumpFree<true>(seg, lump);
    else
        umLumpFree<false>(seg, lump);
}

void _um_free_maybe_lock(void *pvBlock, int fLock)
{
    umFreeBlock(pvBlock, fLock);
}

}  // extern "C"
