// The high-memory provider of the high default heap: large reservations
// above the 512 MB line (chunks) whose pages are committed on demand from
// their start, and decommitted or freed when the heap gives memory back.
#include <PellanLIBC/logging.h>

#include "default_heaps.h"
#include "heap_os2.h"

namespace {

// One reserved range; [pv, pv + cb - cbUncommitted) is committed.
struct _HighChunk {
    _HighChunk *pNext;
    char       *pv;
    size_t      cb;
    size_t      cbUncommitted;
};

// A 64 KiB reservation holding chunk records; its pages are committed as
// the records reach them.
struct _HighChunkPool {
    _HighChunkPool *pNext;
    _HighChunk     *pFreeHead;
    int             iUnitialized;       // first record never handed out, -1 when all were
    unsigned        cChunks;
    _HighChunk      aChunks[0xffe];
};

static_assert(sizeof(_HighChunkPool) <= 0x10000, "a pool is one 64 KiB reservation");

constexpr size_t kPool = 0x10000;
constexpr size_t kStep = 0x10000;           // commit granule
constexpr size_t kReservation = 0x1000000;  // reservation granule
constexpr size_t kPage = 0x1000;
constexpr ULONG kReserveFlags = PAG_READ | PAG_WRITE | OBJ_ANY | OBJ_FORK;

_HighChunk *gpChunkHead;
_HighChunk *gpChunkHint;
_HighChunkPool *gpPoolHead;

#define HIMEM_ASSERTM(expr, ...) __LIBC_ASSERTM(__LIBC_LOG_GRP_HEAP, expr, __VA_ARGS__)

inline size_t roundUp(size_t v, size_t a) { return (v + a - 1) & ~(a - 1); }

bool himemLock() { return _fmutex_request(&_sys_gmtxHimem, _FMR_IGNINT) == 0; }
void himemUnlock() { _fmutex_release(&_sys_gmtxHimem); }

// Commits cb bytes at pv. When the range cannot be committed as one, every
// page is tried so that the failing ones are reported, and what did commit
// is taken back: the chunk then stays as it was.
bool himemCommit(char *pv, size_t cb)
{
    APIRET rc = DosSetMem(pv, cb, PAG_COMMIT | PAG_DEFAULT);
    if (rc == NO_ERROR)
        return true;
    for (size_t off = 0; off < cb; off += kPage) {
        APIRET rcPage = DosSetMem(pv + off, kPage, PAG_COMMIT | PAG_DEFAULT);
        HIMEM_ASSERTM(rcPage == NO_ERROR, "DosSetMem(%p, 0x1000, commit) -> %d\n", pv + off, rcPage);
        if (rcPage == NO_ERROR)
            DosSetMem(pv + off, kPage, PAG_DECOMMIT);
    }
    HIMEM_ASSERTM(rc == NO_ERROR, "DosSetMem(%p, %#x, commit) -> %d\n", pv, cb, rc);
    return false;
}

void himemDecommit(char *pv, size_t cb)
{
    APIRET rc = DosSetMem(pv, cb, PAG_DECOMMIT);
    if (rc == NO_ERROR)
        return;
    HIMEM_ASSERTM(rc == NO_ERROR, "DosSetMem(%p, %#x, decommit) -> %d\n", pv, cb, rc);
    for (size_t off = 0; off < cb; off += kPage)
        DosSetMem(pv + off, kPage, PAG_DECOMMIT);
}

// A chunk record from the pools. On success the mutex is held; on failure
// it is not.
_HighChunk *himemAllocChunk()
{
    if (!himemLock())
        return nullptr;
    for (_HighChunkPool *pool = gpPoolHead; pool; pool = pool->pNext) {
        if (_HighChunk *c = pool->pFreeHead) {
            pool->pFreeHead = c->pNext;
            *c = _HighChunk{};
            return c;
        }
        if (pool->iUnitialized < 0)
            continue;
        _HighChunk *c = &pool->aChunks[pool->iUnitialized];
        uintptr_t at = reinterpret_cast<uintptr_t>(c);
        if ((at & (kPage - 1)) == 0) {
            APIRET rc = DosSetMem(c, kPage, PAG_COMMIT | PAG_DEFAULT);
            if (rc != NO_ERROR) {
                HIMEM_ASSERTM(rc == NO_ERROR, "DosSetMem(%p, 0x1000,) -> rc=%d\n", c, rc);
                continue;
            }
        }
        if (unsigned(++pool->iUnitialized) >= pool->cChunks)
            pool->iUnitialized = -1;
        return c;
    }
    PVOID pv;
    APIRET rc = heapDosAllocMemEx(&pv, kPool, kReserveFlags);
    if (rc == NO_ERROR) {
        rc = DosSetMem(pv, kPage, PAG_COMMIT | PAG_DEFAULT);
        if (rc != NO_ERROR)
            heapDosFreeMemEx(pv);
    }
    if (rc != NO_ERROR) {
        HIMEM_ASSERTM(rc == NO_ERROR, "Failed to allocate more chunks. rc=%d\n", rc);
        himemUnlock();
        return nullptr;
    }
    _HighChunkPool *pool = static_cast<_HighChunkPool *>(pv);
    pool->pFreeHead = nullptr;
    pool->cChunks = sizeof(pool->aChunks) / sizeof(pool->aChunks[0]);
    pool->iUnitialized = 1;
    pool->pNext = gpPoolHead;
    gpPoolHead = pool;
    pool->aChunks[0] = _HighChunk{};
    return &pool->aChunks[0];
}

// A record back to its pool; the caller holds the mutex.
void himemFreeChunk(_HighChunk *c)
{
    for (_HighChunkPool *pool = gpPoolHead; pool; pool = pool->pNext) {
        if (c >= &pool->aChunks[0] && c < &pool->aChunks[pool->cChunks]) {
            *c = _HighChunk{};
            c->pNext = pool->pFreeHead;
            pool->pFreeHead = c;
            return;
        }
    }
    HIMEM_ASSERTM(false, "couldn't find pool which chunk %p belongs in!\n", c);
}

// Commits cbWant more bytes of an existing chunk; the caller holds the mutex.
void *himemFromChunks(size_t cbWant, size_t *pcb)
{
    _HighChunk *start = gpChunkHint ? gpChunkHint : gpChunkHead;
    for (int pass = 0; pass < 2; pass++) {
        _HighChunk *from = pass == 0 ? start : gpChunkHead;
        _HighChunk *to = pass == 0 ? nullptr : start;
        for (_HighChunk *c = from; c != to; c = c->pNext) {
            if (c->cbUncommitted < cbWant)
                continue;
            size_t cb = c->cbUncommitted - cbWant < kStep ? c->cbUncommitted : cbWant;
            char *pv = c->pv + c->cb - c->cbUncommitted;
            if (!himemCommit(pv, cb))
                continue;
            c->cbUncommitted -= cb;
            gpChunkHint = c->cbUncommitted ? c : gpChunkHead;
            *pcb = cb;
            return pv;
        }
    }
    return nullptr;
}

}  // namespace

