// The child's side of a fork for the resource registry: the pools come
// back at the parent's addresses, every recorded object is re-created at
// its address or with its handle, and the registry gets a mutex of its own.
#include <errno.h>
#include <os2.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/logging.h>

#include "dosex_internal.h"

using namespace corvx0::dosex;

namespace {

// Rebuilds in a forked child what the parent's registry records. dosexForkChildAlloc first
// reserves each pool at the parent's address, so that the page copy that follows lands there and
// the pointers inside the pools stay valid. dosexForkChildProcess then walks the copied lists and
// hands the filled entries to recreate, whose first negative errno ends the walk. Objects are made
// without adding records, since the copied ones already describe them. dosexForkChild separately
// replaces the registry mutex.
constexpr ULONG kPoolFlags = OBJ_LOCATION | PAG_COMMIT | PAG_READ | PAG_WRITE;
// Private handles are handed out lowest free first below this index.
constexpr ULONG kHandleIndexLimit = 0x3000;

// The handles parked while re-creating one semaphore: 4096 bytes each,
// chained on the stack.
struct DOSEXHANDLEBUNDLE {
    DOSEXHANDLEBUNDLE *pNext;
    ULONG cUsed;
    // Two 4-byte fields and 1022 handles of 4 bytes give 8 + 4088 = 4096 bytes.
    ULONG ah[1022];
};
static_assert(sizeof(DOSEXHANDLEBUNDLE) == 4096, "one bundle is a page");

int fail(APIRET rc)
{
    return -__libc_native2errno(rc);
}

void closeParked(DOSEXHANDLEBUNDLE *pBundle, bool fMutex)
{
    // The newest bundle comes first, and pNext leads back to the one declared in
    // recreateSemaphore. The wanted handle is never parked, so it stays open.
    for (; pBundle; pBundle = pBundle->pNext)
        for (ULONG i = 0; i < pBundle->cUsed; ++i) {
            ULONG h = pBundle->ah[i];
            APIRET rc2 = fMutex ? DosCloseMutexSem(h) : DosCloseEventSem(h);
            if (fMutex)
                __LIBC_ASSERTM(__LIBC_LOG_GRP_FORK, !rc2, "DosCloseMutexSem(%#lx) failed rc2=%d\n", h, rc2);
            else
                __LIBC_ASSERTM(__LIBC_LOG_GRP_FORK, !rc2, "DosCloseEventSem(%#lx) failed rc2=%d\n", h, rc2);
        }
}

// Re-creates a private mutex or event with its recorded handle and state:
// anonymous semaphores are created until the system hands out the wanted
// handle, the others parked in bundles on this frame's stack. Handles come
// lowest free first, so once one above the wanted handle appears, the
// wanted one is taken and will not come back; the handle space ends at
// index 0x3000 in any case.
int recreateSemaphore(bool fMutex, PDOSEXENTRY p)
{
    ULONG hWanted = fMutex ? p->u.MutexCreate.hmtx : p->u.EventCreate.hev;
    ULONG flFlags = fMutex ? p->u.MutexCreate.flFlags : p->u.EventCreate.flFlags;
    ULONG cCur = fMutex ? p->u.MutexCreate.cCurState : p->u.EventCreate.cCurState;
    DOSEXHANDLEBUNDLE Bundle;
    Bundle.pNext = nullptr;
    Bundle.cUsed = 0;
    DOSEXHANDLEBUNDLE *pBundle = &Bundle;
    ULONG cParked = 0;
    APIRET rc;
    for (;;) {
        ULONG h = 0;
        // A mutex is created unowned and its requests are repeated afterwards; an event with a
        // recorded post count starts out posted.
        rc = fMutex ? DosCreateMutexSem(nullptr, &h, flFlags, FALSE)
                    : DosCreateEventSem(nullptr, &h, flFlags, cCur != 0);
        if (rc != NO_ERROR) {
            if (fMutex)
                __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_FORK, __func__, __FILE__, __LINE__,
                                "DosCreateMutexSem(,,%#lx,0) -> rc=%d\n", flFlags, rc);
            else
                __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_FORK, __func__, __FILE__, __LINE__,
                                "DosCreateEventSem(,,%#lx,%d) -> rc=%d\n", flFlags, cCur != 0, rc);
            break;
        }
        if (h == hWanted)
            break;
        if (pBundle->cUsed == sizeof(pBundle->ah) / sizeof(pBundle->ah[0])) {
            // Memory from alloca lives until recreateSemaphore returns, not just to the end of
            // this block, so the chain is still valid when closeParked walks it. The first extra
            // bundle comes with the 1023rd parked handle.
            DOSEXHANDLEBUNDLE *pMore = static_cast<DOSEXHANDLEBUNDLE *>(__builtin_alloca(sizeof(DOSEXHANDLEBUNDLE)));
            pMore->pNext = pBundle;
            pMore->cUsed = 0;
            pBundle = pMore;
        }
        // Parking before the test below means that a handle which ends the search is closed too.
        pBundle->ah[pBundle->cUsed++] = h;
        // Only the low 16 bits, the index, are compared. With index 5 wanted, 3 and 4 are parked
        // and the search goes on, while 6 ends it with an error.
        if ((h & 0xFFFF) > (hWanted & 0xFFFF) || (h & 0xFFFF) >= kHandleIndexLimit - 1
            || ++cParked >= kHandleIndexLimit) {
            __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_FORK, __func__, __FILE__, __LINE__,
                            "handle %#lx is not to be had (got %#lx after %d others)\n", hWanted, h, cParked);
            rc = ERROR_TOO_MANY_SEMAPHORES;
            break;
        }
    }
    if (rc == NO_ERROR) {
        // A mutex gets one request per recorded level, so 2 makes the calling thread own it twice.
        // For an event the posted creation counts as the first post, so a count of 3 needs two
        // more, and 0 or 1 needs none.
        if (fMutex)
            for (ULONG i = 0; i < cCur; ++i)
                DosRequestMutexSem(hWanted, SEM_IMMEDIATE_RETURN);
        else
            for (ULONG i = 1; i < cCur; ++i)
                DosPostEventSem(hWanted);
    }
    // The parked handles must stay open until the search is over: closed earlier, they would be
    // the lowest free ones and be handed out again. This runs after a failed search too.
    closeParked(pBundle, fMutex);
    return rc == NO_ERROR ? 0 : fail(rc);
}

