// Allocation in the heap core: crumbs from crates for small blocks, lumps
// from the buckets (first fit) for the rest, and growing the heap through
// its provider when nothing fits.
#include <errno.h>
#include <string.h>

#include "heap_core.h"

namespace {

// Outcome of one growth of the heap.
enum class Growth { failed, partial, full };

// Grows the heap by about cb bytes from its provider.
Growth umGrow(_uheap *h, size_t cb)
{
    size_t cbGot = cb;
    int fClean = 0;
    void *pv = h->alloc_fun(h, &cbGot, &fClean);
    if (!pv)
        return Growth::failed;
    if (!_um_addmem_nolock(h, pv, cbGot, fClean)) {
        if (h->release_fun) {
            h->release_fun(h, pv, cbGot);
        } else if (h->shrink_fun) {
            size_t cbKept = 0;
            h->shrink_fun(h, pv, cbGot, &cbKept);
        }
        return Growth::failed;
    }
    return cbGot >= cb ? Growth::full : Growth::partial;
}

// Grows by cb, a second time when the first growth gave less than asked.
bool umGrowTwice(_uheap *h, size_t cb)
{
    Growth g = umGrow(h, cb);
    if (g == Growth::partial)
        g = umGrow(h, cb);
    return g == Growth::full;
}

inline uintptr_t umAlignUp(uintptr_t v, size_t a) { return (v + a - 1) & ~uintptr_t(a - 1); }

// Where a block of footprint f (n bytes, data aligned to a, and the tile
// rule with _UMFI_TILED) can go in the free lump l: false when it does not
// fit, else true with the bytes to skip in front of it.
bool umLumpFits(_um_lump *l, size_t f, size_t n, size_t a, unsigned flags, size_t *pSkip)
{
    UM_ASSERT(umStatus(l->parent_seg) == _UMS_FREE);
    size_t g = l->size + 12;
    if (g < f)
        return false;
    uintptr_t data0 = reinterpret_cast<uintptr_t>(l) + _UM_LUMP_HEADER_SIZE;
    uintptr_t data = umAlignUp(data0, a);
    if (data < data0 || g - f < data - data0)
        return false;
    if (flags & _UMFI_TILED) {
        if (n > _UM_TILE_LIMIT || data > _UM_TILE_LIMIT - n)
            return false;
        if (!_UM_TILE_OK(data, n)) {
            data = umAlignUp(data + 1, a > 0x10000 ? a : 0x10000);
            if (data < data0 || g - f < data - data0 || data > _UM_TILE_LIMIT - n)
                return false;
        }
    }
    *pSkip = data - data0;
    UM_ASSERT(*pSkip % _UM_PAGE_SIZE == 0);
    return true;
}

// Cuts the block out of the free lump l: what lies in front of it and
// behind it become free lumps of their own.
void *umLumpTake(_uheap *h, _um_bucket *bucket, _um_lump *l, size_t f, size_t n, size_t skip, unsigned flags)
{
    size_t g = l->size + 12;
    _um_seg *seg = umParent<_um_seg>(l->parent_seg);
    _um_lump_unlink_bucket(bucket, l);
    _um_lump *block = umLumpPlus(l, skip);
    block->size = n;
    block->parent_seg = reinterpret_cast<uintptr_t>(seg) | ((flags & _UMFI_CRATE) ? _UMS_CRATE : _UMS_USER);
    *umTrailer(block, f) = n;
    size_t rest = g - f - skip;
    if (rest)
        _um_lump_make_free(h, umLumpPlus(block, f), seg, rest);
    if (skip)
        _um_lump_make_free(h, l, seg, skip);
    void *pv = umBlockOfLump(block);
    if (flags & _UMFI_ZERO)
        memset(pv, 0, n);
    return pv;
}

// Lumps of the bucket of f looked at before the buckets above it.
constexpr unsigned kOwnBucketProbes = 8;

// Looks for a free lump that holds a block of footprint f and cuts the
// block out of it. The bucket of f also holds lumps too small for f: the
// first few of it are tried, then the buckets above (where every lump is
// large enough), then the rest of it, so that a long list of small lumps
// does not have to be walked while a larger one is at hand.
void *umLumpSearch(_uheap *h, size_t f, size_t n, size_t a, unsigned flags)
{
    if (f >= _UM_MAX_FOOTPRINT)
        return nullptr;
    unsigned k0 = umBucketIndex(f);
    size_t skip;
    _um_bucket *own = &h->buckets[k0];
    _um_lump *resume = nullptr;
    unsigned c = 0;
    for (_um_lump *l = own->head; l; l = l->x.free.next) {
        if (++c > kOwnBucketProbes) {
            resume = l;
            break;
        }
        if (umLumpFits(l, f, n, a, flags, &skip))
            return umLumpTake(h, own, l, f, n, skip, flags);
    }
    for (unsigned k = k0 + 1; k < _UM_BUCKETS; k++) {
        _um_bucket *bucket = &h->buckets[k];
        for (_um_lump *l = bucket->head; l; l = l->x.free.next)
            if (umLumpFits(l, f, n, a, flags, &skip))
                return umLumpTake(h, bucket, l, f, n, skip, flags);
    }
    for (_um_lump *l = resume; l; l = l->x.free.next)
        if (umLumpFits(l, f, n, a, flags, &skip))
            return umLumpTake(h, own, l, f, n, skip, flags);
    return nullptr;
}

// A crumb of the crateset that meets the alignment (and the tile rule),
// from the free list or the untouched cells of the newest crate.
void *umCrumbTry(_um_crateset *cs, size_t n, size_t a, unsigned flags)
{
    auto fits = [&](_um_crumb *c) {
        uintptr_t data = reinterpret_cast<uintptr_t>(umBlockOfCrumb(c));
        return (data & (a - 1)) == 0 && (!(flags & _UMFI_TILED) || _UM_TILE_OK(data, n));
    };
    for (_um_crumb *c = cs->crumb_head; c; c = c->x.free.next) {
        _um_crate *crate = umParent<_um_crate>(c->x.free.parent_crate);
        UM_ASSERT(umStatus(c->x.free.parent_crate) == _UMS_FREE);
        UM_ASSERT(crate->magic == _UM_MAGIC_CRATE && crate->parent_crateset == cs && crate->used < crate->max);
        if (!fits(c))
            continue;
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
        c->x.used.size = n;
        c->x.used.parent_crate = reinterpret_cast<uintptr_t>(crate) | _UMS_USER;
        crate->used++;
        void *pv = umBlockOfCrumb(c);
        if (flags & _UMFI_ZERO)
            memset(pv, 0, n);
        return pv;
    }
    _um_crate *crate = cs->crate_head;
    if (crate && crate->init < crate->max) {
        _um_crumb *c = umCrateCell(crate, crate->init);
        if (fits(c)) {
            c->x.used.size = n;
            c->x.used.parent_crate = reinterpret_cast<uintptr_t>(crate) | _UMS_USER;
            crate->init++;
            crate->used++;
            void *pv = umBlockOfCrumb(c);
            if (flags & _UMFI_ZERO)
                memset(pv, 0, n);
            return pv;
        }
    }
    return nullptr;
}

// Makes a new crate for the crateset; false when no lump can hold it.
bool umCrateNew(_uheap *h, _um_crateset *cs)
{
    unsigned max = umCrateMax(cs->crumb_size);
    size_t cbLump = umCrateLumpSize(cs->crumb_size, max);
    size_t f = umFootprint(cbLump);
    void *pv = umLumpSearch(h, f, cbLump, _UM_PARENT_ALIGN, _UMFI_CRATE);
    if (!pv && h->alloc_fun && umGrowTwice(h, f + 512))
        pv = umLumpSearch(h, f, cbLump, _UM_PARENT_ALIGN, _UMFI_CRATE);
    if (!pv)
        return false;
    _um_crate *crate = static_cast<_um_crate *>(pv);
    crate->parent_crateset = cs;
    crate->parent_heap = h;
    crate->crumb_size = cs->crumb_size;
    crate->max = max;
    crate->init = 0;
    crate->used = 0;
    crate->next = cs->crate_head;
    cs->crate_head = crate;
    h->n_crates++;
    h->max_crumbs += max;
    crate->magic = _UM_MAGIC_CRATE;
    return true;
}

}  // namespace

