// The shared process manager's lock: one system-wide mutex, held inside a
// must-complete section under the holder's own exception handler, never
// nested. A holder killed outright leaves its mutex dead for good; the
// first process to meet that makes the next mutex of a numbered series,
// checks the area and goes on when nothing is wrong, and every other
// process finds that successor by opening the names in order.
#include <errno.h>
#include <os2/errors.h>
#include <os2/exception.h>
#include <os2/infoseg.h>
#include <os2/process.h>
#include <os2/thread.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/panic.h>

#include "sys/sharedpm_internal.h"

HMTX ghmtxSPM;
__LIBC_PSPMHEADER gpSPMHdr;
__LIBC_PSPMPROCESS gpSPMSelf;
unsigned gcNesting;

namespace {

// Generations of the lock beyond this many dead holders are refused.
constexpr unsigned kMaxGenerations = 1000;
constexpr unsigned kStackProbeSize = 2064;

unsigned giGeneration;
// Set when this process created, owned, the successor of a dead lock: the
// area is checked before anyone else may use it.
bool gfSuccessorMade;

// "\SEM32\QTWLIBC-V1.3", then "\SEM32\QTWLIBC-V1.3.1", ".2" and so on.
void lockName(unsigned iGeneration, char *pszName)
{
    const char *pszBase = __LIBC_SPM_MUTEX_NAME;
    while (*pszBase)
        *pszName++ = *pszBase++;
    if (iGeneration) {
        char achDigits[10];
        int cDigits = 0;
        for (; iGeneration; iGeneration /= 10)
            achDigits[cDigits++] = char('0' + iGeneration % 10);
        *pszName++ = '.';
        while (cDigits)
            *pszName++ = achDigits[--cDigits];
    }
    *pszName = '\0';
}

// Opens the lock of a generation, creating it when it does not exist: the
// first one unowned, a successor owned by its maker.
APIRET openGeneration(unsigned iGeneration, HMTX *phmtx, bool *pfMade)
{
    char szName[sizeof(__LIBC_SPM_MUTEX_NAME) + 12];
    lockName(iGeneration, szName);
    *pfMade = false;
    HMTX hmtx = 0;
    if (DosOpenMutexSem(szName, &hmtx) == NO_ERROR) {
        *phmtx = hmtx;
        return NO_ERROR;
    }
    hmtx = 0;
    bool fOwned = iGeneration != 0;
    APIRET rc = DosCreateMutexSem(szName, &hmtx, DC_SEM_SHARED, fOwned);
    if (rc == NO_ERROR) {
        *phmtx = hmtx;
        *pfMade = fOwned;
        return NO_ERROR;
    }
    hmtx = 0;
    APIRET rc2 = DosOpenMutexSem(szName, &hmtx);
    if (rc2 == NO_ERROR) {
        *phmtx = hmtx;
        return NO_ERROR;
    }
    SPM_ASSERTM(rc2 == NO_ERROR, "Failed to open mutex. rc=%d rc2=%d\n", rc, rc2);
    return rc;
}

ULONG ownPid()
{
    PTIB pTib;
    PPIB pPib;
    DosGetInfoBlocks(&pTib, &pPib);
    return pPib->pib_ulpid;
}

ULONG ownTid()
{
    PTIB pTib;
    PPIB pPib;
    DosGetInfoBlocks(&pTib, &pPib);
    return pTib->tib_ptib2->tib2_ultid;
}

bool ownsLock(PID *ppid, TID *ptid, ULONG *pcRequests)
{
    *ppid = 0;
    *ptid = 0;
    *pcRequests = 0;
    if (!ghmtxSPM)
        return false;
    APIRET rc = DosQueryMutexSem(ghmtxSPM, ppid, ptid, pcRequests);
    return rc == NO_ERROR && *ppid == ownPid() && *ptid == ownTid();
}

// Waits for the lock for up to the manager's time-out. The holder is
// inside a must-complete section for a short while; a wait that a signal or
// process flag ends early is no failure of the lock (a process flag's own
// handler takes the lock, and an interruption there would leave the
// signals it came for in shared memory): the wait goes on.
APIRET requestLock(HMTX hmtx)
{
    ULONG msStart = os2MsCount();
    for (;;) {
        ULONG cmsSpent = os2MsCount() - msStart;
        APIRET rc = DosRequestMutexSem(hmtx, cmsSpent < kSpmLockTimeout ? kSpmLockTimeout - cmsSpent : 0);
        if (rc != ERROR_INTERRUPT)
            return rc;
    }
}

const char *accessKind(ULONG ulKind)
{
    switch (ulKind) {
    case XCPT_UNKNOWN_ACCESS:
        return "Unknown";
    case XCPT_READ_ACCESS:
        return "Read";
    case XCPT_WRITE_ACCESS:
        return "Write";
    case XCPT_EXECUTE_ACCESS:
        return "Exec";
    default:
        return "???";
    }
}

// The handler of every lock holder: a holder is not terminated or
// signalled while it holds the lock, and a fault or failed assertion under
// the lock ends the process after a report.
ULONG APIENTRY spmXcptHandler(PEXCEPTIONREPORTRECORD pReport, PEXCEPTIONREGISTRATIONRECORD pRegRec,
                              PCONTEXTRECORD pCtx, PVOID pvWhatever)
{
    SPM_LOG("!!! SPM: num %08lx flags %08lx nested %p whatever %p\n", pReport->ExceptionNum,
            pReport->fHandlerFlags, pReport->NestedExceptionReportRecord, pvWhatever);
    if (pReport->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND))
        return XCPT_CONTINUE_SEARCH;

