// The intake of signals other processes queued for this one in the shared
// process manager: each is scheduled like a signal raised here, as long as
// a thread can take it now; the rest stay in shared memory for a later
// intake. Child notices from other processes also reach the wait code.
#include <errno.h>
#include <PellanLIBC/fib.h>
#include <PellanLIBC/process_wait.h>
#include <PellanLIBC/sharedpm.h>

#include "sys/signal_internal.h"

using namespace corvx0::signals;

namespace {

// A look without the manager's lock: a signal queued after it wakes the
// process again.
bool anythingQueued()
{
    __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
    return pSelf && __atomic_load_n(&pSelf->pSigHead, __ATOMIC_ACQUIRE);
}

bool isForeignChildNotice(const siginfo_t &si)
{
    return si.si_signo == SIGCHLD && (si.si_flags & __LIBC_SI_CHILD) && !(si.si_flags & __LIBC_SI_CHILD_LOCAL);
}

}  // namespace

namespace corvx0::signals {

void signalWakeIfQueued()
{
    if (anythingQueued())
        wakeWithFlagA(int(__libc_GpFIBPIB->pib_ulpid));
}

void signalDropSPM(int iSignalNo)
{
    if (!anythingQueued())
        return;
    siginfo_t si;
    while (__libc_spmSigDequeue(iSignalNo, &si, 1, sizeof(si)) > 0)
        if (isForeignChildNotice(si))
            __libc_back_processWaitNotifyChild(&si);
}

void signalScheduleSPM(__LIBC_PTHREAD pThrd)
{
    if (!anythingQueued())
        return;
    sigset_t queued;
    int cLeft = __libc_spmSigPending(&queued);
    for (int iSignalNo = 1; iSignalNo <= kSignalMax && cLeft > 0; iSignalNo++) {
        if (!isMember(queued, iSignalNo))
            continue;
        if (!ignoredNow(iSignalNo) && iSignalNo != SIGCHLD && !takerExists(pThrd, iSignalNo)) {
            SIG_LOG("Leaving signal %d in the shared process manager: no thread takes it now.\n", iSignalNo);
            continue;
        }
        for (;;) {
            siginfo_t si;
            if (__libc_spmSigDequeue(iSignalNo, &si, 1, sizeof(si)) <= 0)
                break;
            cLeft--;
            if (isForeignChildNotice(si))
                __libc_back_processWaitNotifyChild(&si);
            unsigned fFlags = __LIBC_SIGRAISE_ASYNC | (si.si_flags & __LIBC_SI_QUEUED ? __LIBC_SIGRAISE_QUEUED : 0);
            if (signalSchedule(pThrd, iSignalNo, &si, fFlags, nullptr) == -EAGAIN) {
                SIG_LOG("Out of records: signal %d goes back to the shared process manager.\n", iSignalNo);
                __libc_spmSigQueue(iSignalNo, &si, int(__libc_spmGetId(__LIBC_SPMID_PID)),
                                   (si.si_flags & __LIBC_SI_QUEUED) != 0);
                break;
            }
        }
    }
}

}  // namespace corvx0::signals
