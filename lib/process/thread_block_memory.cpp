// Memory for thread blocks: fixed-size slots carved from OS/2 memory
// objects and kept on a free list. The library takes nothing from the host,
// and the blocks outlive any heap lock a thread may hold when it ends.
#include <os2/errors.h>
#include <os2/memory.h>
#include <sys/smutex.h>

#include "process/thread_internal.h"
#include "sys/tib_selector.h"

namespace corvx0::threads {

namespace {

constexpr ULONG kChunkSize = 0x10000;

// A slot on the free list reuses the block's first bytes for the link.
struct FreeSlot {
    FreeSlot *pNext;
};

_smutex gsmtxSlots;
FreeSlot *gpFreeSlots;

constexpr unsigned kSlotSize = (sizeof(__libc_thread) + 15) & ~15u;
static_assert(kSlotSize <= kChunkSize);

bool addChunk()
{
    PVOID pv = nullptr;
    {
        TibSelectorScope fs;
        if (DosAllocMem(&pv, kChunkSize, PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_ANY) != NO_ERROR)
            return false;
    }
    char *pch = static_cast<char *>(pv);
    for (unsigned off = 0; off + kSlotSize <= kChunkSize; off += kSlotSize) {
        FreeSlot *pSlot = reinterpret_cast<FreeSlot *>(pch + off);
        pSlot->pNext = gpFreeSlots;
        gpFreeSlots = pSlot;
    }
    return true;
}

}  // namespace

__LIBC_PTHREAD allocateBlock()
{
    _smutex_request(&gsmtxSlots);
    if (!gpFreeSlots && !addChunk()) {
        _smutex_release(&gsmtxSlots);
        return nullptr;
    }
    FreeSlot *pSlot = gpFreeSlots;
    gpFreeSlots = pSlot->pNext;
    _smutex_release(&gsmtxSlots);
    return reinterpret_cast<__LIBC_PTHREAD>(pSlot);
}

void freeBlock(__LIBC_PTHREAD pThrd)
{
    FreeSlot *pSlot = reinterpret_cast<FreeSlot *>(pThrd);
    _smutex_request(&gsmtxSlots);
    pSlot->pNext = gpFreeSlots;
    gpFreeSlots = pSlot;
    _smutex_release(&gsmtxSlots);
}

void resetBlockMemoryInForkChild()
{
    gpFreeSlots = nullptr;
    gsmtxSlots = 0;
}

}  // namespace corvx0::threads
