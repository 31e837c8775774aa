// Allocations from the calling thread's tiled default heap: every block
// lies below 512 MB and crosses no 64 KiB boundary unless it starts on one.
#include <malloc.h>

#include "default_heaps.h"
#include "heap_core.h"
#include "heap_log.h"

extern "C" {

// Allocation and trimming work on the calling thread's tiled default heap, fetched anew on each
// call, while resizing and freeing start from the block itself. Each call wraps its heap work in
// an entry and an exit report.
void *_tmalloc(size_t cb)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "cb=%u\n", cb);
    void *pv = _utmalloc(_um_init_default_tiled_heap(), cb);
    umLogLeaveBlock(uTS, __func__, pv, __FILE__, __LINE__);
    return pv;
}

void *_tcalloc(size_t cElements, size_t cbElement)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "cElements=%u cbElement=%u\n", cElements,
                                   cbElement);
    void *pv = _utcalloc(_um_init_default_tiled_heap(), cElements, cbElement);
    umLogLeaveBlock(uTS, __func__, pv, __FILE__, __LINE__);
    return pv;
}

void *_trealloc(void *pv, size_t cb)
{
    // This test comes before the entry report, so a null pv is logged once, as _tmalloc.
    if (!pv)
        return _tmalloc(cb);
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "pv=%p cb=%u\n", pv, cb);
    // The flag asks for tiled placement, which a block that has to move needs as well.
    void *pvNew = _um_realloc(pv, cb, 4, _UMFI_TILED);
    umLogLeaveResize(uTS, __func__, pvNew, cb, __FILE__, __LINE__);
    return pvNew;
}

void _tfree(void *pv)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "pv=%p\n", pv);
    // No default heap is passed, so a block from another thread's heap can be freed here.
    umFreeLocked(pv);
    __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "\n");
}

int _theapmin(void)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "\n");
    // The result is 0 even when the heap has no function to give memory back with.
    int rc = _uheapmin(_um_init_default_tiled_heap());
    __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "ret %d\n", rc);
    return rc;
}

}  // extern "C"
