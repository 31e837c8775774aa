// getenv over the environment array.
//
// Minimal form until the environment functions exist: an exact,
// case-sensitive match of the name in environ.
#include <stdlib.h>
#include <string.h>

extern "C" char **_std_environ;

char *getenv(const char *pszName)
{
    if (!pszName || !*pszName || strchr(pszName, '='))
        return nullptr;
    size_t cch = strlen(pszName);
    for (char **ppsz = _std_environ; ppsz && *ppsz; ++ppsz)
        if (!strncmp(*ppsz, pszName, cch) && (*ppsz)[cch] == '=')
            return *ppsz + cch + 1;
    return nullptr;
}
