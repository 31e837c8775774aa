// The default heaps: the low heap over the program break, the high heap
// over the high-memory provider (the low heap itself without high memory),
// the tiled default heap (always the low heap) and the regular default heap
// that the vote chose. Each thread caches its two default heaps.
#include <PellanLIBC/logging.h>
#include <PellanLIBC/thread.h>
#include <sys/smutex.h>

#include "default_heaps.h"
#include "heap_core.h"

// Makes each process-wide heap on first request and publishes its handle in a global. The global
// is read with acquire order first; only when it is null is that heap's spin mutex taken, the
// global tested again and the handle stored with release order, so one thread builds the heap and
// the others see it complete. The regular and tiled getters put a per-thread cache in front of
// this. Mutexes nest from regular or tiled to high to low, and new code must keep that order.
Heap_t _um_regular_heap;
Heap_t _um_tiled_heap;
Heap_t _um_low_heap;
Heap_t _um_high_heap;

namespace {

_smutex gsmtxLowHeap;
_smutex gsmtxHighHeap;
_smutex gsmtxRegularHeap;
_smutex gsmtxTiledHeap;

// Holds a maker's spin mutex for a scope.
class MakerLock {
public:
    explicit MakerLock(_smutex *p) : p_(p) { _smutex_request(p_); }
    ~MakerLock() { _smutex_release(p_); }
    MakerLock(const MakerLock &) = delete;
    MakerLock &operator=(const MakerLock &) = delete;

private:
    _smutex *p_;
};

constexpr size_t kFirstSegment = 65536;

Heap_t makeLowHeap()
{
    // Set before the first sbrk here, so that a new heap object may lie at any address when the
    // break cannot go on in place.
    _uflags(_UF_SBRK_MASK, _UF_SBRK_ARBITRARY);
    void *pv = _std_sbrk(int(kFirstSegment));
    if (pv == reinterpret_cast<void *>(-1))
        _um_abort("_linitheap: sbrk failed!\n");
    Heap_t h = _ucreate2(pv, kFirstSegment, 0, _HEAP_REGULAR, _um_default_alloc, _um_default_release,
                         _um_default_expand, _um_default_shrink);
    if (!h)
        _um_abort("_linitheap: _ucreate2 failed!\n");
    if (_uopen(h) != 0)
        _um_abort("_linitheap: _uopen(%p) failed!\n", h);
    return h;
}

Heap_t makeHighHeap()
{
    // The provider gets 65536 as the request; the size and clean flag it leaves here describe the
    // segment handed to _ucreate2.
    size_t cb = kFirstSegment;
    int fClean = 1;
    void *pv = __libc_HimemDefaultAlloc(nullptr, &cb, &fClean);
    if (!pv)
        _um_abort("_hinitheap: __libc_HimemDefaultAlloc failed!\n");
    // Without expand and shrink callbacks this heap cannot resize a segment in place, unlike the
    // low heap.
    Heap_t h = _ucreate2(pv, cb, fClean, _HEAP_REGULAR | _HEAP_HIGHMEM, __libc_HimemDefaultAlloc,
                         __libc_HimemDefaultRelease, nullptr, nullptr);
    if (!h)
        _um_abort("_hinitheap: _ucreate2 failed!\n");
    if (_uopen(h) != 0)
        _um_abort("_hinitheap: _uopen(%p) failed!\n", h);
    return h;
}

}  // namespace

extern "C" {

Heap_t _linitheap(void)
{
    if (Heap_t h = __atomic_load_n(&_um_low_heap, __ATOMIC_ACQUIRE))
        return h;
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "\n");
    {
        MakerLock lock(&gsmtxLowHeap);
        if (!_um_low_heap)
            __atomic_store_n(&_um_low_heap, makeLowHeap(), __ATOMIC_RELEASE);
    }
    __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "ret %p\n", _um_low_heap);
    return _um_low_heap;
}

Heap_t _hinitheap(void)
{
    if (Heap_t h = __atomic_load_n(&_um_high_heap, __ATOMIC_ACQUIRE))
        return h;
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "\n");
    {
        MakerLock lock(&gsmtxHighHeap);
        // Without high memory both globals hold the same handle, and _linitheap takes the low
        // mutex while the high one is held.
        if (!_um_high_heap)
            __atomic_store_n(&_um_high_heap, __libc_HasHighMem() ? makeHighHeap() : _linitheap(), __ATOMIC_RELEASE);
    }
    __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "ret %p\n", _um_high_heap);
    return _um_high_heap;
}

Heap_t _um_init_default_regular_heap(void)
{
    // A null thread structure is allowed: the call then skips the cache and goes on to the shared
    // state.
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    if (pThrd && pThrd->pRegularHeap)
        return pThrd->pRegularHeap;
    // Until the vote closes nothing is remembered: the choice is made again
    // after it.
    int iVote = umHeapVoteResult();
    if (iVote < 0)
        return _linitheap();
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "\n");
    Heap_t h = __atomic_load_n(&_um_regular_heap, __ATOMIC_ACQUIRE);
    if (!h) {
        MakerLock lock(&gsmtxRegularHeap);
        // A vote of 1 picks the high heap, 0 the low one; later calls reuse the stored choice.
        if (!_um_regular_heap)
            __atomic_store_n(&_um_regular_heap, iVote > 0 ? _hinitheap() : _linitheap(), __ATOMIC_RELEASE);
        h = _um_regular_heap;
    }
    if (pThrd)
        pThrd->pRegularHeap = h;
    __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "ret %p\n", h);
    return h;
}

Heap_t _um_init_default_tiled_heap(void)
{
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    if (pThrd && pThrd->pTiledHeap)
        return pThrd->pTiledHeap;
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "\n");
    Heap_t h = __atomic_load_n(&_um_tiled_heap, __ATOMIC_ACQUIRE);
    if (!h) {
        MakerLock lock(&gsmtxTiledHeap);
        // The vote plays no part here, so the result can be cached even while voting is open.
        if (!_um_tiled_heap)
            __atomic_store_n(&_um_tiled_heap, _linitheap(), __ATOMIC_RELEASE);
        h = _um_tiled_heap;
    }
    if (pThrd)
        pThrd->pTiledHeap = h;
    __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "ret %p\n", h);
    return h;
}

}  // extern "C"
