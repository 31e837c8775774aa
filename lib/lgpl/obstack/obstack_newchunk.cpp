// Moving the object being built to a new chunk with room for more bytes.
#include <obstack.h>

#include "chunk_calls.h"

namespace {

// Copies the object; with an alignment of 4 or more whole words first,
// from the end towards the start, then the bytes left at the start.
void copyObject(char *pchTo, const char *pchFrom, long cb, int fMask)
{
    long i = cb;
    if (fMask > 2)
        for (; i >= 4; i -= 4)
            __builtin_memcpy(pchTo + i - 4, pchFrom + i - 4, 4);
    while (i-- > 0)
        pchTo[i] = pchFrom[i];
}

}  // namespace

void _obstack_newchunk(obstack *h, int length)
{
    _obstack_chunk *pOld = h->chunk;
    long cbObject = h->next_free - h->object_base;

    // s + n + s/8 + mask + 100, at least chunk_size; a request that does
    // not fit a long is refused.
    long cbNew;
    if (length < 0 || cbObject < 0 || h->alignment_mask < 0
        || __builtin_add_overflow(cbObject, static_cast<long>(length), &cbNew)
        || __builtin_add_overflow(cbNew, cbObject / 8 + h->alignment_mask + 100, &cbNew)) {
        obstack_chunks::refuse(h);
        return;
    }
    if (cbNew < h->chunk_size)
        cbNew = h->chunk_size;

    _obstack_chunk *pNew = obstack_chunks::allocate(h, cbNew);
    if (!pNew)
        return;
    pNew->prev = pOld;
    h->chunk = pNew;
    h->chunk_limit = pNew->limit;

    char *pchBase = obstack_chunks::firstObject(h, pNew);
    copyObject(pchBase, h->object_base, cbObject, h->alignment_mask);

    // The old chunk held nothing but this object: it goes.
    if (pOld && h->object_base == obstack_chunks::firstObject(h, pOld) && !h->maybe_empty_object) {
        pNew->prev = pOld->prev;
        obstack_chunks::release(h, pOld);
    }
    h->object_base = pchBase;
    h->next_free = pchBase + cbObject;
    h->maybe_empty_object = 0;
}
