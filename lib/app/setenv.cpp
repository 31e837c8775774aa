// setenv: sets a variable to a copy of "NAME=value". Only a string that
// setenv made itself is overwritten in place (when the new value fits);
// a string handed to putenv belongs to its caller and the strings of the
// process's environment block stay as the system gave them, so those are
// replaced by a new string.
#include <errno.h>
#include <PellanLIBC/logging.h>
#include <stdlib.h>
#include <string.h>

#include "app/environ_array.h"

using namespace corvx0;

int setenv(const char *pszName, const char *pszValue, int fOverwrite)
{
    if (!pszName || !*pszName || strchr(pszName, '=') || !pszValue) {
        __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_ENV, __func__, __FILE__, __LINE__,
                        "Invalid argument envname %p:{%s}!\n", pszName, pszName);
        errno = EINVAL;
        return -1;
    }
    _tzset_flag = 0;
    if (*pszValue == '=')
        ++pszValue;
    size_t cchName = strlen(pszName);

    char **ppsz = env::find(pszName, cchName);
    if (ppsz) {
        if (!fOverwrite) {
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_ENV, __func__,
                          "exists, requested not to overwrite it\n");
            return 0;
        }
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_ENV, __func__, "exists, overwrite\n");
        char *pszOld = *ppsz;
        if (pszOld[cchName] == '=' && env::isOwnString(pszOld) && strlen(pszOld + cchName + 1) >= strlen(pszValue)) {
            strcpy(pszOld + cchName + 1, pszValue);
            return 0;
        }
    }

    char *pszNew = env::makeEntry(pszName, cchName, pszValue);
    if (!pszNew)
        return -1;
    if (ppsz) {
        env::forgetOwnString(*ppsz);
    } else if (!(ppsz = env::appendSlot())) {
        free(pszNew);
        return -1;
    }
    *ppsz = pszNew;
    env::rememberOwnString(pszNew);
    return 0;
}
