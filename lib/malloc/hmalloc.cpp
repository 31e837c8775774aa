// Allocations from the high heap (the low heap on a system without high
// memory) and from the low heap.
#include <malloc.h>
#include <string.h>

#include "default_heaps.h"
#include "heap_core.h"

extern "C" {

void *_hmalloc(size_t cb)
{
    Heap_t h = _hinitheap();
    return h ? _umalloc(h, cb) : nullptr;
}

void *_hcalloc(size_t cElements, size_t cbElement)
{
    Heap_t h = _hinitheap();
    return h ? _ucalloc(h, cElements, cbElement) : nullptr;
}

void *_hrealloc(void *pv, size_t cb)
{
    if (!pv)
        return _hmalloc(cb);
    return _um_realloc(pv, cb, umStandardAlignment(cb), 0);
}

char *_hstrdup(const char *psz)
{
    if (!psz)
        return nullptr;
    size_t cb = strlen(psz) + 1;
    char *pszCopy = static_cast<char *>(_hmalloc(cb));
    return pszCopy ? static_cast<char *>(memcpy(pszCopy, psz, cb)) : nullptr;
}

void *_lmalloc(size_t cb)
{
    return _umalloc(_linitheap(), cb);
}

void *_lcalloc(size_t cElements, size_t cbElement)
{
    return _ucalloc(_linitheap(), cElements, cbElement);
}

void *_lrealloc(void *pv, size_t cb)
{
    if (!pv)
        return _lmalloc(cb);
    return _um_realloc(pv, cb, umStandardAlignment(cb), 0);
}

}  // extern "C"
