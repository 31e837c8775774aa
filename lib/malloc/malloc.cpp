// The standard allocation functions over the calling thread's regular
// default heap. Freeing and resizing follow the block to its own heap.
#include <stdlib.h>
#include <PellanLIBC/logging.h>

#include "default_heaps.h"
#include "heap_core.h"

extern "C" {

void *malloc(size_t cb)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "cb=%u\n", cb);
    void *pv = _umalloc(_um_init_default_regular_heap(), cb);
    if (!pv)
        __libc_LogErrorLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, __FILE__, __LINE__, "ret NULL\n");
    else
        __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "ret %p\n", pv);
    return pv;
}

void *calloc(size_t cElements, size_t cbElement)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "cElements=%u cbElement=%u\n", cElements,
                                   cbElement);
    void *pv = _ucalloc(_um_init_default_regular_heap(), cElements, cbElement);
    if (!pv)
        __libc_LogErrorLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, __FILE__, __LINE__, "ret NULL\n");
    else
        __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "ret %p\n", pv);
    return pv;
}

void free(void *pv)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "pv=%p\n", pv);
    _um_free_maybe_lock(pv, 1);
    __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "\n");
}

void *realloc(void *pv, size_t cb)
{
    if (!pv)
        return malloc(cb);
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "pv=%p cb=%u\n", pv, cb);
    void *pvNew = _um_realloc(pv, cb, umStandardAlignment(cb), 0);
    if (!pvNew && cb)
        __libc_LogErrorLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, __FILE__, __LINE__, "ret NULL\n");
    else
        __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "ret %p\n", pvNew);
    return pvNew;
}

}  // extern "C"
