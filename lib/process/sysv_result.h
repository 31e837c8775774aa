// The SysV IPC front ends' ending: a back end's negated errno becomes errno
// and -1, and the call's leave line is written in the process group.
#pragma once

#include <PellanLIBC/logging.h>

#include "misc/front_end_result.h"

namespace corvx0 {

constexpr unsigned kSysvLogGroup = __LIBC_LOG_GRP_PROCESS;

inline int sysvResult(unsigned uTS, const char *pszFunction, int rc)
{
    return frontEndResult(uTS, kSysvLogGroup, pszFunction, rc);
}

}  // namespace corvx0
