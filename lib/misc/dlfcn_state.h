// The last-error state of the dl calls: each call records its operation
// and the back end's code, and keeps the name behind a failure in the
// text buffer, cut to fit.
#pragma once

#include <PellanLIBC/loader.h>

namespace corvx0::dlfcn {

// Starts a call: the operation, no code and an empty text.
inline void begin(dlfcn_enmOp enmOp)
{
    __libc_dlfcn_enmLastOp = enmOp;
    __libc_dlfcn_uLastError = 0;
    __libc_dlfcn_szLastError[0] = '\0';
}

// Records the back end's code; with a failure, appends pszExtra (cut to
// what the buffer holds).
inline void end(int rc, const char *pszExtra)
{
    __libc_dlfcn_uLastError = unsigned(rc);
    if (!rc || !pszExtra)
        return;
    char *psz = __libc_dlfcn_szLastError;
    char *const pszLast = psz + sizeof(__libc_dlfcn_szLastError) - 1;
    while (*psz)
        ++psz;
    while (*pszExtra && psz < pszLast)
        *psz++ = *pszExtra++;
    *psz = '\0';
}

}  // namespace corvx0::dlfcn
