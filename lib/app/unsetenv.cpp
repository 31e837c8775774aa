// unsetenv: removes every entry of a variable, duplicates included.
#include <errno.h>
#include <PellanLIBC/logging.h>
#include <stdlib.h>
#include <string.h>

#include "app/environ_array.h"

using namespace corvx0;

// Walks environ once and closes the gap at each match, so a name that is not set also ends in
// success.
int unsetenv(const char *pszName)
{
    if (!pszName || !*pszName || strchr(pszName, '=')) {
        errno = EINVAL;
        __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_ENV, __func__, __FILE__, __LINE__,
                        "name(%p='%s') is invalid\n", pszName, pszName);
        return -1;
    }
    size_t cchName = strlen(pszName);
    char **ppsz = environ;
    while (ppsz && *ppsz) {
        if (!env::names(*ppsz, pszName, cchName)) {
            ++ppsz;
            continue;
        }
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_ENV, __func__, "deleted '%s'\n", *ppsz);
        env::forgetOwnString(*ppsz);
        // The terminating null moves down too. ppsz stays put, since the next entry now sits in
        // this slot: with A=1, A=2, B=3 the second A is tested there next.
        for (char **ppszMove = ppsz; (ppszMove[0] = ppszMove[1]) != nullptr; ++ppszMove) {
        }
        _tzset_flag = 0;
    }
    return 0;
}
