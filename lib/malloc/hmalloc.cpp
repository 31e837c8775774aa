// Allocations from the high heap (the low heap on a system without high
// memory) and from the low heap.
#include <malloc.h>
#include <string.h>

#include "default_heaps.h"
#include "heap_core.h"
#include "heap_log.h"

namespace {

// Each allocation call asks _hinitheap or _linitheap for its heap and passes it to a shared
// helper, which reports entry and exit around the heap call. The helpers take the caller's
// __func__, so the log names the public function. A null heap gives a null result without a heap
// call. A resize asks for a heap only when its pointer is null.
void *umMallocLogged(const char *pszFunction, Heap_t h, size_t cb)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, pszFunction, "cb=%u\n", cb);
    void *pv = h ? _umalloc(h, cb) : nullptr;
    umLogLeaveBlock(uTS, pszFunction, pv, __FILE__, __LINE__);
    return pv;
}

void *umCallocLogged(const char *pszFunction, Heap_t h, size_t cElements, size_t cbElement)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, pszFunction, "cElements=%u cbElement=%u\n", cElements,
                                   cbElement);
    void *pv = h ? _ucalloc(h, cElements, cbElement) : nullptr;
    umLogLeaveBlock(uTS, pszFunction, pv, __FILE__, __LINE__);
    return pv;
}

// A resize that keeps the block in its own heap.
void *umReallocLogged(const char *pszFunction, void *pv, size_t cb)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, pszFunction, "pv=%p cb=%u\n", pv, cb);
    // A size of 0 frees the block, so a null result means failure only when cb is not 0.
    void *pvNew = _um_realloc(pv, cb, umStandardAlignment(cb), 0);
    umLogLeaveResize(uTS, pszFunction, pvNew, cb, __FILE__, __LINE__);
    return pvNew;
}

}  // namespace

extern "C" {

void *_hmalloc(size_t cb)
{
    return umMallocLogged(__func__, _hinitheap(), cb);
}

void *_hcalloc(size_t cElements, size_t cbElement)
{
    return umCallocLogged(__func__, _hinitheap(), cElements, cbElement);
}

void *_hrealloc(void *pv, size_t cb)
{
    // A null pv has no heap to follow, so only then is the high heap chosen, and the log shows
    // _hmalloc.
    return pv ? umReallocLogged(__func__, pv, cb) : _hmalloc(cb);
}

char *_hstrdup(const char *psz)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "psz=%p\n", psz);
    char *pszCopy = nullptr;
    // A null string gives null but still reaches the exit report below.
    if (psz) {
        // The terminator is counted and copied too: "abc" takes 4 bytes.
        size_t cb = strlen(psz) + 1;
        Heap_t h = _hinitheap();
        pszCopy = static_cast<char *>(h ? _umalloc(h, cb) : nullptr);
        if (pszCopy)
            memcpy(pszCopy, psz, cb);
    }
    umLogLeaveBlock(uTS, __func__, pszCopy, __FILE__, __LINE__);
    return pszCopy;
}

void *_lmalloc(size_t cb)
{
    return umMallocLogged(__func__, _linitheap(), cb);
}

void *_lcalloc(size_t cElements, size_t cbElement)
{
    return umCallocLogged(__func__, _linitheap(), cElements, cbElement);
}

void *_lrealloc(void *pv, size_t cb)
{
    return pv ? umReallocLogged(__func__, pv, cb) : _lmalloc(cb);
}

}  // extern "C"
