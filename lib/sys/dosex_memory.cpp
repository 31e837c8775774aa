// The tracked memory wrappers: private and shared memory objects made
// with OBJ_FORK are recorded so that a forked child gets them back at the
// same address; DosFreeMemEx drops the record together with the object.
#include <os2.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/logging.h>

#include "dosex_alloc_at_address.h"
#include "dosex_internal.h"

using namespace corvx0::dosex;

namespace {

// Wraps the OS/2 memory calls so that objects asked for with OBJ_FORK also enter the registry. The
// allocating and getting calls strip the library's own flags, make the OS/2 call and, only if it
// succeeded, record the object under its address; when no record can be made, the object is given
// back and the call fails. Private objects go under DOSEX_TYPE_MEM_ALLOC and shared ones under
// DOSEX_TYPE_MEM_OPEN, and DosFreeMemEx looks under both before it falls back to DosFreeMem.
constexpr ULONG kExtraFlags = OBJ_FORK | OBJ_LOCATION;
constexpr ULONG kLowestPlaced = 0x10000;
constexpr ULONG kPlacedLimit = 0xC0000000;
constexpr ULONG kLowArenaEnd = 0x08000000;
constexpr ULONG kHighPrivateStart = 0x20000000;
constexpr ULONG kHighSharedStart = 0x38400000;

// Addresses where private objects live are looked up as private memory
// first, the others as shared memory first.
bool likelyPrivate(ULONG uAddress)
{
    // By these ranges 0x07FF0000 and 0x20000000 count as private, 0x10000000 and 0x38400000 as
    // shared. A wrong guess costs DosFreeMemEx only a second lookup.
    return uAddress < kLowArenaEnd || (uAddress >= kHighPrivateStart && uAddress < kHighSharedStart);
}

// Records an obtained shared object, or ORs the flags into its record.
APIRET recordShared(PVOID pv, ULONG flFlags)
{
    // The address is the key, so getting the same object twice leaves one record with the flags of
    // both calls.
    const ULONG au[3] = {(ULONG)pv, flFlags, 0};
    return record(DOSEX_TYPE_MEM_OPEN, au, Merge::orFlags);
}

}  // namespace

APIRET APIENTRY DosAllocMemEx(PPVOID ppv, ULONG cb, ULONG flFlags)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "ppv=%p cb=%#lx flFlags=%#lx\n", ppv, cb,
                                   flFlags);
    const ULONG flOS2 = flFlags & ~kExtraFlags;
    APIRET rc;
    if (flFlags & OBJ_LOCATION) {
        // With OBJ_LOCATION *ppv is input as well: the wanted address, at least 0x10000 and below
        // 0xC0000000.
        ULONG uReq = ppv ? (ULONG)*ppv : 0;
        if (!ppv || uReq < kLowestPlaced || uReq >= kPlacedLimit)
            rc = ERROR_INVALID_ADDRESS;
        else
            rc = allocAtAddress(*ppv, cb, flOS2);
    } else {
        rc = DosAllocMem(ppv, cb, flOS2);
    }
    if (rc == NO_ERROR && (flFlags & OBJ_FORK)) {
        const ULONG au[3] = {(ULONG)*ppv, cb, flOS2};
        rc = record(DOSEX_TYPE_MEM_ALLOC, au, Merge::none);
        if (rc == NO_ERROR) {
            // The total counts whole pages: a cb of 0x1001 adds 0x2000.
            __atomic_add_fetch(&__libc_gcbDosExMemAlloc, pageRound(cb), __ATOMIC_SEQ_CST);
        } else {
            // Without a record a forked child would lack this object, so it is freed rather than
            // returned. A failure to get the lock is reported as ERROR_NOT_ENOUGH_MEMORY too.
            DosFreeMem(*ppv);
            rc = ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "ret %d (*ppv=%p)\n", rc,
                    rc == NO_ERROR ? *ppv : nullptr);
    return rc;
}

