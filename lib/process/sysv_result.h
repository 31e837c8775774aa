// The SysV IPC front ends' ending: a back end's negated errno becomes errno
// and -1, and the call's leave line is written in the process group.
#pragma once

#include <errno.h>

#include <PellanLIBC/logging.h>

namespace corvx0 {

constexpr unsigned kSysvLogGroup = __LIBC_LOG_GRP_PROCESS;

inline int sysvResult(unsigned uTS, const char *pszFunction, int rc)
{
    if (rc < 0) {
        errno = -rc;
        __libc_LogLeave(uTS, nullptr, kSysvLogGroup, pszFunction, "ret -1 errno=%d\n", -rc);
        return -1;
    }
    __libc_LogLeave(uTS, nullptr, kSysvLogGroup, pszFunction, "ret %d\n", rc);
    return rc;
}

}  // namespace corvx0
