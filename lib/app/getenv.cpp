// getenv: the value of the first entry "NAME=value" of the environment.
#include <PellanLIBC/logging.h>
#include <stdlib.h>
#include <string.h>

#include "app/environ_array.h"

char *getenv(const char *pszName)
{
    if (!pszName) {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_ENV, __func__, "invalid parameter name (NULL)!\n");
        return nullptr;
    }
    if (!environ) {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_ENV, __func__, "environment is not configured!!!\n");
        return nullptr;
    }
    // Such a name matches nothing a setter could have made, but the
    // search still runs: an entry may hold anything.
    if (strchr(pszName, '='))
        __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_ENV, __func__, __FILE__, __LINE__,
                        "name contains '=' ('%s')\n", pszName);
    else if (!*pszName)
        __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_ENV, __func__, __FILE__, __LINE__,
                        "name is empty\n");
    size_t cch = strlen(pszName);
    for (char **ppsz = environ; *ppsz; ++ppsz)
        if (!strncmp(*ppsz, pszName, cch) && (*ppsz)[cch] == '=')
            return *ppsz + cch + 1;
    return nullptr;
}