extern "C" {

int __libc_HasHighMem(void)
{
    return _sys_gcbVirtualAddressLimit > 0x20000000u;
}

void *__libc_HimemDefaultAlloc(Heap_t, size_t *pcb, int *pfClean)
{
    size_t cb = *pcb;
    if (cb == 0 || cb > 0x7fff0000u)
        return nullptr;
    size_t cbWant = roundUp(cb, kStep);

    if (gpPoolHead) {
        if (!himemLock())
            return nullptr;
        void *pv = himemFromChunks(cbWant, pcb);
        himemUnlock();
        if (pv)
            return pv;
    } else if (_HighChunk *c = himemAllocChunk()) {
        // The first pool is made before the first chunk.
        himemFreeChunk(c);
        himemUnlock();
    }

    size_t cbReserve = roundUp(cb, kReservation);
    PVOID pvChunk;
    APIRET rc = heapDosAllocMemEx(&pvChunk, cbReserve, kReserveFlags);
    if (rc == ERROR_NOT_ENOUGH_MEMORY) {
        cbReserve = roundUp(cb + 16, kStep);
        rc = heapDosAllocMemEx(&pvChunk, cbReserve, kReserveFlags);
    }
    if (rc != NO_ERROR) {
        HIMEM_ASSERTM(rc == NO_ERROR, "Failed to allocate chunk! rc=%d cbAlloc=%d *pcb=%d\n", rc, cbReserve, cb);
        return nullptr;
    }
    if (cbWant > cbReserve)
        cbWant = cbReserve;
    rc = DosSetMem(pvChunk, cbWant, PAG_COMMIT | PAG_DEFAULT);
    if (rc != NO_ERROR) {
        HIMEM_ASSERTM(rc == NO_ERROR, "DosSetMem(%p, %#x, PAG_DEFAULT | PAG_COMMIT) -> %d\n", pvChunk, cbWant, rc);
        heapDosFreeMemEx(pvChunk);
        return nullptr;
    }
    _HighChunk *c = himemAllocChunk();
    if (!c) {
        heapDosFreeMemEx(pvChunk);
        return nullptr;
    }
    c->pv = static_cast<char *>(pvChunk);
    c->cb = cbReserve;
    c->cbUncommitted = cbReserve - cbWant;
    c->pNext = gpChunkHead;
    gpChunkHead = c;
    gpChunkHint = c;
    himemUnlock();
    *pfClean = 1;
    *pcb = cbWant;
    return pvChunk;
}

void __libc_HimemDefaultRelease(Heap_t, void *pvArea, size_t cb)
{
    char *pv = static_cast<char *>(pvArea);
    HIMEM_ASSERTM(cb != 0 && (cb & (kPage - 1)) == 0, "cb=%#x\n", cb);
    HIMEM_ASSERTM(pv && (reinterpret_cast<uintptr_t>(pv) & (kPage - 1)) == 0, "pv=%p\n", pv);
    if (!himemLock())
        return;
    while (cb) {
        char *pvEnd = pv + cb;
        _HighChunk **pp = &gpChunkHead;
        while (*pp && !(pvEnd > (*pp)->pv && pvEnd <= (*pp)->pv + (*pp)->cb))
            pp = &(*pp)->pNext;
        _HighChunk *c = *pp;
        if (!c) {
            HIMEM_ASSERTM(false, "Couldn't find any chunk containing the area pv=%p cb=%#x!\n", pv, cb);
            break;
        }
        char *committedEnd = c->pv + c->cb - c->cbUncommitted;
        if (pvEnd != committedEnd) {
            HIMEM_ASSERTM(false,
                          "Bad high heap release!! pv=%p cb=%#x off=%#x offEnd=%#x; chunk pv=%p cb=%#x "
                          "cbUncomitted=%#x\n",
                          pv, cb, size_t(pv - c->pv), size_t(pvEnd - c->pv), c->pv, c->cb, c->cbUncommitted);
            break;
        }
        if (pv > c->pv) {
            himemDecommit(pv, cb);
            c->cbUncommitted += cb;
            break;
        }
        // The whole committed part goes, and with it the chunk.
        char *pvChunk = c->pv;
        *pp = c->pNext;
        if (gpChunkHint == c)
            gpChunkHint = gpChunkHead;
        himemFreeChunk(c);
        APIRET rc = heapDosFreeMemEx(pvChunk);
        HIMEM_ASSERTM(rc == NO_ERROR, "DosFreeMem(%p) -> %d\n", pvChunk, rc);
        cb = size_t(pvChunk - pv);
    }
    himemUnlock();
}

}  // extern "C"
