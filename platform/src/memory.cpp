// Private memory objects: DosAllocMem, DosFreeMem and DosSetMem (which also
// commits and decommits the pages of shared objects).
#include <os2/errors.h>
#include <os2/memory.h>
#include <string.h>
#include <sys/mman.h>

#ifndef MADV_POPULATE_WRITE
// Gives programs whole-page memory on top of the arenas' object table, which keeps one state byte
// per page. DosFreeMem and DosSetMem check the address, take the instance lock if it lies in a
// shared arena, then the space lock, and only then look up the object. Host mappings and page
// states are changed under the same locks, so the two stay in step. Private pages are mapped over
// the arena's reservation, while shared ones go through the shared memory helpers. os2PrepareWrite
// stands apart and uses neither the locks nor the object table.
#define MADV_POPULATE_WRITE 23
#endif

#include <optional>

#include "arena.h"
#include "async_events.h"
#include "instance.h"
#include "layout.h"

namespace os2 {

namespace {

constexpr ULONG kAccessBits = PAG_READ | PAG_WRITE | PAG_EXECUTE | PAG_GUARD;

// Rounds up to whole pages: with 4096-byte pages, 1 gives 4096 and 4097 gives 8192. Zero, and
// sizes whose rounding would pass 32 bits, are refused and leave *size untouched.
bool roundedSize(ULONG cb, size_t *size)
{
    if (cb == 0 || cb > 0xFFFFFFFFul - (kPageSize - 1))
        return false;
    *size = (size_t(cb) + kPageSize - 1) & ~size_t(kPageSize - 1);
    return true;
}

// Do all pages of [a, end) have the committed bit as wanted?
bool allPages(uintptr_t a, uintptr_t end, bool committed)
{
    // Only the committed bit is compared, so pages with different access pass together; an empty
    // range passes too.
    for (uintptr_t p = a; p < end; p += kPageSize)
        if (bool(pageState(p) & kPageCommitted) != committed)
            return false;
    return true;
}

}  // namespace

}  // namespace os2

using namespace os2;

