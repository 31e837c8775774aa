// The shared process manager's exit-list routine: the termination hooks
// of the wait machinery and the interval timer, the routines other parts
// registered, how the process ended, the exit notice for the parent, and
// the end of the process's use of the area. Afterwards every request of
// the process is refused.
#include <os2/process.h>
#include <PellanLIBC/signals.h>

#include "sys/sharedpm_internal.h"

namespace {

constexpr unsigned kExitRoutines = 4;

void (*gapfnExitRoutines[kExitRoutines])(void);

struct TermReason {
    __LIBC_EXIT_REASON enmReason;
    int iExitCode;
};

TermReason reasonOf(ULONG ulReason)
{
    switch (ulReason) {
    case TC_EXIT:
        return {__LIBC_EXIT_REASON_EXIT, 0};
    case TC_HARDERROR:
        return {__LIBC_EXIT_REASON_HARDERROR, -1};
    case TC_TRAP:
        return {__LIBC_EXIT_REASON_TRAP, -2};
    case TC_KILLPROCESS:
        return {__LIBC_EXIT_REASON_KILL, -3};
    default:
        return {__LIBC_EXIT_REASON_XCPT, -4};
    }
}

void spmCleanup()
{
    // A process that ends inside the lock (a panic in a locked section)
    // leaves it as it is: its death hands the area to a successor, which
    // checks it before anyone uses it again.
    __LIBC_SPMXCPTREGREC RegRec;
    if (!gcNesting && spmRequestMutex(&RegRec) == 0) {
        int pidSelf = gpSPMSelf ? gpSPMSelf->pid : spmOwnPid();
        spmCleanupEmbryos(pidSelf);
        if (__LIBC_PSPMPROCESS pSelf = gpSPMSelf) {
            gpSPMSelf = nullptr;
            if (pSelf->cSPMOpens)
                pSelf->cSPMOpens--;
            spmDeliverTerm(pSelf);
            spmZombieOrFree(pSelf);
        }
        spmReleaseMutex(&RegRec);
    }
    gpSPMHdr = nullptr;
    gpSPMSelf = nullptr;
    ghmtxSPM = 0;
    gcNesting = kSpmClosedNesting;
}

}  // namespace

// The wait machinery's hook; its own definition replaces this one.
extern "C" __attribute__((weak)) void __libc_back_processWaitNotifyTerm(void)
{
}

void APIENTRY spmExitList(ULONG ulReason)
{
    SPM_LOG("ulReason=%lu\n", ulReason);
    __libc_back_processWaitNotifyTerm();
    __libc_back_signalTimerNotifyTerm();
    if (ghmtxSPM) {
        for (void (*pfn)(void) : gapfnExitRoutines)
            if (pfn)
                pfn();
        TermReason term = reasonOf(ulReason);
        __libc_spmTerm(term.enmReason, term.iExitCode);
        if (gpSPMHdr)
            spmCleanup();
    }
    DosExitList(EXLST_EXIT, nullptr);
}

extern "C" int __libc_spmRegTerm(void (*pfnTerm)(void))
{
    for (void (*pfn)(void) : gapfnExitRoutines)
        if (pfn == pfnTerm)
            return 0;
    for (auto &pfn : gapfnExitRoutines) {
        if (!pfn) {
            pfn = pfnTerm;
            return 0;
        }
    }
    SPM_ASSERTM(false, "There can only be 4 exit list routines!!!!\n");
    return -1;
}
