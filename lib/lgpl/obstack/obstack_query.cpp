// What an obstack holds: whether an address lies in one of its chunks,
// and the size of all its chunks.
#include <obstack.h>

int _obstack_allocated_p(obstack *h, void *obj)
{
    char *pchObj = static_cast<char *>(obj);
    for (_obstack_chunk *pChunk = h->chunk; pChunk; pChunk = pChunk->prev)
        if (reinterpret_cast<char *>(pChunk) < pchObj && pchObj <= pChunk->limit)
            return 1;
    return 0;
}

int _obstack_memory_used(obstack *h)
{
    long cb = 0;
    for (_obstack_chunk *pChunk = h->chunk; pChunk; pChunk = pChunk->prev)
        cb += pChunk->limit - reinterpret_cast<char *>(pChunk);
    return static_cast<int>(cb);
}
