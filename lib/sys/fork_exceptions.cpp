// The fork engine's exception handlers. The parent's guards the whole
// fork: a fault while the exchange runs ends it (the child is told with
// ABORT, or killed) before the exception goes on. The child's is its only
// handler from its registration to the end of the rebuild, when its stack
// is being overwritten with the parent's: a fault or a termination there
// fails the fork on both sides.
#include <os2/errors.h>
#include <os2/process.h>
#include <os2/semaphore.h>
#include <os2/thread.h>
#include <PellanLIBC/fork.h>

#include "sys/fork_internal.h"

namespace {

bool isUnwind(PEXCEPTIONREPORTRECORD pReport)
{
    return (pReport->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND)) != 0;
}

void logReport(PEXCEPTIONREPORTRECORD pReport, PCONTEXTRECORD pCtx)
{
    FORK_LOG("XCPT %08lx flags %08lx at %p (eip=%08lx esp=%08lx) info %08lx %08lx\n", pReport->ExceptionNum,
             pReport->fHandlerFlags, pReport->ExceptionAddress, pCtx ? pCtx->ctx_RegEip : 0,
             pCtx ? pCtx->ctx_RegEsp : 0, pReport->ExceptionInfo[0], pReport->ExceptionInfo[1]);
}

// The floating-point, lock and termination exceptions both handlers take.
bool isCommonFault(ULONG ul)
{
    return ul == XCPT_ILLEGAL_INSTRUCTION || ul == XCPT_INVALID_LOCK_SEQUENCE ||
           (ul >= XCPT_PROCESS_TERMINATE && ul <= XCPT_SIGNAL);
}

bool isChildFault(ULONG ul)
{
    return ul == XCPT_ACCESS_VIOLATION || isCommonFault(ul) || (ul >= 0xC0000093 && ul <= 0xC00000A0);
}

bool isParentFault(ULONG ul, ULONG fHandlerFlags)
{
    if (ul == XCPT_ACCESS_VIOLATION || ul == 0xC000009F)
        return !(fHandlerFlags & EH_NESTED_CALL);
    return isCommonFault(ul) || (ul >= 0xC0000093 && ul <= 0xC000009E) || ul == 0xC00000A0;
}

PID ownPid()
{
    PTIB pTib;
    PPIB pPib;
    DosGetInfoBlocks(&pTib, &pPib);
    return pPib->pib_ulpid;
}

bool ownsOrGets(HMTX hmtx)
{
    PID pid;
    TID tid;
    ULONG c;
    return (DosQueryMutexSem(hmtx, &pid, &tid, &c) == NO_ERROR && pid == ownPid()) ||
           DosRequestMutexSem(hmtx, 50) == NO_ERROR;
}

// Ends the exchange from the parent's side after a fault.
void parentAbort(ForkParentXcptRecord *pRec, __LIBC_PFORKHANDLE h)
{
    ULONG ulNesting;
    DosEnterMustComplete(&ulNesting);
    pRec->fCompletionDone = 1;
    __libc_back_forkCompletionRun(h, -4);
    if (ownsOrGets(h->hmtx)) {
        FORK_LOG("Making abort packet with err=%d.\n", 0);
        forkWriteAbort(h, 0);
        forkBufGive(h, ForkSide::Parent);
        FORK_LOG("Abort packet sent.\n");
        DosWaitEventSem(h->hevParent, 500);
    } else {
        FORK_LOG("Cannot send abort packet, not buffer owner.\n");
    }
    DosPostEventSem(h->hevParent);
    DosPostEventSem(h->hevChild);
    DosReleaseMutexSem(h->hmtx);
    PID pidChild = PID(h->auReserved[kForkReservedChildPid]);
    h->pidChild = -1;
    if (int(pidChild) > 0) {
        DosKillProcess(DKP_PROCESS, pidChild);
        DosSleep(0);
        RESULTCODES res;
        PID pid;
        DosWaitChild(DCWA_PROCESS, DCWW_NOWAIT, &res, &pid, pidChild);
    }
    forkProcessorsBack(h);
    DosExitMustComplete(&ulNesting);
}

}  // namespace

ULONG APIENTRY forkParentXcptHandler(PEXCEPTIONREPORTRECORD pReport, PEXCEPTIONREGISTRATIONRECORD pRegRec,
                                     PCONTEXTRECORD pCtx, PVOID)
{
    if (isUnwind(pReport))
        return XCPT_CONTINUE_SEARCH;
    logReport(pReport, pCtx);
    if (!isParentFault(pReport->ExceptionNum, pReport->fHandlerFlags))
        return XCPT_CONTINUE_SEARCH;
    __LIBC_PFORKHANDLE h = __atomic_exchange_n(&g_pForkHandle, nullptr, __ATOMIC_SEQ_CST);
    if (h)
        parentAbort(reinterpret_cast<ForkParentXcptRecord *>(pRegRec), h);
    return XCPT_CONTINUE_SEARCH;
}

ULONG APIENTRY forkChildXcptHandler(PEXCEPTIONREPORTRECORD pReport, PEXCEPTIONREGISTRATIONRECORD,
                                    PCONTEXTRECORD pCtx, PVOID)
{
    if (isUnwind(pReport))
        return XCPT_CONTINUE_SEARCH;
    logReport(pReport, pCtx);
    if (!isChildFault(pReport->ExceptionNum))
        return XCPT_CONTINUE_SEARCH;
    __LIBC_PFORKHANDLE h = __atomic_exchange_n(&g_pForkHandle, nullptr, __ATOMIC_SEQ_CST);
    if (!h)
        return XCPT_CONTINUE_SEARCH;
    DosPostEventSem(h->hevParent);
    forkChildFatal(h, -4, pCtx);
}
