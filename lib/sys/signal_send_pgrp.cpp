// kill for a process group: the signal is queued for every library
// process of the group, each woken with process flag A; the own process,
// when it belongs to the group, takes its share in at once.
#include <errno.h>
#include <string.h>
#include <PellanLIBC/sharedpm.h>

#include "sys/signal_internal.h"

using namespace corvx0::signals;

namespace {

int signalSendPGrpCallback(int iSignalNo, __LIBC_PSPMPROCESS pProcess, void *pvUser)
{
    (void)pvUser;
    if (!iSignalNo) {
        SIG_LOG("0 (LIBC permission check ok)\n");
        return 0;
    }
    if (pProcess == __libc_spmSelf())
        return 0;  // taken in below
    return wakeWithFlagA(pProcess->pid);
}

}  // namespace

extern "C" int __libc_Back_signalSendPGrp(int pgrp, int iSignalNo)
{
    if (unsigned(iSignalNo) > unsigned(kSignalMax)) {
        SIG_LOG("ret -EINVAL - Invalid signal no. %d\n", iSignalNo);
        return -EINVAL;
    }
    if (pgrp == 1 || pgrp < 0) {
        SIG_LOG("ret -EINVAL - Invalid pgrp %d\n", pgrp);
        return -EINVAL;
    }
    siginfo_t si = {};
    si.si_code = SI_USER;
    senderInfo(si, iSignalNo);
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    int rc = __libc_back_signalSemRequest();
    if (rc)
        return rc;
    rc = __libc_spmSigQueuePGrp(iSignalNo, &si, pgrp, (si.si_flags & __LIBC_SI_QUEUED) != 0,
                                signalSendPGrpCallback, nullptr);
    if (pThrd)
        __libc_back_signalReschedule(pThrd);
    else
        __libc_back_signalSemRelease();
    return rc;
}
