// The chunk requests of an obstack: its chunk function and free function,
// called with or without the extra argument, and the failure handler
// called when a chunk cannot be had.
#pragma once

#include <obstack.h>
#include <stddef.h>
#include <stdint.h>

namespace obstack_chunks {

// The data of a chunk starts this far in.
constexpr long kHeaderSize = offsetof(_obstack_chunk, contents);

// Where the first object of a chunk starts: its contents rounded up to the
// obstack's alignment, but not beyond the chunk's end.
inline char *firstObject(const obstack *h, _obstack_chunk *pChunk)
{
    uintptr_t uMask = static_cast<uintptr_t>(h->alignment_mask);
    char *pch = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(pChunk->contents) + uMask) & ~uMask);
    return pch < pChunk->limit ? pch : pChunk->limit;
}

// A chunk of cb bytes with its limit set, or null once the failure handler
// has returned (alloc_failed is then set).
inline _obstack_chunk *allocate(obstack *h, long cb)
{
    void *pv = h->use_extra_arg
                   ? reinterpret_cast<void *(*)(void *, long)>(reinterpret_cast<void (*)()>(h->chunkfun))(h->extra_arg, cb)
                   : h->chunkfun(cb);
    if (!pv) {
        obstack_alloc_failed_handler();
        h->alloc_failed = 1;
        return nullptr;
    }
    h->alloc_failed = 0;
    auto *pChunk = static_cast<_obstack_chunk *>(pv);
    pChunk->limit = static_cast<char *>(pv) + cb;
    return pChunk;
}

// A request refused before any chunk function is called (a size that
// would overflow).
inline void refuse(obstack *h)
{
    obstack_alloc_failed_handler();
    h->alloc_failed = 1;
}

inline void release(obstack *h, _obstack_chunk *pChunk)
{
    if (h->use_extra_arg)
        reinterpret_cast<void (*)(void *, void *)>(reinterpret_cast<void (*)()>(h->freefun))(h->extra_arg, pChunk);
    else
        h->freefun(pChunk);
}

}  // namespace obstack_chunks
