// The shared process manager's exit-list routine: the process lets go of
// the area. Afterwards every request of the process is refused.
#include <os2/process.h>

#include "sys/sharedpm_internal.h"

namespace {

void spmCleanup()
{
    // A process that ends inside the lock (a panic in a locked section)
    // leaves it as it is: its death hands the area to a successor, which
    // checks it before anyone uses it again.
    __LIBC_SPMXCPTREGREC RegRec;
    if (!gcNesting && spmRequestMutex(&RegRec) == 0)
        spmReleaseMutex(&RegRec);
    gpSPMHdr = nullptr;
    gpSPMSelf = nullptr;
    ghmtxSPM = 0;
    gcNesting = kSpmClosedNesting;
}

}  // namespace

void APIENTRY spmExitList(ULONG ulReason)
{
    SPM_LOG("ulReason=%lu\n", ulReason);
    if (gpSPMHdr && ghmtxSPM)
        spmCleanup();
    DosExitList(EXLST_EXIT, nullptr);
}
