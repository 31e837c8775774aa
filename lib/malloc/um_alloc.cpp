// Allocation in the heap core: crumbs from crates for small blocks, lumps
// from the buckets (first fit) for the rest, and growing the heap through
// its provider when nothing fits.
#include <string.h>

#include "um_lists.h"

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

// The crateset of a crumb of n bytes: the classes are 4, 8, 12, 16 and 20.
inline unsigned umCratesetIndex(size_t n) { return n ? unsigned(n - 1) / 4 : 0; }

inline uintptr_t umAlignUp(uintptr_t v, size_t a) { return (v + a - 1) & ~uintptr_t(a - 1); }

// Where a block of footprint f (n bytes, data aligned to a, and the tile
// rule with _UMFI_TILED) can go in the free lump l: false when it does not
// fit, else true with the bytes to skip in front of it.
UM_INLINE bool umLumpFits(_um_lump *l, size_t f, size_t n, size_t a, unsigned flags, size_t *pSkip)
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
UM_INLINE void *umLumpTake(_uheap *h, _um_bucket *bucket, _um_lump *l, size_t f, size_t n, size_t skip,
                           unsigned flags)
{
    size_t g = l->size + 12;
    _um_seg *seg = umParent<_um_seg>(l->parent_seg);
    _um_lump *block = umLumpPlus(l, skip);
    _um_lump *behind = umLumpPlus(block, f);
    size_t rest = g - f - skip;
    // The piece behind the block takes the lump's place when the lump
    // headed the bucket the piece goes to.
    if (rest && !skip && bucket->head == l && umBucketOf(h, rest) == bucket) {
        umBucketReplaceHead(bucket, l, behind);
        umMarkFree(behind, seg, rest);
    } else {
        umBucketUnlink(bucket, l);
        if (rest)
            umMakeFree(h, behind, seg, rest);
        if (skip)
            umMakeFree(h, l, seg, skip);
    }
    block->size = n;
    block->parent_seg = reinterpret_cast<uintptr_t>(seg) | ((flags & _UMFI_CRATE) ? _UMS_CRATE : _UMS_USER);
    *umTrailer(block, f) = n;
    void *pv = umBlockOfLump(block);
    if (flags & _UMFI_ZERO)
        memset(pv, 0, n);
    return pv;
}

// Lumps of the bucket of f looked at before the buckets above it.
constexpr unsigned kOwnBucketProbes = 8;

// A free lump that can hold a block, its bucket, and the bytes to skip in
// front of the block.
struct UmFit {
    _um_bucket *bucket;
    _um_lump *lump;
    size_t skip;
};

// Looks for a free lump that holds a block of footprint f. The bucket of f
// also holds lumps too small for f: the first few of it are tried, then
// the buckets above (where every lump is large enough), then the rest of
// it, so that a long list of small lumps does not have to be walked while
// a larger one is at hand.
UM_INLINE bool umLumpFind(_uheap *h, size_t f, size_t n, size_t a, unsigned flags, UmFit *fit)
{
    _um_bucket *const own = &h->buckets[umBucketIndex(f)];
    _um_bucket *const end = h->buckets + _UM_BUCKETS;
    _um_lump *resume = nullptr;
    unsigned c = 0;
    for (_um_lump *l = own->head; l; l = l->x.free.next) {
        if (++c > kOwnBucketProbes) {
            resume = l;
            break;
        }
        if (umLumpFits(l, f, n, a, flags, &fit->skip)) {
            *fit = {own, l, fit->skip};
            return true;
        }
    }
    for (_um_bucket *bucket = own + 1; bucket != end; bucket++)
        for (_um_lump *l = bucket->head; l; l = l->x.free.next)
            if (umLumpFits(l, f, n, a, flags, &fit->skip)) {
                *fit = {bucket, l, fit->skip};
                return true;
            }
    for (_um_lump *l = resume; l; l = l->x.free.next)
        if (umLumpFits(l, f, n, a, flags, &fit->skip)) {
            *fit = {own, l, fit->skip};
            return true;
        }
    return false;
}

// The same search for a block that asks for no more than the 32-byte
// alignment of all lump data and not for the tile rule: every lump that is
// large enough fits without a skip, so above the bucket of f the head of
// the first list that is not empty is the lump (its size is checked all
// the same, as the general search does).
UM_INLINE bool umLumpFindPlain(_uheap *h, size_t f, UmFit *fit)
{
    _um_bucket *const own = &h->buckets[umBucketIndex(f)];
    _um_bucket *const end = h->buckets + _UM_BUCKETS;
    auto fits = [f](_um_lump *l) {
        UM_ASSERT(umStatus(l->parent_seg) == _UMS_FREE);
        return l->size + 12 >= f;
    };
    _um_lump *resume = nullptr;
    unsigned c = 0;
    for (_um_lump *l = own->head; l; l = l->x.free.next) {
        if (++c > kOwnBucketProbes) {
            resume = l;
            break;
        }
        if (fits(l)) {
            *fit = {own, l, 0};
            return true;
        }
    }
    for (_um_bucket *bucket = own + 1; bucket != end; bucket++)
        for (_um_lump *l = bucket->head; l; l = l->x.free.next)
            if (fits(l)) {
                *fit = {bucket, l, 0};
                return true;
            }
    for (_um_lump *l = resume; l; l = l->x.free.next)
        if (fits(l)) {
            *fit = {own, l, 0};
            return true;
        }
    return false;
}

