// Checking, trimming, filling and walking the calling thread's default
// heaps: the regular one, and the tiled one when it is a different heap.
#include <malloc.h>

#include "default_heaps.h"
#include "heap_core.h"

extern "C" {

int _heapchk(void)
{
    Heap_t hRegular = _um_init_default_regular_heap();
    Heap_t hTiled = _um_init_default_tiled_heap();
    int rc = _uheapchk(hRegular);
    if ((rc == _HEAPOK || rc == _HEAPEMPTY) && hTiled != hRegular) {
        int rcTiled = _uheapchk(hTiled);
        if (rcTiled != _HEAPEMPTY)
            rc = rcTiled;
    }
    return rc;
}

int _heapmin(void)
{
    return _uheapmin(_um_init_default_regular_heap());
}

int _heapset(unsigned fill)
{
    Heap_t hRegular = _um_init_default_regular_heap();
    Heap_t hTiled = _um_init_default_tiled_heap();
    int rc = _uheapset(hRegular, fill);
    if ((rc == _HEAPOK || rc == _HEAPEMPTY) && hTiled != hRegular) {
        int rcTiled = _uheapset(hTiled, fill);
        if (rcTiled != _HEAPEMPTY)
            rc = rcTiled;
    }
    return rc;
}

int _heap_walk(int (*pfnCallback)(const void *, size_t, int, int, const char *, size_t))
{
    Heap_t hRegular = _um_init_default_regular_heap();
    Heap_t hTiled = _um_init_default_tiled_heap();
    int rc = _uheap_walk(hRegular, pfnCallback);
    if (rc == 0 && hTiled != hRegular)
        rc = _uheap_walk(hTiled, pfnCallback);
    return rc;
}

}  // extern "C"