    PID pidOwner;
    TID tidOwner;
    ULONG cRequests;
    switch (pReport->ExceptionNum) {
    case XCPT_PROCESS_TERMINATE:
    case XCPT_ASYNC_PROCESS_TERMINATE:
    case XCPT_SIGNAL:
        return ownsLock(&pidOwner, &tidOwner, &cRequests) ? XCPT_CONTINUE_EXECUTION : XCPT_CONTINUE_SEARCH;

    case XCPT_ACCESS_VIOLATION:
    case XCPT_INTEGER_DIVIDE_BY_ZERO:
    case XCPT_BREAKPOINT: {
        if (pReport->ExceptionNum == XCPT_ACCESS_VIOLATION)
            SPM_LOG("SPM Exception! Access violation. %s access. Address=%lx (info[1]).\n",
                    accessKind(pReport->ExceptionInfo[0]), pReport->ExceptionInfo[1]);
        else if (pReport->ExceptionNum == XCPT_INTEGER_DIVIDE_BY_ZERO)
            SPM_LOG("SPM Exception! divide by zero.\n");
        else
            SPM_LOG("SPM Exception! breakpoint (assertion).\n");
        SPM_LOG("SPM Exception! cs:eip=%04lx:%08lx ss:esp=%04lx:%08lx ebp=%08lx\n", pCtx->ctx_SegCs,
                pCtx->ctx_RegEip, pCtx->ctx_SegSs, pCtx->ctx_RegEsp, pCtx->ctx_RegEbp);
        SPM_LOG("SPM Exception! eax=%08lx ebx=%08lx ecx=%08lx edx=%08lx edi=%08lx esi=%08lx flg=%08lx\n",
                pCtx->ctx_RegEax, pCtx->ctx_RegEbx, pCtx->ctx_RegEcx, pCtx->ctx_RegEdx, pCtx->ctx_RegEdi,
                pCtx->ctx_RegEsi, pCtx->ctx_EFlags);
        SPM_LOG("SPM Exception! ds=%04lx es=%04lx fs=%04lx gs=%04lx\n", pCtx->ctx_SegDs, pCtx->ctx_SegEs,
                pCtx->ctx_SegFs, pCtx->ctx_SegGs);
        bool fOwner = ownsLock(&pidOwner, &tidOwner, &cRequests);
        if (fOwner)
            SPM_LOG("SPM Exception! Owner of the mutex!\n");
        else
            SPM_LOG("SPM Exception! Not owner of the mutex! owner: tid=%lx (%ld) pid=%lx (%ld) cNesting=%ld\n",
                    tidOwner, tidOwner, pidOwner, pidOwner, cRequests);
        if (gpSPMHdr)
            spmCheck(0, 1);
        __libc_Back_panic(__LIBC_PANIC_NO_SPM, pCtx, "SPM Exception %x (%x,%x,%x,%x)%s\n", pReport->ExceptionNum,
                          pReport->ExceptionInfo[0], pReport->ExceptionInfo[1], pReport->ExceptionInfo[2],
                          pReport->ExceptionInfo[3], fOwner ? " - Owner of the mutex" : "");
    }
    default:
        return XCPT_CONTINUE_SEARCH;
    }
    (void)pRegRec;
}

void registerHandler(__LIBC_PSPMXCPTREGREC pRegRec)
{
    pRegRec->Core.prev_structure = END_OF_CHAIN;
    pRegRec->Core.ExceptionHandler = reinterpret_cast<void *>(spmXcptHandler);
    DosSetExceptionHandler(reinterpret_cast<PEXCEPTIONREGISTRATIONRECORD>(pRegRec));
}

// Touches the stack the locked section may need, so that a stack-growth
// fault happens now and not in must-complete.
__attribute__((noinline)) void spmRequestMutexStackChecker()
{
    volatile char achProbe[kStackProbeSize] __attribute__((aligned(16)));
    achProbe[2044] = 0;
    achProbe[1024] = 0;
    achProbe[0] = 0;
    __asm__ __volatile__("" : : "r"(achProbe) : "memory");
}

int leaveFailed(__LIBC_PSPMXCPTREGREC pRegRec, int iErr)
{
    spmUnregisterHandler(pRegRec);
    spmExitMustComplete();
    return -iErr;
}

}  // namespace

void spmUnregisterHandler(__LIBC_PSPMXCPTREGREC pRegRec)
{
    DosUnsetExceptionHandler(reinterpret_cast<PEXCEPTIONREGISTRATIONRECORD>(pRegRec));
}

