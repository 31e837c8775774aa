// Freeing blocks: the parent word in front of a block leads to its segment
// or crate, and from there to the heap and its mutex.
#include "heap_core.h"

namespace {

void umCrumbUnlink(_um_crateset *cs, _um_crumb *c)
{
    _um_crumb *prev = c->x.free.prev;
    _um_crumb *next = c->x.free.next;
    if (prev)
        prev->x.free.next = next;
    else
        cs->crumb_head = next;
    if (next)
        next->x.free.prev = prev;
    else
        cs->crumb_tail = prev;
}

// The last crumb of a crate came back: the crate's cells leave the free
// list and its lump goes back to the lump layer.
void umCrateFree(_uheap *h, _um_crate *crate)
{
    _um_crateset *cs = crate->parent_crateset;
    h->n_crates--;
    h->max_crumbs -= crate->max;
    for (unsigned i = 0; i < crate->init; i++) {
        _um_crumb *c = umCrateCell(crate, i);
        UM_ASSERT(c->x.free.parent_crate == (reinterpret_cast<uintptr_t>(crate) | _UMS_FREE));
        umCrumbUnlink(cs, c);
    }
    _um_crate **pp = &cs->crate_head;
    while (*pp && *pp != crate)
        pp = &(*pp)->next;
    if (!*pp)
        _um_abort("_um_crate_free: patch not found! patch=%p crate=%p crateset=%p\n", crate, crate, cs);
    *pp = crate->next;
    crate->magic = 0;
    _um_lump *lump = umLumpOfBlock(crate);
    _um_lump_coalesce_free(h, lump, umParent<_um_seg>(lump->parent_seg), umFootprint(lump->size));
}

}  // namespace

extern "C" {

void _um_crumb_free_maybe_lock(_um_crate *crate, _um_crumb *crumb, int fLock)
{
    _uheap *h = crate->parent_heap;
    if (fLock)
        umLock(h);
    _um_crateset *cs = crate->parent_crateset;
    UM_ASSERT(umStatus(crumb->x.used.parent_crate) == _UMS_USER);
    UM_ASSERT(cs->crumb_size == crate->crumb_size);
    UM_ASSERT(crumb->x.used.size <= crate->crumb_size);
    UM_ASSERT(crate->used != 0);
    crumb->x.free.parent_crate = reinterpret_cast<uintptr_t>(crate) | _UMS_FREE;
    crumb->x.free.prev = nullptr;
    crumb->x.free.next = cs->crumb_head;
    if (cs->crumb_head)
        cs->crumb_head->x.free.prev = crumb;
    else
        cs->crumb_tail = crumb;
    cs->crumb_head = crumb;
    if (--crate->used == 0)
        umCrateFree(h, crate);
    if (fLock)
        umUnlock(h);
}

void _um_lump_free_maybe_lock(_um_seg *seg, _um_lump *lump, int fLock)
{
    _uheap *h = seg->parent_heap;
    if (fLock)
        umLock(h);
    _um_lump_coalesce_free(h, lump, seg, umFootprint(lump->size));
    if (fLock)
        umUnlock(h);
}

void _um_free_maybe_lock(void *pvBlock, int fLock)
{
    if (!pvBlock)
        return;
    uintptr_t w = umParentWordOf(pvBlock);
    if (umStatus(w) == _UMS_FREE)
        _um_abort("_um_free_maybe_lock: Tried to free block twice - block=%p lock=%d\n", pvBlock, fLock);
    unsigned *parent = umParent<unsigned>(w);
    unsigned magic = *parent;
    if (magic == _UM_MAGIC_CRATE && umStatus(w) == _UMS_USER)
        _um_crumb_free_maybe_lock(reinterpret_cast<_um_crate *>(parent), umCrumbOfBlock(pvBlock), fLock);
    else if (magic == _UM_MAGIC_SEG && umStatus(w) == _UMS_USER)
        _um_lump_free_maybe_lock(reinterpret_cast<_um_seg *>(parent), umLumpOfBlock(pvBlock), fLock);
    else
        _um_abort("_um_free_maybe_lock: bad parent magic %x, parent=%p block=%p lock=%d\n", magic, parent, pvBlock,
                  fLock);
}

}  // extern "C"
