// Start-up of the signal engine: the signal semaphore, the event that
// stopped and waiting threads sleep on, the pool of queued records, and
// the signals the parent left ignored.
#include <os2/semaphore.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/sharedpm.h>

#include "sys/signal_internal.h"

using namespace corvx0::signals;

namespace {

// The head of the inheritance block a parent leaves, as far as the signal
// part.
struct InheritHead {
    unsigned cb;
    void *pFHBundles;
    void *pFS;
    const __LIBC_SPMINHSIG *pSig;
};

void inheritIgnored()
{
    const InheritHead *pHead = static_cast<const InheritHead *>(__libc_spmInheritRequest());
    if (!pHead)
        return;
    if (pHead->cb > 12 && pHead->pSig && pHead->pSig->cb >= sizeof(__LIBC_SPMINHSIG)
        && !isEmpty(pHead->pSig->SigSetIGN)) {
        for (int i = 1; i <= kSignalMax; i++)
            if (i != SIGCHLD && isMember(pHead->pSig->SigSetIGN, i)) {
                SIG_LOG("Inherited SIG_IGN for %d\n", i);
                gaSignalActions[i].sa_handler = SIG_IGN;
            }
    }
    __libc_spmInheritRelease();
}

}  // namespace

extern "C" int __libc_back_signalInit(void)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_BACK_SIGNAL, __func__, "\n");
    int rc = __libc_Back_safesemMtxCreate(&gmtxSignals, 0);
    if (rc) {
        SIG_ASSERTM(!rc, "__libc_Back_safesemMtxCreate failed with rc=%d\n", rc);
        __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_BACK_SIGNAL, __func__, "ret -1\n");
        return -1;
    }
    HEV hev = 0;
    APIRET arc = DosCreateEventSemEx(nullptr, &hev, 0, FALSE);
    if (arc != NO_ERROR) {
        SIG_ASSERTM(arc == NO_ERROR, "DosCreateEventSemEx failed with rc=%d\n", int(arc));
        __libc_Back_safesemMtxClose(&gmtxSignals);
        __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_BACK_SIGNAL, __func__, "ret -1\n");
        return -1;
    }
    __libc_back_ghevWait = hev;
    poolChain();
    inheritIgnored();
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_BACK_SIGNAL, __func__, "ret 0\n");
    return 0;
}
