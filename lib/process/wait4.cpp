// wait4 and the wait status word it makes of a child's SIGCHLD code and
// status; wait, wait3 and waitpid are wait4 with fewer arguments.
#include <errno.h>
#include <sys/wait.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/process_wait.h>

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_PROCESS;
constexpr unsigned kOptionsKnown = 0x1F;

// Exit code 3 becomes 0x0300 and a stop by signal 17 becomes 0x117F, while a kill keeps the bare
// signal number in the low bits.
int statusWord(const siginfo_t &si, int fOptions)
{
    switch (si.si_code) {
    case CLD_EXITED:
        return (si.si_status & 0xFF) << 8;
    case CLD_KILLED:
    case CLD_CONTINUED:
        return si.si_status;
    case CLD_DUMPED:
        return si.si_status | WCOREFLAG;
    case CLD_TRAPPED:
    case CLD_STOPPED:
        return (si.si_status << 8) | 0x7F;
    // A zero code is legitimate only under WNOHANG, where the status word is 0; without that
    // option it falls into the assertion below.
    case 0:
        if (fOptions & WNOHANG)
            return 0;
        [[fallthrough]];
    default:
        __LIBC_ASSERTM(kGroup, 0, "Invalid si_code=%#x si_status=%#x fOptions=%#x\n", si.si_code, si.si_status,
                       fOptions);
        return si.si_status << 8;
    }
}

}  // namespace

pid_t wait4(pid_t pid, int *piStatus, int fOptions, struct rusage *pUsage)
{
    // Any bit above the low five fails here, before the back end is asked.
    if (unsigned(fOptions) & ~kOptionsKnown) {
        errno = EINVAL;
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, __func__, "ret -1 - Unknown options %#x. (fOptions=%#x)\n",
                      unsigned(fOptions) & ~kOptionsKnown, fOptions);
        return -1;
    }
    idtype_t enmIdType = P_PID;
    long long Id = pid;
    if (pid == 0) {
        enmIdType = P_PGID;
    } else if (pid == -1) {
        enmIdType = P_ALL;
        Id = 0;
    } else if (pid < -1) {
        enmIdType = P_PGID;
        // Widening before the negation keeps the lowest pid_t from overflowing; pid -5 selects
        // process group 5.
        Id = -(long long)pid;
    }
    siginfo_t si;
    // WEXITED is always added, so ended children are reported even when fOptions is 0.
    int rc = __libc_Back_processWait(enmIdType, Id, &si, unsigned(fOptions) | WEXITED, pUsage);
    if (rc < 0) {
        // A back-end EINVAL reaches the caller as ECHILD; every other code is just negated into
        // errno.
        errno = rc == -EINVAL ? ECHILD : -rc;
        return -1;
    }
    if (piStatus)
        *piStatus = statusWord(si, fOptions);
    return si.si_pid;
}

pid_t wait(int *piStatus)
{
    return wait4(-1, piStatus, 0, nullptr);
}

pid_t wait3(int *piStatus, int fOptions, struct rusage *pUsage)
{
    return wait4(-1, piStatus, fOptions, pUsage);
}

pid_t waitpid(pid_t pid, int *piStatus, int fOptions)
{
    return wait4(pid, piStatus, fOptions, nullptr);
}
