// The environment array shared by getenv, putenv, setenv and unsetenv.
#include <errno.h>
#include <PellanLIBC/logging.h>
#include <stdlib.h>
#include <string.h>

#include "app/environ_array.h"

namespace corvx0::env {

namespace {

// The array appendSlot last allocated; only this one may be given to
// realloc.
char **gpapszGrown;

// The strings of setenv still in the environment, in no order.
char **gpapszOwn;
size_t gcOwn;
size_t gcOwnAlloc;

}  // namespace

bool names(const char *pszEntry, const char *pszName, size_t cchName)
{
    return !strncmp(pszEntry, pszName, cchName) && (pszEntry[cchName] == '=' || pszEntry[cchName] == '\0');
}

char **find(const char *pszName, size_t cchName)
{
    for (char **ppsz = environ; ppsz && *ppsz; ++ppsz)
        if (names(*ppsz, pszName, cchName))
            return ppsz;
    return nullptr;
}

size_t count()
{
    size_t c = 0;
    if (environ)
        while (environ[c])
            ++c;
    return c;
}

char **appendSlot()
{
    // A program may clear environ itself: that is no fault of the library,
    // so it is reported as an error, not as an assertion.
    if (!environ)
        __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_ENV, __func__, __FILE__, __LINE__,
                        "environment not initiated!\n");
    size_t c = count();
    char **papszNew;
    if (environ && environ == gpapszGrown) {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_ENV, __func__,
                      "env_size=%d; new, resize environ array\n", c + 2);
        papszNew = static_cast<char **>(realloc(environ, (c + 2) * sizeof(char *)));
        if (!papszNew)
            return nullptr;
    } else {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_ENV, __func__, "env_size=%d; new, first new\n",
                      c + 2);
        papszNew = static_cast<char **>(malloc((c + 2) * sizeof(char *)));
        if (!papszNew)
            return nullptr;
        if (c)
            memcpy(papszNew, environ, c * sizeof(char *));
    }
    papszNew[c] = nullptr;
    papszNew[c + 1] = nullptr;
    environ = gpapszGrown = papszNew;
    return &papszNew[c];
}

char *makeEntry(const char *pszName, size_t cchName, const char *pszValue)
{
    size_t cchValue = strlen(pszValue);
    char *psz = static_cast<char *>(malloc(cchName + cchValue + 2));
    if (!psz)
        return nullptr;
    memcpy(psz, pszName, cchName);
    psz[cchName] = '=';
    memcpy(psz + cchName + 1, pszValue, cchValue + 1);
    return psz;
}

bool isOwnString(const char *psz)
{
    for (size_t i = 0; i < gcOwn; ++i)
        if (gpapszOwn[i] == psz)
            return true;
    return false;
}

void rememberOwnString(char *psz)
{
    if (gcOwn == gcOwnAlloc) {
        size_t cNew = gcOwnAlloc ? gcOwnAlloc * 2 : 16;
        char **papsz = static_cast<char **>(realloc(gpapszOwn, cNew * sizeof(char *)));
        if (!papsz)
            return;  // never written in place then, which is always safe
        gpapszOwn = papsz;
        gcOwnAlloc = cNew;
    }
    gpapszOwn[gcOwn++] = psz;
}

void forgetOwnString(const char *psz)
{
    for (size_t i = 0; i < gcOwn; ++i)
        if (gpapszOwn[i] == psz) {
            gpapszOwn[i] = gpapszOwn[--gcOwn];
            return;
        }
}

}  // namespace corvx0::env
