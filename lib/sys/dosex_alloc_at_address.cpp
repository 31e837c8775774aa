// allocAtAddress: the system places objects at the lowest free range that
// fits, so an object lands at a wanted address once everything free below
// it is occupied. Reserving probes fills the gaps below, the probes that
// would cover the address are given back and narrowed, and in the end
// every probe is freed again.
#include <os2.h>
#include <PellanLIBC/logging.h>

#include "dosex_alloc_at_address.h"
#include "dosex_internal.h"

namespace corvx0::dosex {

namespace {

constexpr ULONG kTiledLimit = 0x1FFFFFFF;
constexpr ULONG kFirstProbe = 0x100000;     // 1 MiB
constexpr unsigned kMaxProbes = 3000;

// The probe blocks that keep the ranges below the wanted address
// occupied; all of them are freed when the placement ends.
class Probes {
public:
    ~Probes()
    {
        while (c_)
            DosFreeMem(apv_[--c_]);
    }
    // False for the block that would be the 3000th: the placement fails.
    bool remember(PVOID pv)
    {
        if (c_ == kMaxProbes - 1)
            return false;
        apv_[c_++] = pv;
        return true;
    }

private:
    PVOID apv_[kMaxProbes];
    unsigned c_ = 0;
};

}  // namespace

APIRET allocAtAddress(PVOID pvReq, ULONG cbReq, ULONG fReq)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "pvReq=%p cbReq=%#lx fReq=%#lx\n", pvReq,
                                   cbReq, fReq);
    const ULONG uReq = (ULONG)pvReq;
    ULONG fWork = fReq | OBJ_ANY;
    if (uReq <= kTiledLimit)
        fWork &= ~OBJ_ANY;
    const ULONG fProbe = fWork & ~PAG_COMMIT;
    const ULONG cbWant = pageRound(cbReq);
    ULONG cbProbe = kFirstProbe;
    APIRET rcRet = ERROR_NOT_ENOUGH_MEMORY;
    Probes probes;
    for (;;) {
        PVOID pv = nullptr;
        if (DosAllocMem(&pv, cbProbe, fProbe) != NO_ERROR)
            break;
        const ULONG uStart = (ULONG)pv;
        const ULONG uEnd = uStart + pageRound(cbProbe);
        if (uStart > uReq) {            // nothing free below is left: narrow the probe once
            DosFreeMem(pv);
            if (cbProbe <= cbWant)
                break;
            cbProbe = cbWant;
            continue;
        }
        if (uEnd <= uReq) {             // keeps its range below the wanted address occupied
            if (!probes.remember(pv)) {
                DosFreeMem(pv);
                break;
            }
            continue;
        }
        DosFreeMem(pv);                 // covers the wanted address
        if (uStart < uReq) {
            cbProbe = uReq - uStart;
            continue;
        }
        PVOID pvObj = nullptr;
        if (DosAllocMem(&pvObj, cbWant, fWork) != NO_ERROR)
            break;
        if ((ULONG)pvObj == uReq) {
            rcRet = NO_ERROR;
            break;
        }
        if ((ULONG)pvObj > uReq || !probes.remember(pvObj)) {
            DosFreeMem(pvObj);
            break;
        }
    }
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "ret %d\n", rcRet);
    return rcRet;
}

}  // namespace corvx0::dosex
