// What a block knows about itself: its recorded size and its heap, and
// resizing it in place.
#include <malloc.h>
#include <PellanLIBC/logging.h>

#include "heap_core.h"

extern "C" {

size_t _msize(const void *pv)
{
    // The size word in front of the parent word, for lumps and crumbs alike.
    return pv ? static_cast<const size_t *>(pv)[-2] : 0;
}

Heap_t _mheap(const void *pv)
{
    if (!pv)
        return nullptr;
    uintptr_t w = umParentWordOf(pv);
    if (umStatus(w) == _UMS_FREE)
        return nullptr;
    unsigned *parent = umParent<unsigned>(w);
    if (*parent == _UM_MAGIC_CRATE)
        return reinterpret_cast<_um_crate *>(parent)->parent_heap;
    if (*parent == _UM_MAGIC_SEG)
        return reinterpret_cast<_um_seg *>(parent)->parent_heap;
    return nullptr;
}

void *_expand(void *pv, size_t cb)
{
    if (!pv)
        return nullptr;
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "pv=%p cb=%u\n", pv, cb);
    void *pvNew = _um_realloc(pv, cb, 4, _UMFI_NOMOVE);
    if (!pvNew && cb)
        __libc_LogErrorLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, __FILE__, __LINE__, "ret NULL\n");
    else
        __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "ret %p\n", pvNew);
    return pvNew;
}

}  // extern "C"