APIRET APIENTRY DosAllocSharedMemEx(PPVOID ppv, PCSZ pszName, ULONG cb, ULONG flFlags)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "ppv=%p pszName=%s cb=%#lx flFlags=%#lx\n",
                                   ppv, pszName ? pszName : "<null>", cb, flFlags);
    ULONG flOS2 = flFlags & ~kExtraFlags;
    // A forked child fetches the object by address with DosGetSharedMem, which works only if it is
    // gettable.
    if (flFlags & OBJ_FORK)
        flOS2 |= OBJ_GETTABLE;
    APIRET rc = DosAllocSharedMem(ppv, pszName, cb, flOS2);
    if (rc == NO_ERROR && (flFlags & OBJ_FORK)) {
        // Only the low four bits, the page access, are kept: the child passes them to
        // DosGetSharedMem, where the commit flag and OBJ_GETTABLE have no place.
        const ULONG au[3] = {(ULONG)*ppv, flOS2 & 0xF, 0};
        if (record(DOSEX_TYPE_MEM_OPEN, au, Merge::none) != NO_ERROR) {
            DosFreeMem(*ppv);
            rc = ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "ret %d\n", rc);
    return rc;
}

APIRET APIENTRY DosGetSharedMemEx(PVOID pv, ULONG flFlags)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "pv=%p flFlags=%#lx\n", pv, flFlags);
    const ULONG flOS2 = flFlags & ~kExtraFlags;
    APIRET rc = DosGetSharedMem(pv, flOS2);
    if (rc == NO_ERROR && (flFlags & OBJ_FORK) && recordShared(pv, flOS2) != NO_ERROR) {
        DosFreeMem(pv);
        rc = ERROR_NOT_ENOUGH_MEMORY;
    }
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "ret %d\n", rc);
    return rc;
}

APIRET APIENTRY DosGetNamedSharedMemEx(PPVOID ppv, PCSZ pszName, ULONG flFlags)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "ppv=%p pszName=%s flFlags=%#lx\n", ppv,
                                   pszName ? pszName : "<null>", flFlags);
    const ULONG flOS2 = flFlags & ~kExtraFlags;
    APIRET rc = DosGetNamedSharedMem(ppv, pszName, flOS2);
    if (rc == NO_ERROR && (flFlags & OBJ_FORK)) {
        // The child gets the object back by its address, which only a
        // gettable object allows: a second get tells.
        if (DosGetSharedMem(*ppv, flOS2) != NO_ERROR) {
            __LIBC_ASSERTM(__LIBC_LOG_GRP_DOSEX, 0, "Shared mem '%s' is not gettable and is thus incompatible with OBJ_FORK\n",
                           pszName);
            rc = ERROR_INVALID_FLAG_NUMBER;
        } else {
            // This gives back the second get only, and the first still holds the object. If
            // recording fails, the free below drops that one too.
            DosFreeMem(*ppv);
            if (recordShared(*ppv, flOS2) != NO_ERROR) {
                DosFreeMem(*ppv);
                rc = ERROR_NOT_ENOUGH_MEMORY;
            }
        }
    }
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "ret %d\n", rc);
    return rc;
}

APIRET APIENTRY DosFreeMemEx(PVOID pv)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "pv=%p\n", pv);
    APIRET rc;
    if (!pv) {
        rc = ERROR_INVALID_ADDRESS;
    } else {
        const bool fPrivate = likelyPrivate((ULONG)pv);
        // A result of -1 means no record under this type, so the other type is tried next. Any
        // other result goes back to the caller as the return code.
        int rcFree = __libc_dosexFree(fPrivate ? DOSEX_TYPE_MEM_ALLOC : DOSEX_TYPE_MEM_OPEN, (ULONG)pv);
        if (rcFree == -1)
            rcFree = __libc_dosexFree(fPrivate ? DOSEX_TYPE_MEM_OPEN : DOSEX_TYPE_MEM_ALLOC, (ULONG)pv);
        rc = rcFree == -1 ? DosFreeMem(pv) : APIRET(rcFree);
    }
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "ret %d\n", rc);
    return rc;
}