int recreateModule(PDOSEXENTRY p)
{
    HMODULE hmte = p->u.LoadModule.hmte;
    char szName[CCHMAXPATH];
    APIRET rc = DosQueryModuleName(hmte, sizeof(szName), szName);
    if (rc != NO_ERROR) {
        __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_FORK, __func__, __FILE__, __LINE__,
                        "DosQueryModuleName(%#lx,%d,%p) -> rc=%d \n", hmte, int(sizeof(szName)), szName, rc);
        return fail(rc);
    }
    // Each recorded load is repeated, so that the child can free the module as often as the parent
    // could; a cLoads of 3 loads it three times.
    for (ULONG i = 0; i < p->u.LoadModule.cLoads; ++i) {
        char szFailing[CCHMAXPATH] = "";
        HMODULE hmod = 0;
        rc = DosLoadModule(szFailing, sizeof(szFailing), szName, &hmod);
        if (rc == NO_ERROR && hmod != hmte) {
            DosFreeModule(hmod);    // another module under that name: the copied handles would be wrong
            rc = ERROR_INVALID_HANDLE;
        }
        if (rc != NO_ERROR) {
            __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_FORK, __func__, __FILE__, __LINE__,
                            "DosLoadModule(,,'%s',) -> rc=%d (hmte=%#lx)\n", szName, rc, hmte);
            return fail(rc);
        }
    }
    return 0;
}

