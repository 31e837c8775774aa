// Opening the shared process manager in a process: the lock, the area
// (created and laid out by the first process of the machine), the
// notification event, and the exit-list routine. It runs inside the first
// lock request of the process and returns with the lock held.
#include <errno.h>
#include <os2/errors.h>
#include <os2/memory.h>
#include <os2/process.h>
#include <os2/sysinfo.h>
#include <os2/thread.h>
#include <PellanLIBC/error_mapping.h>
#include <string.h>

#include "sys/sharedpm_internal.h"

namespace {

// Reserved: the pool commits the pages it hands out.
constexpr ULONG kHighAreaFlags = PAG_READ | PAG_WRITE | OBJ_ANY;
constexpr ULONG kLowAreaFlags = PAG_READ | PAG_WRITE;
constexpr uintptr_t kHighMemoryLine = 0x1FFFFFFF;
constexpr unsigned kSignalRecordsAtCreation = 8;
constexpr unsigned kSignalsMaxActive = 1024;
constexpr unsigned kSockets = 32768;
// The manager's exit-list routine: add it with invocation order 0x98.
constexpr ULONG kExitListOrder = EXLST_ADD | (0x98 << 8);

// A new area: the header, one free chunk over the whole pool, the socket
// table, the first signal records and the event. ERROR_NOT_ENOUGH_MEMORY
// when the pool cannot hold them.
APIRET layOutArea(__LIBC_PSPMHEADER pHdr, unsigned cb)
{
    SPM_LOG("Initializing the shared memory.\n");
    memset(pHdr, 0, __LIBC_SPM_POOL_OFFSET);
    pHdr->uVersion = __LIBC_SPM_VERSION;
    pHdr->cb = cb;
    auto *pFree = reinterpret_cast<__LIBC_PSPMPOOLCHUNKFREE>(reinterpret_cast<char *>(pHdr) + __LIBC_SPM_POOL_OFFSET);
    pHdr->pPoolHead = pHdr->pPoolTail = &pFree->core;
    pHdr->pPoolFreeHead = pHdr->pPoolFreeTail = pFree;
    pHdr->cbProcess = __LIBC_SPM_PROCESS_SIZE;
    pHdr->cbFree = cb - __LIBC_SPM_POOL_OFFSET - sizeof(__LIBC_SPMPOOLCHUNK);
    pFree->core.pPrev = pFree->core.pNext = nullptr;
    pFree->pPrev = pFree->pNext = nullptr;
    pFree->cb = pHdr->cbFree;
    PTIB pTib;
    PPIB pPib;
    DosGetInfoBlocks(&pTib, &pPib);
    pHdr->pidCreate = int(pPib->pib_ulpid);
    DosGetDateTime(reinterpret_cast<PDATETIME>(&pHdr->dtCreate));

    auto *pTcpip = static_cast<__LIBC_PSPMTCPIP>(spmAlloc(sizeof(__LIBC_SPMTCPIP)));
    if (!pTcpip)
        return ERROR_NOT_ENOUGH_MEMORY;
    memset(pTcpip, 0, sizeof(*pTcpip));
    pTcpip->cb = sizeof(*pTcpip);
    pTcpip->cSockets = kSockets;
    pHdr->pTcpip = pTcpip;

    pHdr->cSigMaxActive = kSignalsMaxActive;
    for (unsigned i = 0; i < kSignalRecordsAtCreation; ++i) {
        auto *pSig = static_cast<__LIBC_PSPMSIGNAL>(spmAlloc(sizeof(__LIBC_SPMSIGNAL)));
        if (!pSig)
            return ERROR_NOT_ENOUGH_MEMORY;
        memset(pSig, 0, sizeof(*pSig));
        pSig->cb = sizeof(*pSig);
        pSig->pNext = pHdr->pSigFreeHead;
        pHdr->pSigFreeHead = pSig;
        pHdr->cSigFree++;
    }

    HEV hev = 0;
    APIRET rc = DosCreateEventSem(nullptr, &hev, DC_SEM_SHARED, FALSE);
    if (rc != NO_ERROR) {
        SPM_ASSERTM(rc == NO_ERROR, "DosCreateEventSem rc=%d\n", rc);
        hev = 0;
    }
    pHdr->hevNotify = hev;
    return NO_ERROR;
}

// Maps the existing area, or allocates and lays out a new one: 2 MB above
// the 512 MB line when the system puts it there, else 512 KB.
APIRET mapArea()
{
    void *pv = nullptr;
    APIRET rc = DosGetNamedSharedMem(&pv, __LIBC_SPM_SHAREMEM_NAME, PAG_READ | PAG_WRITE);
    if (rc == NO_ERROR) {
        auto *pHdr = static_cast<__LIBC_PSPMHEADER>(pv);
        gpSPMHdr = pHdr;
        if (!pHdr->cSigMaxActive)
            pHdr->cSigMaxActive = kSignalsMaxActive;
        // The event lives only while some process has it open, the area
        // while some process maps it: the last process of an area that
        // ended after this one mapped it took the event along, and nobody
        // can be waiting on it. Such an event is made anew.
        if (pHdr->hevNotify) {
            HEV hev = pHdr->hevNotify;
            rc = DosOpenEventSem(nullptr, &hev);
            if (rc != ERROR_INVALID_HANDLE)
                return rc;
            SPM_LOG("The notification event %#lx is gone; making a new one\n", pHdr->hevNotify);
            pHdr->hevNotify = 0;
        }
        HEV hev = 0;
        rc = DosCreateEventSem(nullptr, &hev, DC_SEM_SHARED, FALSE);
        if (rc == NO_ERROR)
            pHdr->hevNotify = hev;
        return rc;
    }

    unsigned cb = __LIBC_SPM_SIZE_HIGH;
    pv = nullptr;
    rc = DosAllocSharedMem(&pv, __LIBC_SPM_SHAREMEM_NAME, cb, kHighAreaFlags);
    if (rc == NO_ERROR && uintptr_t(pv) <= kHighMemoryLine) {
        DosFreeMem(pv);
        rc = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (rc != NO_ERROR) {
        cb = __LIBC_SPM_SIZE_LOW;
        pv = nullptr;
        rc = DosAllocSharedMem(&pv, __LIBC_SPM_SHAREMEM_NAME, cb, kLowAreaFlags);
    }
    if (rc != NO_ERROR)
        return rc;
    // The header and the first chunk's.
    if (!spmCommit(pv, static_cast<char *>(pv) + __LIBC_SPM_POOL_OFFSET + sizeof(__LIBC_SPMPOOLCHUNKFREE))) {
        DosFreeMem(pv);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    gpSPMHdr = static_cast<__LIBC_PSPMHEADER>(pv);
    return layOutArea(gpSPMHdr, cb);
}

int failInit(__LIBC_PSPMXCPTREGREC pRegRec, int iErr)
{
    SPM_ASSERTM(!iErr, "not initialized!\n");
    spmUnregisterHandler(pRegRec);
    return -iErr;
}

}  // namespace

int spmInit(__LIBC_PSPMXCPTREGREC pRegRec)
{
    unsigned uTS = __libc_LogEnter(nullptr, kSpmGroup, __func__, "\n");
    SPM_ASSERT(!ghmtxSPM && !gpSPMHdr);
    if (gcNesting) {
        SPM_ASSERT(!gcNesting);
        __libc_LogErrorLeave(uTS, nullptr, kSpmGroup, __func__, __FILE__, __LINE__, "ret -%d (closed)\n", EINVAL);
        return failInit(pRegRec, EINVAL);
    }

    ULONG ulNesting;
    DosEnterMustComplete(&ulNesting);
    APIRET rc = spmRequestLockSeries(0);
    if (rc != NO_ERROR) {
        SPM_LOG("Failed rc=%d\n", rc);
        if (ghmtxSPM)
            DosCloseMutexSem(ghmtxSPM);
        ghmtxSPM = 0;
        gpSPMHdr = nullptr;
        gpSPMSelf = nullptr;
        spmExitMustComplete();
        int iErr = __libc_native2errno(rc);
        __libc_LogErrorLeave(uTS, nullptr, kSpmGroup, __func__, __FILE__, __LINE__, "ret -%d (rc=%d)\n", iErr, rc);
        return failInit(pRegRec, iErr);
    }
    gcNesting = 1;

    rc = mapArea();
    if (rc != NO_ERROR) {
        int iErr = __libc_native2errno(rc);
        gcNesting = 0;
        DosReleaseMutexSem(ghmtxSPM);
        spmExitMustComplete();
        DosCloseMutexSem(ghmtxSPM);
        ghmtxSPM = 0;
        gpSPMHdr = nullptr;
        gpSPMSelf = nullptr;
        __libc_LogErrorLeave(uTS, nullptr, kSpmGroup, __func__, __FILE__, __LINE__, "ret -%d (rc=%d)\n", iErr, rc);
        return failInit(pRegRec, iErr);
    }
    // A refused area stays mapped with the lock open, so that every later
    // request is refused by the same test without opening anything again.
    if (int rcVerify = spmVerifyAfterTakeOver()) {
        gcNesting = 0;
        DosReleaseMutexSem(ghmtxSPM);
        spmExitMustComplete();
        // A broken area is a finding about shared data, reported by the
        // check: no assertion of this process's own invariants.
        spmUnregisterHandler(pRegRec);
        __libc_LogErrorLeave(uTS, nullptr, kSpmGroup, __func__, __FILE__, __LINE__, "ret %d (refused)\n", rcVerify);
        return rcVerify;
    }

    spmRegisterSelf();
    if (gpSPMSelf) {
        gpSPMSelf->cSPMOpens++;
        spmPostNotify();
    }

    rc = DosExitList(kExitListOrder, spmExitList);
    if (rc != NO_ERROR)
        SPM_ASSERTM(rc == NO_ERROR, "DosExitList failed with rc=%d\n", rc);
    __libc_LogLeave(uTS, nullptr, kSpmGroup, __func__, "ret 0 (gpSPMHdr=%p cb=%#x)\n", gpSPMHdr, gpSPMHdr->cb);
    return 0;
}