// The search and the cut for a block that needs a skip or the tile rule.
__attribute__((__noinline__)) void *umLumpSearchPlaced(_uheap *h, size_t f, size_t n, size_t a, unsigned flags)
{
    UmFit fit;
    if (!umLumpFind(h, f, n, a, flags, &fit))
        return nullptr;
    return umLumpTake(h, fit.bucket, fit.lump, f, n, fit.skip, flags);
}

// Looks for a free lump for a block of footprint f and cuts the block out
// of it.
UM_INLINE void *umLumpSearch(_uheap *h, size_t f, size_t n, size_t a, unsigned flags)
{
    if (f >= _UM_MAX_FOOTPRINT)
        return nullptr;
    if (a > _UM_PAGE_SIZE || (flags & _UMFI_TILED))
        return umLumpSearchPlaced(h, f, n, a, flags);
    UmFit fit;
    if (!umLumpFindPlain(h, f, &fit))
        return nullptr;
    return umLumpTake(h, fit.bucket, fit.lump, f, n, 0, flags);
}

// A crumb of the crateset that meets the alignment (and the tile rule),
// from the free list or the untouched cells of the newest crate.
UM_INLINE void *umCrumbTry(_um_crateset *cs, size_t n, size_t a, unsigned flags)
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
        umCrumbUnlink(cs, c);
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

// Grows the heap for a block of footprint f that no free lump holds, and
// searches again.
__attribute__((__noinline__)) void *umLumpGrowAndSearch(_uheap *h, size_t f, size_t n, size_t a, unsigned flags)
{
    if (!h->alloc_fun)
        return nullptr;
    size_t request = f;
    if (a > 15)
        request = (n + a + a / 2 + 43) & ~size_t(_UM_PAGE_SIZE - 1);
    // A tiled block that would cross a 64 KiB line moves up to the line:
    // by less than its footprint, and by less than 64 KiB.
    if (flags & _UMFI_TILED)
        request += f < 0x10000 ? f : 0x10000;
    if (request > 0x3fffffff)
        return nullptr;
    if (!umGrowTwice(h, request + 512))
        return nullptr;
    return umLumpSearch(h, f, n, a, flags);
}

// The lump layer's allocation: a search, and when nothing fits, growth of
// the heap and a second search.
UM_INLINE void *umLumpAlloc(_uheap *h, size_t n, size_t a, unsigned flags)
{
    size_t f;
    if (!umFootprintOf(n, &f))
        return nullptr;
    if (void *pv = umLumpSearch(h, f, n, a, flags))
        return pv;
    return umLumpGrowAndSearch(h, f, n, a, flags);
}

// A crumb of n bytes, from a new crate when the crateset has no room; null
// when none fits (the lump layer serves the block then).
__attribute__((__noinline__)) void *umCrumbAlloc(_uheap *h, size_t n, size_t a, unsigned flags)
{
    _um_crateset *cs = &h->cratesets[umCratesetIndex(n)];
    if (void *pv = umCrumbTry(cs, n, a, flags))
        return pv;
    bool fRoomLeft = cs->crumb_head || (cs->crate_head && cs->crate_head->init < cs->crate_head->max);
    if (!fRoomLeft && umCrateNew(h, cs))
        return umCrumbTry(cs, n, a, flags);
    return nullptr;
}

// _um_alloc_no_lock.
UM_INLINE void *umAlloc(_uheap *h, size_t n, size_t a, unsigned flags)
{
    if (__builtin_expect(!umAlignmentUsable(n, a), 0))
        return nullptr;
    if (n <= _UM_MAX_CRUMB_SIZE && h->n_cratesets == _UM_CRATESETS && !(flags & _UMFI_CRATE))
        if (void *pv = umCrumbAlloc(h, n, a, flags))
            return pv;
    return umLumpAlloc(h, n, a, flags);
}

}  // namespace

extern "C" {

void *_um_lump_alloc(_uheap *h, size_t n, size_t a, unsigned flags)
{
    return umLumpAlloc(h, n, a, flags);
}

void *_um_alloc_no_lock(_uheap *h, size_t n, size_t a, unsigned flags)
{
    return umAllocNoLock(h, n, a, flags);
}

}  // extern "C"

void *umAllocNoLock(_uheap *h, size_t n, size_t a, unsigned flags)
{
    return umAlloc(h, n, a, flags);
}

void *umMallocFrom(_uheap *h, size_t n)
{
    UM_ASSERT(h && h->magic == _UM_MAGIC_HEAP);
    void *pv;
    {
        UmLockGuard guard(h);
        pv = umAlloc(h, n, umStandardAlignment(n), (h->type & _HEAP_TILED) ? _UMFI_TILED : 0);
    }
    if (__builtin_expect(!pv, 0))
        umSetNoMemory();
    return pv;
}
