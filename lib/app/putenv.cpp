// putenv: the caller's "NAME=value" string itself becomes the entry of
// its variable; a string without '=' removes the variable.
#include <errno.h>
#include <PellanLIBC/logging.h>
#include <stdlib.h>
#include <string.h>

#include "app/environ_array.h"

using namespace corvx0;

// Finds the slot by the characters before '=' and stores the caller's pointer in it, or in a slot
// from env::appendSlot when the name is new, so the string must outlive its entry.
int putenv(char *pszString)
{
    if (!pszString) {
        __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_ENV, __func__, __FILE__, __LINE__,
                        "Invalid argument string (NULL).\n");
        errno = EINVAL;
        return -1;
    }
    const char *pszEqual = strchr(pszString, '=');
    if (!pszEqual)
        return unsetenv(pszString);

    if (char **ppsz = env::find(pszString, size_t(pszEqual - pszString))) {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_ENV, __func__, "replacing '%s' with '%s'\n", *ppsz,
                      pszString);
        // Has to run while *ppsz still holds the old string; after the assignment that pointer is
        // lost.
        env::forgetOwnString(*ppsz);
        *ppsz = pszString;
        _tzset_flag = 0;
        return 0;
    }
    char **ppszSlot = env::appendSlot();
    if (!ppszSlot)
        return -1;
    *ppszSlot = pszString;
    _tzset_flag = 0;
    return 0;
}
