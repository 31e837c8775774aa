// The fork-aware resource registry: pools of 16-byte records of the memory
// objects, semaphores and modules the library's tracked wrappers made, one
// list per type in each pool, protected by one private mutex.
#include <os2.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/logging.h>

#include "dosex_internal.h"

// Tracks OS resources so that they can be found and released by type and key. The entry points
// that touch the lists take the mutex with requestMutex, search with lookup or get a record from
// takeEntry, and give the mutex back with releaseMutex. A record stays in its pool and moves
// between a type's list and that pool's free list. After a fork the child must call
// resetMutexInChild before it uses the lists.
volatile ULONG __libc_gcbDosExMemAlloc;

namespace corvx0::dosex {

PDOSEXHDR gpPoolsHead;
PDOSEXHDR gpPoolsTail;
volatile int gfFork;

namespace {

static_assert(sizeof(DOSEXENTRY) == 16, "records are 16 bytes each");
static_assert(sizeof(DOSEXHDR) == 88, "the pool header is 88 bytes");

constexpr ULONG kPoolSize = 0x20000;            // 128 KiB, high memory allowed
constexpr ULONG kPoolFlags = PAG_COMMIT | PAG_READ | PAG_WRITE | OBJ_ANY;
constexpr ULONG kLowPoolSize = 0x10000;         // 64 KiB, low memory
constexpr ULONG kLowPoolFlags = PAG_COMMIT | PAG_READ | PAG_WRITE;
// The 88-byte header and 8 spare bytes leave a multiple of 16, so cbFreeSpace counts down to
// exactly 0, which takeEntry tests for: 131072 - 96 = 130976 bytes or 8186 records, and in a low
// pool 65440 bytes or 4090 records.
constexpr ULONG kPoolSlack = 96;                // the header and the tail no record fits
constexpr ULONG kLockTimeout = 600000;          // 10 minutes

int gfInited;
HMTX gmtxPools;
ULONG gcbPools;

// Makes the registry mutex unless another thread has just made it.
bool createMutex()
{
    HMTX hmtx = 0;
    if (DosCreateMutexSem(nullptr, &hmtx, 0, FALSE) != NO_ERROR)
        return false;
    HMTX hmtxNone = 0;
    // Two threads may both get here: the one that finds gmtxPools still 0 installs its handle, the
    // other closes its own.
    if (!__atomic_compare_exchange_n(&gmtxPools, &hmtxNone, hmtx, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        DosCloseMutexSem(hmtx);
    __atomic_store_n(&gfInited, 1, __ATOMIC_RELEASE);
    return true;
}

// Appends a pool with the lock held, falling back to the smaller low-memory size; NULL means both
// allocations failed and the lists are unchanged.
PDOSEXHDR addPool()
{
    PVOID pv = nullptr;
    ULONG cb = kPoolSize;
    if (DosAllocMem(&pv, cb, kPoolFlags) != NO_ERROR) {
        cb = kLowPoolSize;
        if (DosAllocMem(&pv, cb, kLowPoolFlags) != NO_ERROR)
            return nullptr;
    }
    PDOSEXHDR pPool = static_cast<PDOSEXHDR>(pv);  // committed pages read as zero
    pPool->cb = cb;
    pPool->pvFreeSpace = pPool + 1;
    pPool->cbFreeSpace = cb - kPoolSlack;
    if (gpPoolsTail)
        gpPoolsTail->pNext = pPool;
    else
        gpPoolsHead = pPool;
    gpPoolsTail = pPool;
    gcbPools += cb;
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_HEAP, "__libc_dosexAlloc", "Adding a pool of %d bytes.\n",
                  cb);
    return pPool;
}

// Finds the record of the key with the lock held; *ppPrev is its
// predecessor in its list (NULL for the head), *ppPool its pool.
PDOSEXENTRY lookup(DOSEXTYPE enmType, ULONG uKey, PDOSEXENTRY *ppPrev, PDOSEXHDR *ppPool)
{
    // Goes pool by pool; without a match *ppPrev and *ppPool stay unset, so callers may read them
    // only with a non-null result.
    for (PDOSEXHDR pPool = gpPoolsHead; pPool; pPool = pPool->pNext) {
        PDOSEXENTRY pPrev = nullptr;
        for (PDOSEXENTRY p = pPool->apHeads[enmType]; p; pPrev = p, p = p->pNext)
            if (p->u.uKey == uKey) {
                *ppPrev = pPrev;
                *ppPool = pPool;
                return p;
            }
    }
    return nullptr;
}

// Unlinks a record and pushes it onto the head of its pool's free list.
void drop(DOSEXTYPE enmType, PDOSEXENTRY pEntry, PDOSEXENTRY pPrev, PDOSEXHDR pPool)
{
    if (pPrev)
        pPrev->pNext = pEntry->pNext;
    else
        pPool->apHeads[enmType] = pEntry->pNext;
    // When the last record goes, the tail moves back to its predecessor, or to NULL if the list is
    // now empty.
    if (pPool->apTails[enmType] == pEntry)
        pPool->apTails[enmType] = pPrev;
    pEntry->u.au[0] = pEntry->u.au[1] = pEntry->u.au[2] = 0;
    pEntry->pNext = pPool->apHeads[DOSEX_TYPE_FREE];
    pPool->apHeads[DOSEX_TYPE_FREE] = pEntry;
    if (!pPool->apTails[DOSEX_TYPE_FREE])
        pPool->apTails[DOSEX_TYPE_FREE] = pEntry;
}

// Releases the recorded object; whether its record goes is the rule of its
// type. The result is the system call's code.
APIRET release(DOSEXTYPE enmType, PDOSEXENTRY pEntry, bool *pfDrop)
{
    APIRET rc;
    switch (enmType) {
    case DOSEX_TYPE_MEM_ALLOC:
        rc = DosFreeMem(pEntry->u.MemAlloc.pv);
        __atomic_sub_fetch(&__libc_gcbDosExMemAlloc, pageRound(pEntry->u.MemAlloc.cb), __ATOMIC_SEQ_CST);
        *pfDrop = true;
        return rc;
    case DOSEX_TYPE_MEM_OPEN:
        rc = DosFreeMem(pEntry->u.MemOpen.pv);
        *pfDrop = true;
        return rc;
    case DOSEX_TYPE_MUTEX_CREATE:
        // A busy mutex still exists, so its record stays for a later close.
        rc = DosCloseMutexSem(pEntry->u.MutexCreate.hmtx);
        *pfDrop = rc != ERROR_SEM_BUSY;
        return rc;
    case DOSEX_TYPE_EVENT_CREATE:
        rc = DosCloseEventSem(pEntry->u.EventCreate.hev);
        *pfDrop = rc != ERROR_SEM_BUSY;
        return rc;
    case DOSEX_TYPE_MUTEX_OPEN:
        rc = DosCloseMutexSem(pEntry->u.MutexOpen.hmtx);
        *pfDrop = rc == NO_ERROR || rc == ERROR_INVALID_HANDLE;
        return rc;
    case DOSEX_TYPE_EVENT_OPEN:
        rc = DosCloseEventSem(pEntry->u.EventOpen.hev);
        *pfDrop = rc == NO_ERROR || rc == ERROR_INVALID_HANDLE;
        return rc;
    case DOSEX_TYPE_LOAD_MODULE:
        // The count falls only on success or an invalid handle, as && skips the decrement
        // otherwise. With cLoads at 2, the first free leaves 1 and keeps the record; the second
        // reaches 0 and drops it.
        rc = DosFreeModule(pEntry->u.LoadModule.hmte);
        *pfDrop = (rc == NO_ERROR || rc == ERROR_INVALID_HANDLE) && --pEntry->u.LoadModule.cLoads == 0;
        return rc;
    default:
        *pfDrop = false;
        return ERROR_INVALID_PARAMETER;
    }
}

// Takes a zeroed record at the tail of the type's list, with the lock held.
PDOSEXENTRY takeEntry(DOSEXTYPE enmType)
{
    // Takes the first pool with a freed record or untouched space; a new pool is added only when
    // none has either.
    PDOSEXHDR pPool = gpPoolsHead;
    while (pPool && !pPool->apHeads[DOSEX_TYPE_FREE] && !pPool->cbFreeSpace)
        pPool = pPool->pNext;
    if (!pPool && !(pPool = addPool()))
        return nullptr;
    PDOSEXENTRY pEntry = pPool->apHeads[DOSEX_TYPE_FREE];
    if (pEntry) {
        pPool->apHeads[DOSEX_TYPE_FREE] = pEntry->pNext;
        if (!pEntry->pNext)
            pPool->apTails[DOSEX_TYPE_FREE] = nullptr;
    } else {
        pEntry = static_cast<PDOSEXENTRY>(pPool->pvFreeSpace);
        pPool->pvFreeSpace = pEntry + 1;
        pPool->cbFreeSpace -= sizeof(DOSEXENTRY);
    }
    pEntry->pNext = nullptr;
    pEntry->u.au[0] = pEntry->u.au[1] = pEntry->u.au[2] = 0;
    if (pPool->apTails[enmType])
        pPool->apTails[enmType]->pNext = pEntry;
    else
        pPool->apHeads[enmType] = pEntry;
    pPool->apTails[enmType] = pEntry;
    return pEntry;
}

bool validType(DOSEXTYPE enmType)
{
    return enmType > DOSEX_TYPE_FREE && enmType < DOSEX_TYPE_MAX;
}

}  // namespace

// Makes the mutex on demand, then waits for it. On NO_ERROR the caller holds the lock inside a
// must-complete section and owes one releaseMutex; on another code it owes nothing.
APIRET requestMutex()
{
    dosexInit();
    if (!__atomic_load_n(&gfInited, __ATOMIC_ACQUIRE))
        return ERROR_NOT_SUPPORTED;
    APIRET rc;
    do      // a signal that ends the wait early is no failure of the lock
        rc = DosRequestMutexSem(gmtxPools, kLockTimeout);
    while (rc == ERROR_INTERRUPT);
    if (rc != NO_ERROR) {
        __LIBC_ASSERTM(__LIBC_LOG_GRP_HEAP, rc == NO_ERROR, "DosRequestMutexSem(%#lx, 10min) -> %d\n", gmtxPools,
                       rc);
        return rc;
    }
    ULONG ulNesting;
    // Entered after the wait, so signals can still break into the wait but are held off while the
    // lists are in use.
    DosEnterMustComplete(&ulNesting);
    return NO_ERROR;
}

void releaseMutex()
{
    APIRET rc = DosReleaseMutexSem(gmtxPools);
    if (rc != NO_ERROR) {
        __LIBC_ASSERTM(__LIBC_LOG_GRP_HEAP, rc == NO_ERROR, "DosReleaseMutexSem(%#lx) -> %d\n", gmtxPools, rc);
        return;
    }
    ULONG ulNesting;
    DosExitMustComplete(&ulNesting);
}

// Adds a resource or merges it into the record of the same key. With addLoad a second load turns
// cLoads 1 into 2, with orFlags the flags 1 and 2 become 3, and keep leaves the record as it is.
// On failure the caller still has to release the resource.
APIRET record(DOSEXTYPE enmType, const ULONG au[3], Merge enmMerge)
{
    if (APIRET rc = requestMutex(); rc != NO_ERROR)
        return rc;
    PDOSEXENTRY pPrev;
    PDOSEXHDR pPool;
    // Merge::none skips the search, so it adds a record even if the key is already present.
    PDOSEXENTRY pEntry = enmMerge == Merge::none ? nullptr : lookup(enmType, au[0], &pPrev, &pPool);
    APIRET rc = NO_ERROR;
    if (pEntry) {
        if (enmMerge == Merge::addLoad)
            pEntry->u.LoadModule.cLoads++;
        else if (enmMerge == Merge::orFlags)
            pEntry->u.MemOpen.flFlags |= au[1];
    } else if ((pEntry = takeEntry(enmType))) {
        pEntry->u.au[0] = au[0];
        pEntry->u.au[1] = au[1];
        pEntry->u.au[2] = au[2];
    } else {
        rc = ERROR_NOT_ENOUGH_MEMORY;
    }
    releaseMutex();
    return rc;
}

void resetMutexInChild()
{
    gfFork = 0;
    gfInited = 0;
    // Must be 0 before createMutex, whose exchange installs a handle only over 0; otherwise the
    // child's new mutex would be closed again. If creation fails, gfInited stays 0 and the next
    // requestMutex retries.
    gmtxPools = 0;
    createMutex();
}

}  // namespace corvx0::dosex

using namespace corvx0::dosex;

// Does nothing once the mutex exists, so the startup hook and requestMutex can both call it, in
// either order.
void dosexInit(void)
{
    if (!__atomic_load_n(&gfInited, __ATOMIC_ACQUIRE))
        createMutex();
}
__LIBC_CRTINIT1(0200, dosexInit);

// Returns a zeroed record already on its type's list. The lock is released before the return,
// unlike in __libc_dosexFind, so no __libc_dosexRelease is due.
PDOSEXENTRY __libc_dosexAlloc(DOSEXTYPE enmType)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_HEAP, __func__, "enmType=%d\n", enmType);
    if (!validType(enmType) || requestMutex() != NO_ERROR) {
        __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_HEAP, __func__, "ret NULL\n");
        return nullptr;
    }
    PDOSEXENTRY pEntry = takeEntry(enmType);
    if (!pEntry) {
        releaseMutex();
        __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_HEAP, __func__, "ret NULL (no pool)\n");
        return nullptr;
    }
    releaseMutex();
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_HEAP, __func__, "ret %p\n", pEntry);
    return pEntry;
}

