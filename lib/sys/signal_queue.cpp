// sigqueue: a signal with a value for a process. To the own process it
// never fails for want of pool records: each call brings a heap record,
// and the pool is trimmed back to 128 free records when a burst has grown
// it beyond that.
#include <errno.h>
#include <malloc.h>
#include <stdlib.h>
#include <PellanLIBC/fib.h>
#include <PellanLIBC/sharedpm.h>

#include "sys/signal_internal.h"

using namespace corvx0::signals;

namespace {

constexpr unsigned kFreeKept = 128;

// Unlinks the free heap records beyond the first 128 of the pool onto the
// release list.
void trimPool(SignalQueued *&pRelease)
{
    unsigned i = 0;
    for (SignalQueued **ppSig = &gpSigQueuedFree; *ppSig;) {
        SignalQueued *pSig = *ppSig;
        if (i++ >= kFreeKept && pSig->enmHowFree == enmHowFree_HeapFree) {
            *ppSig = pSig->pNext;
            gcSigQueuedFree--;
            pSig->pNext = pRelease;
            pRelease = pSig;
        } else {
            ppSig = &pSig->pNext;
        }
    }
}

}  // namespace

extern "C" int __libc_back_signalQueueSelf(int iSignalNo, const siginfo_t *pSigInfo)
{
    auto *pNew = static_cast<SignalQueued *>(_hmalloc(sizeof(SignalQueued)));
    if (pNew) {
        pNew->pNext = pNew->pPrev = nullptr;
        pNew->enmHowFree = enmHowFree_HeapFree;
    }
    int rc = __libc_back_signalSemRequest();
    if (rc) {
        free(pNew);
        return rc;
    }
    SignalQueued *pRelease = nullptr;
    if (gcSigQueuedFree > kFreeKept) {
        trimPool(pRelease);
        if (pNew) {
            pNew->pNext = pRelease;
            pRelease = pNew;
            pNew = nullptr;
        }
    }
    __libc_back_signalSemRelease();
    rc = __libc_Back_signalRaise(iSignalNo, pSigInfo, pNew, __LIBC_SIGRAISE_QUEUED);
    while (pRelease) {
        SignalQueued *pNext = pRelease->pNext;
        free(pRelease);
        pRelease = pNext;
    }
    return rc > 0 ? 0 : rc;
}

extern "C" int __libc_Back_signalQueue(int pid, int iSignalNo, const union sigval SigVal)
{
    if (unsigned(iSignalNo) > unsigned(kSignalMax)) {
        SIG_LOG("ret -EINVAL - Invalid signal no %d\n", iSignalNo);
        return -EINVAL;
    }
    if (pid <= 0) {
        SIG_LOG("ret -ESRCH - Invalid pid %d\n", pid);
        return -ESRCH;
    }
    siginfo_t si = {};
    si.si_signo = iSignalNo;
    si.si_code = SI_QUEUE;
    si.si_value = SigVal;
    si.si_flags = __LIBC_SI_QUEUED;
    if (pid != int(__libc_GpFIBPIB->pib_ulpid))
        return __libc_back_signalSendPidOther(pid, iSignalNo, &si);
    if (!iSignalNo)
        return 0;
    si.si_uid = unsigned(__libc_spmGetId(__LIBC_SPMID_UID));
    return __libc_back_signalQueueSelf(iSignalNo, &si);
}
