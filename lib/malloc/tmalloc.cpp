// Allocations from the calling thread's tiled default heap: every block
// lies below 512 MB and crosses no 64 KiB boundary unless it starts on one.
#include <malloc.h>

#include "default_heaps.h"
#include "heap_core.h"

extern "C" {

void *_tmalloc(size_t cb)
{
    return _utmalloc(_um_init_default_tiled_heap(), cb);
}

void *_tcalloc(size_t cElements, size_t cbElement)
{
    return _utcalloc(_um_init_default_tiled_heap(), cElements, cbElement);
}

void *_trealloc(void *pv, size_t cb)
{
    if (!pv)
        return _tmalloc(cb);
    return _um_realloc(pv, cb, 4, _UMFI_TILED);
}

void _tfree(void *pv)
{
    _um_free_maybe_lock(pv, 1);
}

int _theapmin(void)
{
    return _uheapmin(_um_init_default_tiled_heap());
}

}  // extern "C"