extern "C" {

void *_um_lump_alloc(_uheap *h, size_t n, size_t a, unsigned flags)
{
    size_t f;
    if (!umFootprintOf(n, &f))
        return nullptr;
    if (void *pv = umLumpSearch(h, f, n, a, flags))
        return pv;
    if (!h->alloc_fun)
        return nullptr;
    size_t request = f;
    if (a > 15)
        request = (n + a + a / 2 + 43) & ~size_t(_UM_PAGE_SIZE - 1);
    if (request > 0x3fffffff)
        return nullptr;
    if (!umGrowTwice(h, request + 512))
        return nullptr;
    return umLumpSearch(h, f, n, a, flags);
}

void *_um_alloc_no_lock(_uheap *h, size_t n, size_t a, unsigned flags)
{
    if (!umAlignmentUsable(n, a)) {
        errno = EINVAL;
        return nullptr;
    }
    if (h->n_cratesets > 0 && n <= h->cratesets[h->n_cratesets - 1].crumb_size && !(flags & _UMFI_CRATE)) {
        _um_crateset *cs = h->cratesets;
        while (cs->crumb_size < n)
            cs++;
        if (void *pv = umCrumbTry(cs, n, a, flags))
            return pv;
        bool fRoomLeft = cs->crumb_head || (cs->crate_head && cs->crate_head->init < cs->crate_head->max);
        if (!fRoomLeft && umCrateNew(h, cs))
            if (void *pv = umCrumbTry(cs, n, a, flags))
                return pv;
    }
    return _um_lump_alloc(h, n, a, flags);
}

}  // extern "C"
