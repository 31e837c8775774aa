// Starting an obstack: its settings and its first chunk.
#include <obstack.h>

#include "chunk_calls.h"

namespace {

// Sets up an obstack and obtains its first chunk. Both entry points go through begin and differ
// only in whether the chunk functions take an extra argument. The settings are stored first
// because allocate and firstObject read them. The result is 0 when the size is refused or no chunk
// comes, provided the failure handler returns.
constexpr int kDefaultChunkSize = 4072;
constexpr int kDefaultAlignmentMask = 3;

int begin(obstack *h, int cbChunk, int cbAlign, void *(*pfnChunk)(long), void (*pfnFree)(void *),
          void *pvArg, bool fUseArg)
{
    h->chunk_size = cbChunk ? cbChunk : kDefaultChunkSize;
    // The alignment must be a power of two, since firstObject rounds with this mask: 8 gives 7,
    // which moves address 9 to 16.
    h->alignment_mask = cbAlign ? cbAlign - 1 : kDefaultAlignmentMask;
    h->chunkfun = pfnChunk;
    h->freefun = pfnFree;
    h->extra_arg = pvArg;
    h->use_extra_arg = fUseArg;
    h->maybe_empty_object = 0;
    h->alloc_failed = 0;
    h->temp = 0;
    h->chunk = nullptr;
    h->object_base = h->next_free = h->chunk_limit = nullptr;

    // A negative size, or one that cannot hold the chunk's own header,
    // would put the chunk's limit before its data.
    if (h->chunk_size < obstack_chunks::kHeaderSize) {
        obstack_chunks::refuse(h);
        return 0;
    }
    _obstack_chunk *pChunk = obstack_chunks::allocate(h, h->chunk_size);
    if (!pChunk)
        return 0;
    pChunk->prev = nullptr;
    h->chunk = pChunk;
    h->object_base = h->next_free = obstack_chunks::firstObject(h, pChunk);
    h->chunk_limit = pChunk->limit;
    return 1;
}

}  // namespace

int _obstack_begin(obstack *h, int size, int alignment, void *(*chunkfun)(long),
                   void (*freefun)(void *))
{
    return begin(h, size, alignment, chunkfun, freefun, nullptr, false);
}

int _obstack_begin_1(obstack *h, int size, int alignment, void *(*chunkfun)(void *, long),
                     void (*freefun)(void *, void *), void *arg)
{
    // The flag must be true with these casts: it makes allocate and release restore the
    // two-argument types before calling.
    return begin(h, size, alignment, reinterpret_cast<void *(*)(long)>(reinterpret_cast<void (*)()>(chunkfun)),
                 reinterpret_cast<void (*)(void *)>(reinterpret_cast<void (*)()>(freefun)), arg, true);
}
