// Checking, trimming, filling and walking the calling thread's default
// heaps: the regular one, and the tiled one when it is a different heap.
#include <malloc.h>

#include "default_heaps.h"
#include "heap_core.h"
#include "heap_log.h"

namespace {

// The result of an operation on the regular default heap, followed on the
// tiled one when that is a different heap and the regular result allows:
// the tiled result wins unless it says there is no heap.
template <class Op> int umOnBothDefaultHeaps(Op op)
{
    Heap_t hRegular = _um_init_default_regular_heap();
    Heap_t hTiled = _um_init_default_tiled_heap();
    int rc = op(hRegular);
    if ((rc == _HEAPOK || rc == _HEAPEMPTY) && hTiled != hRegular) {
        int rcTiled = op(hTiled);
        if (rcTiled != _HEAPEMPTY)
            rc = rcTiled;
    }
    return rc;
}

}  // namespace

extern "C" {

int _heapchk(void)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "\n");
    int rc = umOnBothDefaultHeaps([](Heap_t h) { return _uheapchk(h); });
    __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "ret %d\n", rc);
    return rc;
}

int _heapmin(void)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "\n");
    int rc = _uheapmin(_um_init_default_regular_heap());
    __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "ret %d\n", rc);
    return rc;
}

int _heapset(unsigned fill)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "fill=%#x\n", fill);
    int rc = umOnBothDefaultHeaps([fill](Heap_t h) { return _uheapset(h, fill); });
    __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "ret %d\n", rc);
    return rc;
}

int _heap_walk(int (*pfnCallback)(const void *, size_t, int, int, const char *, size_t))
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "pfnCallback=%p\n", pfnCallback);
    Heap_t hRegular = _um_init_default_regular_heap();
    Heap_t hTiled = _um_init_default_tiled_heap();
    int rc = _uheap_walk(hRegular, pfnCallback);
    if (rc == 0 && hTiled != hRegular)
        rc = _uheap_walk(hTiled, pfnCallback);
    __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "ret %d\n", rc);
    return rc;
}

}  // extern "C"
