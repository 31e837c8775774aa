// The process group and session of the calling process. Another
// process's are not told (EACCES); neither can be changed.
#include <errno.h>
#include <unistd.h>
#include <PellanLIBC/back_process.h>
#include <PellanLIBC/logging.h>

#include "misc/front_end_result.h"

namespace {

// Queries go to the process back end and changes are turned down without reaching it. Except in
// getpgrp, the outcome, a negative errno on refusal, passes through frontEndResult together with
// the timestamp from the log entry.
constexpr unsigned kGroup = __LIBC_LOG_GRP_MISC;

int refuse(const char *pszFunction, int iErrno)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, pszFunction, "\n");
    return corvx0::frontEndResult(uTS, kGroup, pszFunction, -iErrno);
}

}  // namespace

pid_t getpgrp(void)
{
    // Pid 0 stands for the caller; the value is returned directly, without logging or
    // frontEndResult.
    return __libc_Back_processGetPGrp(0);
}

pid_t getpgid(pid_t pid)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pid=%d\n", int(pid));
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_processGetPGrp(pid));
}

pid_t getsid(pid_t pid)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pid=%d\n", int(pid));
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_processGetSid(pid));
}

int setpgid(pid_t pid, pid_t pgid)
{
    // Both arguments are ignored, so even a request that would change nothing is refused.
    return refuse(__func__, ENOSYS);
}

pid_t setsid(void)
{
    return refuse(__func__, EPERM);
}
