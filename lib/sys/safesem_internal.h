// What the signal-safe mutexes and events share.
#pragma once

#include <os2/errors.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/logging.h>

namespace corvx0::safesem {

// Logs the end of a call that made one OS/2 call and returns 0 or the
// negated errno of its code.
inline int leave(unsigned uTS, const char *pszFunction, unsigned long rc)
{
    if (rc == NO_ERROR) {
        __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_FUTURE, pszFunction, "ret 0\n");
        return 0;
    }
    int iErr = __libc_native2errno(rc);
    __libc_LogErrorLeave(uTS, nullptr, __LIBC_LOG_GRP_FUTURE, pszFunction, __FILE__, __LINE__,
                         "ret -%d (rc=%lu)\n", iErr, rc);
    return -iErr;
}

}  // namespace corvx0::safesem