// Releases the resource and, by its type's rule, its record under one hold of the lock. -1 means
// no record matched and nothing was released; other results are OS/2 codes, including a failure to
// get the lock.
int __libc_dosexFree(DOSEXTYPE enmType, ULONG uKey)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_HEAP, __func__, "enmType=%d uKey=%#lx\n", enmType, uKey);
    if (!validType(enmType)) {
        __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_HEAP, __func__, "ret %d (type)\n", ERROR_INVALID_PARAMETER);
        return ERROR_INVALID_PARAMETER;
    }
    if (APIRET rc = requestMutex(); rc != NO_ERROR) {
        __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_HEAP, __func__, "ret %d (lock)\n", rc);
        return int(rc);
    }
    PDOSEXENTRY pPrev;
    PDOSEXHDR pPool;
    PDOSEXENTRY pEntry = lookup(enmType, uKey, &pPrev, &pPool);
    if (!pEntry) {
        releaseMutex();
        __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_HEAP, __func__, "ret -1 (not found)\n");
        return -1;
    }
    bool fDrop;
    APIRET rc = release(enmType, pEntry, &fDrop);
    if (fDrop)
        drop(enmType, pEntry, pPrev, pPool);
    releaseMutex();
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_HEAP, __func__, "ret %d (%s)\n", rc, fDrop ? "dropped" : "kept");
    return int(rc);
}

