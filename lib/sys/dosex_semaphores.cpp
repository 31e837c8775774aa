// The tracked semaphore wrappers: every semaphore the library creates or
// opens is recorded, the private ones with their attributes and initial
// state so that a forked child can make them again with the same handle.
#include <os2.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/logging.h>

#include "dosex_internal.h"

using namespace corvx0::dosex;

namespace {

// Wraps the semaphore calls so that a handle and its registry record come and go together.
// Creating or opening calls the OS first and records the handle second; if no record can be made,
// the semaphore is closed again and ERROR_NOT_ENOUGH_MEMORY returned. A semaphore with neither a
// name nor DC_SEM_SHARED is private, which decides whether it is recorded as created or as opened.
// Closing goes through the registry, which makes the close call itself for a recorded handle.
bool isPrivate(PCSZ pszName, ULONG flAttr)
{
    return !pszName && !(flAttr & DC_SEM_SHARED);
}

// Records a created semaphore; without a record it is closed again.
APIRET recordCreated(bool fMutex, PCSZ pszName, ULONG h, ULONG flAttr, BOOL32 fState)
{
    const bool fPrivate = isPrivate(pszName, flAttr);
    // Only a private semaphore keeps attributes and state, the state as 0 or 1. An unnamed mutex
    // made owned with flAttr 0 gives {h, 0, 1}; a named one gives {h, 0, 0} and goes to the opened
    // type.
    const ULONG au[3] = {h, fPrivate ? flAttr : 0, fPrivate && fState ? 1u : 0u};
    DOSEXTYPE enmType = fMutex ? (fPrivate ? DOSEX_TYPE_MUTEX_CREATE : DOSEX_TYPE_MUTEX_OPEN)
                               : (fPrivate ? DOSEX_TYPE_EVENT_CREATE : DOSEX_TYPE_EVENT_OPEN);
    // A new private handle gets a record of its own; a shared one may be on record already, and
    // that record then stands.
    if (record(enmType, au, fPrivate ? Merge::none : Merge::keep) == NO_ERROR)
        return NO_ERROR;
    if (fMutex)
        DosCloseMutexSem(h);
    else
        DosCloseEventSem(h);
    return ERROR_NOT_ENOUGH_MEMORY;
}

// Repeated opens that yield the same handle share one record, as Merge::keep finds the first and
// changes nothing.
APIRET recordOpened(bool fMutex, ULONG h)
{
    const ULONG au[3] = {h, 0, 0};
    if (record(fMutex ? DOSEX_TYPE_MUTEX_OPEN : DOSEX_TYPE_EVENT_OPEN, au, Merge::keep) == NO_ERROR)
        return NO_ERROR;
    if (fMutex)
        DosCloseMutexSem(h);
    else
        DosCloseEventSem(h);
    return ERROR_NOT_ENOUGH_MEMORY;
}

// Drops the record and closes: shared handles (bit 31) are looked up as
// opened first, private ones as created first; an unrecorded handle gets
// the plain close.
APIRET closeRecorded(bool fMutex, ULONG h)
{
    // Refused before the search, so that zero can't match a record whose key is still zero.
    if (!h)
        return ERROR_INVALID_HANDLE;
    DOSEXTYPE enmCreate = fMutex ? DOSEX_TYPE_MUTEX_CREATE : DOSEX_TYPE_EVENT_CREATE;
    DOSEXTYPE enmOpen = fMutex ? DOSEX_TYPE_MUTEX_OPEN : DOSEX_TYPE_EVENT_OPEN;
    const bool fShared = h & 0x80000000u;
    // Bit 31 only sets the order of the two searches: 0x80010001 tries the opened type first,
    // 0x00010001 the created one.
    int rc = __libc_dosexFree(fShared ? enmOpen : enmCreate, h);
    if (rc == -1)
        rc = __libc_dosexFree(fShared ? enmCreate : enmOpen, h);
    // A result other than -1 is final, errors included: ERROR_SEM_BUSY means the record was found
    // and the close refused, so the plain close is not tried.
    if (rc != -1)
        return APIRET(rc);
    return fMutex ? DosCloseMutexSem(h) : DosCloseEventSem(h);
}

}  // namespace

APIRET APIENTRY DosCreateMutexSemEx(PCSZ pszName, PHMTX phmtx, ULONG flAttr, BOOL32 fState)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "pszName=%s phmtx=%p flAttr=%#lx fState=%d\n",
                                   pszName ? pszName : "<null>", phmtx, flAttr, fState);
    APIRET rc = DosCreateMutexSem(pszName, phmtx, flAttr, fState);
    if (rc == NO_ERROR)
        rc = recordCreated(true, pszName, *phmtx, flAttr, fState);
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "ret %d (hmtx=%#lx)\n", rc,
                    rc == NO_ERROR ? *phmtx : 0);
    return rc;
}

APIRET APIENTRY DosCreateEventSemEx(PCSZ pszName, PHEV phev, ULONG flAttr, BOOL32 fState)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "pszName=%s phev=%p flAttr=%#lx fState=%d\n",
                                   pszName ? pszName : "<null>", phev, flAttr, fState);
    APIRET rc = DosCreateEventSem(pszName, phev, flAttr, fState);
    if (rc == NO_ERROR)
        rc = recordCreated(false, pszName, *phev, flAttr, fState);
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "ret %d (hev=%#lx)\n", rc, rc == NO_ERROR ? *phev : 0);
    return rc;
}

// With a null name the OS takes the handle to open from *phmtx, which is then input as well as
// result.
APIRET APIENTRY DosOpenMutexSemEx(PCSZ pszName, PHMTX phmtx)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "pszName=%s phmtx=%p\n",
                                   pszName ? pszName : "<null>", phmtx);
    APIRET rc = DosOpenMutexSem(pszName, phmtx);
    if (rc == NO_ERROR)
        rc = recordOpened(true, *phmtx);
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "ret %d\n", rc);
    return rc;
}

APIRET APIENTRY DosOpenEventSemEx(PCSZ pszName, PHEV phev)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "pszName=%s phev=%p\n",
                                   pszName ? pszName : "<null>", phev);
    APIRET rc = DosOpenEventSem(pszName, phev);
    if (rc == NO_ERROR)
        rc = recordOpened(false, *phev);
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "ret %d\n", rc);
    return rc;
}

APIRET APIENTRY DosCloseMutexSemEx(HMTX hmtx)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "hmtx=%#lx\n", hmtx);
    APIRET rc = closeRecorded(true, hmtx);
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "ret %d\n", rc);
    return rc;
}

APIRET APIENTRY DosCloseEventSemEx(HEV hev)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "hev=%#lx\n", hev);
    APIRET rc = closeRecorded(false, hev);
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "ret %d\n", rc);
    return rc;
}
