// What a block knows about itself: its recorded size and its heap, and
// resizing it in place.
#include <errno.h>
#include <malloc.h>

#include "heap_core.h"
#include "heap_log.h"

namespace {

// The word at pw when it can be read (pw is 4-byte aligned, so the word
// lies within one page).
bool umReadWord(const void *pw, unsigned *pu)
{
    if (!__libc_StrictMemoryR(pw, sizeof(unsigned)))
        return false;
    *pu = *static_cast<const volatile unsigned *>(pw);
    return true;
}

// The heap of a block, or null for anything that is no block in use: every
// word is probed before it is read, so any pointer is safe.
Heap_t umHeapOfBlock(const void *pv)
{
    // Lump data is 32-byte aligned and crumb data 4-byte aligned.
    if (!pv || (reinterpret_cast<uintptr_t>(pv) & 3) != 0)
        return nullptr;
    unsigned w, magic, heap;
    if (!umReadWord(static_cast<const unsigned *>(pv) - 1, &w) || umStatus(w) == _UMS_FREE)
        return nullptr;
    unsigned *parent = umParent<unsigned>(w);
    if (!umReadWord(parent, &magic))
        return nullptr;
    if (magic == _UM_MAGIC_CRATE && umStatus(w) == _UMS_USER &&
        umReadWord(&reinterpret_cast<_um_crate *>(parent)->parent_heap, &heap))
        return reinterpret_cast<Heap_t>(heap);
    if (magic == _UM_MAGIC_SEG && umReadWord(&reinterpret_cast<_um_seg *>(parent)->parent_heap, &heap))
        return reinterpret_cast<Heap_t>(heap);
    return nullptr;
}

}  // namespace

extern "C" {

size_t _msize(const void *pv)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "pv=%p\n", pv);
    // The size word in front of the parent word, for lumps and crumbs alike.
    size_t cb = pv ? static_cast<const size_t *>(pv)[-2] : 0;
    __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "ret %u\n", cb);
    return cb;
}

Heap_t _mheap(const void *pv)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "pv=%p\n", pv);
    Heap_t h = umHeapOfBlock(pv);
    umLogLeaveBlock(uTS, __func__, h, __FILE__, __LINE__);
    return h;
}

void *_expand(void *pv, size_t cb)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "pv=%p cb=%u\n", pv, cb);
    void *pvNew = nullptr;
    // A size of 0 would free the block: in place it stays as it is.
    if (pv && cb == 0)
        errno = EINVAL;
    else if (pv)
        pvNew = _um_realloc(pv, cb, 4, _UMFI_NOMOVE);
    umLogLeaveBlock(uTS, __func__, pvNew, __FILE__, __LINE__);
    return pvNew;
}

}  // extern "C"
