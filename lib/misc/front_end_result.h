// The ending of a front end over a back end: a negated errno becomes errno
// and -1, anything else is the result; the leave line goes to the call's
// log group.
#pragma once

#include <errno.h>

#include <PellanLIBC/logging.h>

namespace corvx0 {

inline int frontEndResult(unsigned uTS, unsigned fGroup, const char *pszFunction, int rc)
{
    if (rc < 0) {
        errno = -rc;
        __libc_LogLeave(uTS, nullptr, fGroup, pszFunction, "ret -1 errno=%d\n", -rc);
        return -1;
    }
    __libc_LogLeave(uTS, nullptr, fGroup, pszFunction, "ret %d\n", rc);
    return rc;
}

}  // namespace corvx0
