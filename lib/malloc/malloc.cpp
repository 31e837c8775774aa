// The standard allocation functions over the calling thread's regular
// default heap. Freeing and resizing follow the block to its own heap.
//
// Every call reports its entry and exit in the log group HEAP. Without a
// log, or with the group off, those reports write nothing, so the calls
// first ask once whether they would, and otherwise go straight to the
// heap: the thread's cached default heap, its mutex and the heap core.
#include <stdlib.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/thread.h>

#include "default_heaps.h"
#include "heap_core.h"
#include "heap_log.h"

namespace {

// The calling thread's regular default heap: its cached one, or the one
// the default heaps give it (made when needed).
inline Heap_t umRegularDefaultHeap()
{
    __LIBC_PTHREAD pThrd = __libc_threadCurrentNoAuto();
    if (__builtin_expect(pThrd != nullptr, 1) && __builtin_expect(pThrd->pRegularHeap != nullptr, 1))
        return pThrd->pRegularHeap;
    return _um_init_default_regular_heap();
}

__attribute__((__noinline__)) void *mallocLogged(size_t cb)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, "malloc", "cb=%u\n", cb);
    void *pv = umMallocFrom(umRegularDefaultHeap(), cb);
    umLogLeaveBlock(uTS, "malloc", pv, __FILE__, __LINE__);
    return pv;
}

__attribute__((__noinline__)) void *callocLogged(size_t cElements, size_t cbElement)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, "calloc", "cElements=%u cbElement=%u\n", cElements,
                                   cbElement);
    void *pv = _ucalloc(umRegularDefaultHeap(), cElements, cbElement);
    umLogLeaveBlock(uTS, "calloc", pv, __FILE__, __LINE__);
    return pv;
}

__attribute__((__noinline__)) void freeLogged(void *pv)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, "free", "pv=%p\n", pv);
    umFreeBlock(pv, 1);
    __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, "free", "\n");
}

__attribute__((__noinline__)) void *reallocLogged(void *pv, size_t cb)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, "realloc", "pv=%p cb=%u\n", pv, cb);
    void *pvNew = _um_realloc(pv, cb, umStandardAlignment(cb), 0);
    umLogLeaveResize(uTS, "realloc", pvNew, cb, __FILE__, __LINE__);
    return pvNew;
}

}  // namespace

extern "C" {

void *malloc(size_t cb)
{
    if (umHeapLogged())
        return mallocLogged(cb);
    return umMallocFrom(umRegularDefaultHeap(), cb);
}

void *calloc(size_t cElements, size_t cbElement)
{
    if (umHeapLogged())
        return callocLogged(cElements, cbElement);
    return _ucalloc(umRegularDefaultHeap(), cElements, cbElement);
}

void free(void *pv)
{
    if (umHeapLogged())
        return freeLogged(pv);
    umFreeLocked(pv);
}

void *realloc(void *pv, size_t cb)
{
    if (!pv)
        return malloc(cb);
    if (umHeapLogged())
        return reallocLogged(pv, cb);
    return _um_realloc(pv, cb, umStandardAlignment(cb), 0);
}

}  // extern "C"
