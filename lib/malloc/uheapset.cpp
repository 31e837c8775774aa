// Filling the free memory of a heap with a byte. The list links a free
// lump or crumb keeps inside itself stay intact.
#include <string.h>

#include "heap_core.h"

namespace {

int umFillFree(Heap_t, const void *pv, size_t cb, int fFlag, int, const char *, size_t, void *pvArg)
{
    if (fFlag != _FREEENTRY)
        return 0;
    unsigned char *p = static_cast<unsigned char *>(const_cast<void *>(pv));
    unsigned char fill = *static_cast<unsigned char *>(pvArg);
    // A free crumb keeps its next link in its first data word, a free lump
    // its next and prev links in the first two.
    size_t cbLinks = *umParent<unsigned>(umParentWordOf(pv)) == _UM_MAGIC_CRATE ? 4 : 8;
    if (cb > cbLinks)
        memset(p + cbLinks, fill, cb - cbLinks);
    return 0;
}

}  // namespace

extern "C" int _uheapset(Heap_t h, unsigned fill)
{
    if (!h)
        return _HEAPEMPTY;
    unsigned char b = static_cast<unsigned char>(fill);
    if (b != 0 && h->magic == _UM_MAGIC_HEAP) {
        UmLockGuard guard(h);
        for (_um_seg *seg = h->seg_head; seg; seg = seg->next)
            seg->zero_limit = seg->end;
    }
    return _uheap_walk2(h, umFillFree, &b);
}
