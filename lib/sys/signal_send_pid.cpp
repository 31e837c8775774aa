// kill for one process: the own process raises the signal; another
// library process gets it queued in the shared process manager and is
// woken with process flag A; a process without the library is signalled
// by the system's own means, by the super-user only.
#include <errno.h>
#include <string.h>
#include <os2.h>
#include <os2/infoseg.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fib.h>
#include <PellanLIBC/os2calls.h>
#include <PellanLIBC/sharedpm.h>

#include "sys/signal_internal.h"

using namespace corvx0::signals;

namespace {

// The flag-A argument for a process without the library, signals 1-32;
// 0 where there is none.
constexpr unsigned char kaSendTranslation[33] = {
    0,                                              // 0
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,  // same number
    0, 0, 0, 0,                                     // 16-19
    18,                                             // 20 SIGCHLD
    0, 0, 0, 0, 0, 0, 0,                            // 21-27
    28,                                             // 28 SIGWINCH
    0,                                              // 29
    16, 17,                                         // SIGUSR1, SIGUSR2
    21,                                             // 32 SIGBREAK
};

// Flags the process; a refused flag (the target's handler is busy, or,
// with fRetryPending, another flag waits) is tried once more after a
// moment. 0 or the OS/2 error.
APIRET flagA(int pid, unsigned uArg, bool fRetryPending)
{
    APIRET rc = DosFlagProcess(USHORT(pid), FLGP_PID, PFLG_A, USHORT(uArg));
    if (rc == ERROR_SIGNAL_REFUSED || (fRetryPending && rc == ERROR_SIGNAL_PENDING)) {
        DosSleep(0);
        DosSleep(1);
        rc = DosFlagProcess(USHORT(pid), FLGP_PID, PFLG_A, USHORT(uArg));
    }
    return rc;
}

// A process without the library.
int sendOs2(int pid, int iSignalNo)
{
    int euid = __libc_spmGetId(__LIBC_SPMID_EUID);
    if (euid != 0) {
        SIG_LOG("%d (-EPERM) - Only root can signal OS/2 processes. euid=%d\n", -EPERM, euid);
        return -EPERM;
    }
    APIRET rc = DosVerifyPidTid(PID(pid), 1);
    if (rc != NO_ERROR) {
        SIG_LOG("%d (-ESRCH) - DosVerifyPidTid(%d, 1) -> %d\n", -ESRCH, pid, int(rc));
        return -ESRCH;
    }
    if (!iSignalNo) {
        SIG_LOG("0 (OS/2 permission check ok)\n");
        return 0;
    }
    if (iSignalNo == SIGKILL) {
        rc = DosKillProcess(DKP_PROCESS, PID(pid));
        int ret = rc == NO_ERROR ? 0 : rc == ERROR_INVALID_PROCID ? -ESRCH : -EPERM;
        SIG_LOG("ret %d (DosKillProcess rcOS2=%d)\n", ret, int(rc));
        return ret;
    }
    if (iSignalNo == SIGINT || iSignalNo == SIGBREAK) {
        rc = DosSendSignalException(PID(pid), iSignalNo == SIGINT ? XCPT_SIGNAL_INTR : XCPT_SIGNAL_BREAK);
        if (rc == NO_ERROR)
            return 0;
        if (rc == ERROR_INVALID_PROCID)
            return -ESRCH;
    }
    if (iSignalNo <= 32 && kaSendTranslation[iSignalNo]) {
        rc = flagA(pid, kaSendTranslation[iSignalNo], true);
        return rc == NO_ERROR ? 0 : -__libc_native2errno(rc);
    }
    return -EPERM;
}

}  // namespace

namespace corvx0::signals {

int wakeWithFlagA(int pid)
{
    APIRET rc = flagA(pid, 0, false);
    return rc == NO_ERROR ? 0 : -__libc_native2errno(rc);
}

void senderInfo(siginfo_t &si, int iSignalNo)
{
    si.si_signo = iSignalNo;
    if (!si.si_pid)
        si.si_pid = int(__libc_GpFIBPIB->pib_ulpid);
    if (!si.si_timestamp)
        si.si_timestamp = os2MsCount();
    if (__LIBC_PTHREAD pThrd = __libc_threadCurrentNoAuto())
        si.si_tid = pThrd->tid;
    if (validSignal(iSignalNo) && (gafSignalProperties[iSignalNo] & SIGPROP_QUEUED))
        si.si_flags |= __LIBC_SI_QUEUED;
}

}  // namespace corvx0::signals

extern "C" int __libc_back_signalSendPidOther(int pid, int iSignalNo, const siginfo_t *pSigInfo)
{
    siginfo_t si;
    if (pSigInfo) {
        si = *pSigInfo;
    } else {
        memset(&si, 0, sizeof(si));
        si.si_code = SI_USER;
    }
    senderInfo(si, iSignalNo);
    int rc = __libc_spmSigQueue(iSignalNo, &si, pid, (si.si_flags & __LIBC_SI_QUEUED) != 0);
    if (!rc) {
        if (!iSignalNo) {
            SIG_LOG("0 (LIBC permission check ok)\n");
            return 0;
        }
        return wakeWithFlagA(pid);
    }
    if (rc != -ESRCH)
        return rc;
    return sendOs2(pid, iSignalNo);
}

extern "C" int __libc_Back_signalSendPid(int pid, int iSignalNo)
{
    if (unsigned(iSignalNo) > unsigned(kSignalMax)) {
        SIG_LOG("ret -EINVAL - Invalid signal no. %d\n", iSignalNo);
        return -EINVAL;
    }
    if (pid <= 0) {
        SIG_LOG("ret -EINVAL - Invalid pid %d\n", pid);
        return -EINVAL;
    }
    if (pid != int(__libc_GpFIBPIB->pib_ulpid))
        return __libc_back_signalSendPidOther(pid, iSignalNo, nullptr);
    if (!iSignalNo)
        return 0;
    // The own process: the signal carries its sender, as one from outside
    // would.
    siginfo_t si = {};
    si.si_signo = iSignalNo;
    si.si_code = SI_USER;
    si.si_pid = pid;
    si.si_uid = unsigned(__libc_spmGetId(__LIBC_SPMID_UID));
    int rc = __libc_Back_signalRaise(iSignalNo, &si, nullptr, 0);
    return rc > 0 ? 0 : rc;
}