void spmExitMustComplete()
{
    ULONG ulNesting;
    DosExitMustComplete(&ulNesting);
}

unsigned spmLockGeneration()
{
    return giGeneration;
}

APIRET spmRequestLockSeries(unsigned iGeneration)
{
    for (;; ++iGeneration) {
        if (iGeneration >= kMaxGenerations)
            return ERROR_SEM_OWNER_DIED;
        if (!ghmtxSPM || iGeneration != giGeneration) {
            // The dead mutex stays open: while any process of the area
            // holds it, its name cannot be made again beside a successor.
            HMTX hmtx;
            bool fMade;
            if (APIRET rc = openGeneration(iGeneration, &hmtx, &fMade))
                return rc;
            ghmtxSPM = hmtx;
            giGeneration = iGeneration;
            if (fMade) {
                gfSuccessorMade = true;
                return NO_ERROR;
            }
        }
        APIRET rc = requestLock(ghmtxSPM);
        if (rc != ERROR_SEM_OWNER_DIED)
            return rc;
        SPM_LOG("The owner of the lock (generation %u) died holding it\n", iGeneration);
    }
}

int spmVerifyAfterTakeOver()
{
    if (gfSuccessorMade) {
        gfSuccessorMade = false;
        SPM_LOG("Took the lock over from a dead owner (generation %u); checking the area\n", giGeneration);
        int cErrors = spmCheck(0, 1);
        if (cErrors) {
            SPM_LOG("The area is inconsistent after the death of a lock holder (cErrors=%d): refused\n", cErrors);
            spmHeaderTail(gpSPMHdr)->fRefused = 1;
        }
    }
    if (spmHeaderTail(gpSPMHdr)->fRefused) {
        SPM_LOG("The area was found inconsistent after the death of a lock holder: refused\n");
        return -EINVAL;
    }
    return 0;
}

int spmRequestMutex(__LIBC_PSPMXCPTREGREC pRegRec)
{
    registerHandler(pRegRec);
    spmRequestMutexStackChecker();
    if (!ghmtxSPM || !gpSPMHdr)
        return spmInit(pRegRec);

    // Must-complete comes first: a termination that landed between the
    // grant and the section would meet the handler of an owner, which
    // dismisses it, and the thread could never be ended.
    ULONG ulNesting;
    DosEnterMustComplete(&ulNesting);
    APIRET rc = requestLock(ghmtxSPM);
    if (rc == ERROR_SEM_OWNER_DIED)
        rc = spmRequestLockSeries(giGeneration + 1);
    if (rc != NO_ERROR) {
        SPM_ASSERTM(rc == NO_ERROR, "DosRequestMutexSem(%lu) failed with rc=%d!\n", ghmtxSPM, rc);
        return leaveFailed(pRegRec, __libc_native2errno(rc));
    }
    if (gcNesting) {
        SPM_ASSERTM(!gcNesting, "Nested access to shared memory is not allowed\n");
        DosReleaseMutexSem(ghmtxSPM);
        return leaveFailed(pRegRec, EBUSY);
    }
    if (int rcCheck = spmVerifyAfterTakeOver()) {
        DosReleaseMutexSem(ghmtxSPM);
        return leaveFailed(pRegRec, -rcCheck);
    }
    gcNesting = 1;
    return 0;
}

int spmReleaseMutex(__LIBC_PSPMXCPTREGREC pRegRec)
{
    --gcNesting;
    APIRET rc = DosReleaseMutexSem(ghmtxSPM);
    if (rc != NO_ERROR)
        SPM_ASSERTM(rc == NO_ERROR, "DosReleaseMutexSem(%lu) -> %d\n", ghmtxSPM, rc);
    spmUnregisterHandler(pRegRec);
    spmExitMustComplete();
    return rc != NO_ERROR;
}

extern "C" {

int __libc_spmLock(__LIBC_PSPMXCPTREGREC pRegRec, __LIBC_PSPMHEADER *ppHdr)
{
    unsigned uTS = __libc_LogEnter(nullptr, kSpmGroup, __func__, "pRegRec=%p ppHdr=%p\n", pRegRec, ppHdr);
    int rc = spmRequestMutex(pRegRec);
    if (!rc && ppHdr)
        *ppHdr = gpSPMHdr;
    __libc_LogLeave(uTS, nullptr, kSpmGroup, __func__, "ret %d (*ppHdr=%p)\n", rc, ppHdr ? *ppHdr : nullptr);
    return rc;
}

int __libc_spmUnlock(__LIBC_PSPMXCPTREGREC pRegRec)
{
    unsigned uTS = __libc_LogEnter(nullptr, kSpmGroup, __func__, "pRegRec=%p\n", pRegRec);
    int rc = spmReleaseMutex(pRegRec);
    __libc_LogLeave(uTS, nullptr, kSpmGroup, __func__, "ret %d\n", rc);
    return rc;
}

}  // extern "C"