int recreate(DOSEXTYPE enmType, PDOSEXENTRY p)
{
    APIRET rc;
    switch (enmType) {
    case DOSEX_TYPE_MEM_ALLOC: {
        PVOID pv = p->u.MemAlloc.pv;
        // OBJ_FORK must stay out, or DosAllocMemEx would add a second record for this object.
        // OBJ_LOCATION makes it use the address in pv or fail.
        ULONG fl = (p->u.MemAlloc.flFlags & ~(OBJ_FORK | OBJ_LOCATION)) | OBJ_LOCATION;
        rc = DosAllocMemEx(&pv, p->u.MemAlloc.cb, fl);
        if (rc != NO_ERROR)
            __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_FORK, __func__, __FILE__, __LINE__,
                            "DosAllocMemEx(={%p},%#lx,%#lx | OBJ_LOCATION) -> rc=%d\n", p->u.MemAlloc.pv,
                            p->u.MemAlloc.cb, p->u.MemAlloc.flFlags, rc);
        return rc == NO_ERROR ? 0 : fail(rc);
    }
    case DOSEX_TYPE_MEM_OPEN:
        // The plain call is used rather than DosGetSharedMemEx, which could touch the registry
        // while its entries are being walked.
        rc = DosGetSharedMem(p->u.MemOpen.pv, p->u.MemOpen.flFlags);
        if (rc != NO_ERROR)
            __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_FORK, __func__, __FILE__, __LINE__,
                            "DosGetSharedMem(%p,%#lx) -> rc=%d\n", p->u.MemOpen.pv, p->u.MemOpen.flFlags, rc);
        return rc == NO_ERROR ? 0 : fail(rc);
    case DOSEX_TYPE_MUTEX_CREATE:
        return recreateSemaphore(true, p);
    case DOSEX_TYPE_EVENT_CREATE:
        return recreateSemaphore(false, p);
    case DOSEX_TYPE_MUTEX_OPEN: {
        HMTX hmtx = p->u.MutexOpen.hmtx;
        // With no name given, the semaphore is opened by the handle passed in, here the one the
        // parent recorded.
        rc = DosOpenMutexSem(nullptr, &hmtx);
        if (rc != NO_ERROR)
            __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_FORK, __func__, __FILE__, __LINE__,
                            "DosOpenMutexSem(,%#lx) -> rc=%d\n", p->u.MutexOpen.hmtx, rc);
        return rc == NO_ERROR ? 0 : fail(rc);
    }
    case DOSEX_TYPE_EVENT_OPEN: {
        HEV hev = p->u.EventOpen.hev;
        rc = DosOpenEventSem(nullptr, &hev);
        if (rc != NO_ERROR)
            __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_FORK, __func__, __FILE__, __LINE__,
                            "DosOpenEventSem(,%#lx) -> rc=%d\n", p->u.EventOpen.hev, rc);
        return rc == NO_ERROR ? 0 : fail(rc);
    }
    case DOSEX_TYPE_LOAD_MODULE:
        return recreateModule(p);
    default:
        return 0;
    }
}

}  // namespace

int dosexForkChildAlloc(__LIBC_PFORKHANDLE pForkHandle, void *pvArg, size_t cbArg)
{
    if (cbArg != sizeof(DOSEXFORKCHILDALLOC)) {
        __LIBC_ASSERTM(__LIBC_LOG_GRP_FORK, cbArg == sizeof(DOSEXFORKCHILDALLOC), "cbArg=%d expected %d\n",
                       int(cbArg), int(sizeof(DOSEXFORKCHILDALLOC)));
        return -EINVAL;
    }
    const DOSEXFORKCHILDALLOC *pArg = static_cast<const DOSEXFORKCHILDALLOC *>(pvArg);
    PVOID pv = pArg->pv;
    // On entry pv holds the parent's address, and OBJ_LOCATION in kPoolFlags means the pool lands
    // exactly there or the call fails. Entries are linked by plain pointers, which would be wrong
    // anywhere else.
    APIRET rc = DosAllocMemEx(&pv, pArg->cb, kPoolFlags);
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_FORK, __func__, "pool %p cb=%#lx -> rc=%d\n", pArg->pv,
                  pArg->cb, rc);
    return rc == NO_ERROR ? 0 : -ENOMEM;
}

int dosexForkChildProcess(__LIBC_PFORKHANDLE pForkHandle, void *pvArg, size_t cbArg)
{
    if (cbArg != sizeof(PDOSEXHDR)) {
        __LIBC_ASSERTM(__LIBC_LOG_GRP_FORK, cbArg == sizeof(PDOSEXHDR), "cbArg=%d expected %d\n", int(cbArg),
                       int(sizeof(PDOSEXHDR)));
        return -EINVAL;
    }
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_FORK, __func__, "pHead=%p\n", *(PDOSEXHDR *)pvArg);
    // The parent's list head can be followed here because the pools lie at the same addresses and
    // their pages are already copied. Within a pool the objects come back type by type, and those
    // made before a failure are not undone here.
    for (PDOSEXHDR pPool = *static_cast<PDOSEXHDR *>(pvArg); pPool; pPool = pPool->pNext)
        for (int iType = DOSEX_TYPE_MEM_ALLOC; iType < DOSEX_TYPE_MAX; ++iType)
            for (PDOSEXENTRY p = pPool->apHeads[iType]; p; p = p->pNext)
                if (!p->u.uKey)
                    continue;   // taken by __libc_dosexAlloc and not filled yet: no object
                else if (int rc = recreate(DOSEXTYPE(iType), p); rc < 0) {
                    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_FORK, __func__, "ret %d (entry %p)\n", rc, p);
                    return rc;
                }
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_FORK, __func__, "ret 0\n");
    return 0;
}

int dosexForkChild(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    // The parent holds the registry lock while it forks, so the child cannot go on with the copied
    // mutex state.
    if (enmOperation == __LIBC_FORK_OP_FORK_CHILD)
        resetMutexInChild();
    return 0;
}
__LIBC_FORK_CHILD1(dosexForkChild, 0xFFFFFFFFu);
