// Statistics of a heap.
#include <string.h>

#include "heap_core.h"

namespace {

// Adds used blocks to _used and keeps the largest free one in _max_free; the 0 it returns lets the
// walk go on.
int umCountBlock(Heap_t, const void *, size_t cb, int fFlag, int, const char *, size_t, void *pvArg)
{
    _HEAPSTATS *pStats = static_cast<_HEAPSTATS *>(pvArg);
    if (fFlag == _USEDENTRY)
        pStats->_used += cb;
    else if (cb > pStats->_max_free)
        pStats->_max_free = cb;
    return 0;
}

}  // namespace

extern "C" int _ustats(Heap_t h, _HEAPSTATS *pStats)
{
    if (!h || h->magic != _UM_MAGIC_HEAP)
        return _HEAPBADBEGIN;
    memset(pStats, 0, sizeof(*pStats));
    pStats->_segments = h->n_segments;
    pStats->_crates = h->n_crates;
    UmLockGuard guard(h);
    pStats->_tiled = (h->type & _HEAP_TILED) ? 1 : 0;
    pStats->_shared = (h->type & _HEAP_SHARED) ? 1 : 0;
    for (_um_seg *seg = h->seg_head; seg; seg = seg->next)
        pStats->_provided += unsigned(seg->end - seg->start);
    // A walk that fails midway returns its error code, and _used and _max_free then cover just the
    // blocks reported before it.
    return _um_walk_no_lock(h, umCountBlock, pStats);
}
