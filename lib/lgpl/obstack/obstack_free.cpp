// Freeing an obstack back to an object: that object and everything
// allocated after it.
#include <obstack.h>
#include <stdlib.h>

#include "chunk_calls.h"

void _obstack_free(obstack *h, void *obj)
{
    char *pchObj = static_cast<char *>(obj);
    _obstack_chunk *pChunk = h->chunk;
    while (pChunk && !(reinterpret_cast<char *>(pChunk) < pchObj && pchObj <= pChunk->limit)) {
        _obstack_chunk *pPrev = pChunk->prev;
        obstack_chunks::release(h, pChunk);
        pChunk = pPrev;
        // The object may be the empty one left at the end of an older
        // chunk.
        h->maybe_empty_object = 1;
    }
    h->chunk = pChunk;
    if (pChunk) {
        h->object_base = h->next_free = pchObj;
        h->chunk_limit = pChunk->limit;
    } else {
        // Every chunk is gone: the obstack must be begun again.
        h->object_base = h->next_free = h->chunk_limit = nullptr;
        if (obj)
            abort();
    }
}