extern "C" {

OS2API APIRET APIENTRY DosAllocMem(PPVOID ppb, ULONG cb, ULONG flag)
{
    os2::PlatformCall call;
    size_t size;
    if (!ppb || (flag & ~ULONG(fALLOC)) || !(flag & fPERM))
        return ERROR_INVALID_PARAMETER;
    if (cb == 0)
        return ERROR_INVALID_PARAMETER;
    if (!roundedSize(cb, &size) || !arenasReady())
        return ERROR_NOT_ENOUGH_MEMORY;
    uintptr_t base = 0;
    {
        // Held from the search until addObject, so that no other thread can be given the same
        // range.
        SpaceLock lock;
        AddressSpace &s = space();
        // OBJ_ANY goes above the 512 MB line first; OBJ_TILE keeps the object below it.
        if ((flag & OBJ_ANY) && !(flag & OBJ_TILE))
            base = findPrivateRange(s.highPrivate, size);
        if (!base)
            base = findPrivateRange(s.lowPrivate, size);
        if (!base)
            return ERROR_NOT_ENOUGH_MEMORY;
        bool commit = flag & PAG_COMMIT;
        // Mapping comes before the object is recorded, so a failure leaves no entry behind.
        // Without PAG_COMMIT nothing is mapped and the range stays an inaccessible reservation.
        if (commit && !mapPrivatePages(base, size, uint8_t((flag & kAccessBits) | kPageCommitted)))
            return ERROR_NOT_ENOUGH_MEMORY;
        addObject(base, size, flag & kAccessBits, ObjectKind::Private, commit);
    }
    *ppb = reinterpret_cast<PVOID>(base);
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosFreeMem(PVOID pb)
{
    os2::PlatformCall call;
    uintptr_t a = reinterpret_cast<uintptr_t>(pb);
    if (!a || !inArenas(a))
        return ERROR_INVALID_ADDRESS;
    // The instance lock comes before the space lock, as in DosSetMem and arenaResolveFault; mixing
    // the orders could deadlock.
    std::optional<InstanceLock> ilock;
    if (inSharedArenas(a))
        ilock.emplace();
    SpaceLock lock;
    auto &objects = space().objects;
    auto it = objects.find(a);
    // A shared object may not be mapped in this process yet, so the lookup is repeated after
    // mapping it. It goes by exact base: an address inside an object is refused.
    if (it == objects.end() && ilock && mapGivenSharedLocked(a))
        it = objects.find(a);
    if (it == objects.end())
        return ERROR_INVALID_ADDRESS;
    switch (it->second.kind) {
    case ObjectKind::Private:
        freePrivateObjectLocked(a);
        return NO_ERROR;
    case ObjectKind::Shared:
        return releaseSharedLocked(a);
    case ObjectKind::System:
        break;
    }
    return ERROR_ACCESS_DENIED;
}

OS2API APIRET APIENTRY DosSetMem(PVOID pb, ULONG cb, ULONG flag)
{
    os2::PlatformCall call;
    // What DosQueryMem reports about an object can be given back as it is:
    // the bits that only describe the object change nothing.
    flag &= ~(PAG_BASE | PAG_SHARED);
    const bool commit = flag & PAG_COMMIT, decommit = flag & PAG_DECOMMIT, useDefault = flag & PAG_DEFAULT;
    const ULONG access = flag & kAccessBits;
    if ((flag & ~ULONG(fSET)) || (commit && decommit) || (useDefault && !commit) || (decommit && access))
        return ERROR_INVALID_PARAMETER;
    // Setting access explicitly needs at least one fPERM bit; a decommit has none, and PAG_DEFAULT
    // takes the object's own.
    if (!decommit && !useDefault && !(access & fPERM))
        return ERROR_INVALID_PARAMETER;
    uintptr_t first = reinterpret_cast<uintptr_t>(pb);
    // Compared by subtraction, so that neither first + cb nor the rounding of the end can wrap
    // past 32 bits.
    if (first > 0xFFFFFFFFul - cb || first + cb > 0xFFFFFFFFul - (kPageSize - 1))
        return ERROR_INVALID_ADDRESS;
    uintptr_t a = first & ~(kPageSize - 1);
    // With 4096-byte pages, two bytes at 0x20010FFF touch two pages: a is 0x20010000 and end is
    // 0x20012000.
    uintptr_t end = (first + cb + kPageSize - 1) & ~(kPageSize - 1);
    if (!inArenas(a))
        return ERROR_INVALID_ADDRESS;

    std::optional<InstanceLock> ilock;
    if (inSharedArenas(a))
        ilock.emplace();
    SpaceLock lock;
    uintptr_t base;
    MemoryObject *obj = objectHolding(a, &base);
    if (!obj && ilock && mapGivenSharedLocked(a))
        obj = objectHolding(a, &base);
    if (!obj || end > base + obj->size)
        return ERROR_INVALID_ADDRESS;
    if (obj->kind == ObjectKind::System)
        return ERROR_ACCESS_DENIED;
    if (cb == 0)
        return NO_ERROR;  // an empty range inside an object: nothing to change
    const bool shared = obj->kind == ObjectKind::Shared;
    // The page states must be up to date before allPages judges them.
    if (shared)
        syncSharedObjectLocked(base, *obj);

    // Commit only reserved pages, decommit and re-protect only committed ones.
    if (!allPages(a, end, !commit))
        return ERROR_ACCESS_DENIED;
    size_t size = end - a;
    void *p = reinterpret_cast<void *>(a);
    if (decommit) {
        if (shared) {
            discardSharedPages(*obj, a, size);
            mprotect(p, size, PROT_NONE);
            setSharedPagesCommitted(a, size, false);
        } else {
            // Fresh inaccessible pages replace the old ones, so the contents are lost and a later
            // commit starts from zeros.
            reserveRange(a, size);
        }
        memset(&pageState(a), int(obj->attrs), size / kPageSize);
        return NO_ERROR;
    }
    uint8_t state = uint8_t((useDefault ? obj->attrs : access) | kPageCommitted);
    // A shared commit whose reservation succeeds still reaches protectPages, because the else-if
    // chain moves on when a condition is false. mapPrivatePages sets the protection itself, so a
    // private commit stops here.
    if (commit && !shared) {
        if (!mapPrivatePages(a, size, state))
            return ERROR_NOT_ENOUGH_MEMORY;
    } else if (commit && !reserveSharedPages(*obj, a, size)) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } else if (!protectPages(a, size, state)) {
        return ERROR_ACCESS_DENIED;
    }
    if (commit && shared)
        setSharedPagesCommitted(a, size, true);
    memset(&pageState(a), state, size / kPageSize);
    return NO_ERROR;
}

// Has the kernel fault in every page of the range for writing, so a page that cannot be written
// gives an error code here instead of a fault later.
OS2API APIRET APIENTRY os2PrepareWrite(PVOID pb, ULONG cb)
{
    uintptr_t first = reinterpret_cast<uintptr_t>(pb);
    if (first > 0xFFFFFFFFul - cb)
        return ERROR_INVALID_ADDRESS;
    uintptr_t a = first & ~(kPageSize - 1);
    uintptr_t end = (first + cb + kPageSize - 1) & ~(kPageSize - 1);
    if (end > a && madvise(reinterpret_cast<void *>(a), end - a, MADV_POPULATE_WRITE) != 0)
        return ERROR_INVALID_ADDRESS;
    return NO_ERROR;
}

}  // extern "C"