// A found record is returned with the lock still held, so that it can't change or vanish in use;
// the caller must then call __libc_dosexRelease. When NULL is returned the lock is free.
PDOSEXENTRY __libc_dosexFind(DOSEXTYPE enmType, ULONG uKey)
{
    if (!validType(enmType) || requestMutex() != NO_ERROR)
        return nullptr;
    PDOSEXENTRY pPrev;
    PDOSEXHDR pPool;
    PDOSEXENTRY pEntry = lookup(enmType, uKey, &pPrev, &pPool);
    if (!pEntry)
        releaseMutex();
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_HEAP, __func__, "enmType=%d uKey=%#lx -> %p\n", enmType,
                  uKey, pEntry);
    return pEntry;
}

void __libc_dosexRelease(PDOSEXENTRY pEntry)
{
    if (pEntry)
        releaseMutex();
}

// Pools count at full size however few records they hold: a single record in a high pool shows as
// 131072 bytes.
void __libc_dosexGetMemStats(size_t *pcbPools, size_t *pcbMemAlloc)
{
    *pcbPools = gcbPools;
    *pcbMemAlloc = __libc_gcbDosExMemAlloc;
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_HEAP, __func__,
                  "__libc_dosexGetMemStats: *pcbPools=%d *pcbMemAlloc=%d\n", *pcbPools, *pcbMemAlloc);
}
