// asprintf and vasprintf: the text in a heap block of its own. The first
// attempt formats into 4096 bytes; a text that does not fit grows the
// block to its length and formats again (five growths at most); a block
// with more than 128 bytes to spare is shrunk to the text.
#include <limits.h>
#include <stdlib.h>

#include <PellanLIBC/logging.h>

#include "io/format_engines.h"

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_STREAM;
constexpr int kcbFirst = 4096;
constexpr int kcMaxGrowths = 5;

}  // namespace

int vasprintf(char **ppsz, const char *pszFormat, va_list args)
{
    const unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "ppsz=%p pszFormat=%p:{%s} args=%p\n", ppsz,
                                         pszFormat, pszFormat, args);
    *ppsz = nullptr;
    int cb = kcbFirst;
    char *psz = static_cast<char *>(malloc(cb));
    if (!psz) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d ppsz=%p\n", -1, ppsz);
        return -1;
    }
    for (int iRetry = 0;; ++iRetry) {
        va_list argsCopy;
        va_copy(argsCopy, args);
        const int rc = vsnprintf(psz, cb, pszFormat, argsCopy);
        va_end(argsCopy);
        if (rc < 0)
            break;
        if (rc < cb) {
            if (cb - rc > 128) {
                char *pszShrunk = static_cast<char *>(realloc(psz, rc + 1));
                if (pszShrunk)
                    psz = pszShrunk;
            }
            *ppsz = psz;
            __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d *ppsz=%p:{%s}\n", rc, psz, psz);
            return rc;
        }
        if (iRetry == kcMaxGrowths)
            break;
        const unsigned cbNew = (static_cast<unsigned>(rc) + static_cast<unsigned>(iRetry) * cb + 18) & ~15u;
        if (cbNew > INT_MAX)
            break;
        char *pszGrown = static_cast<char *>(realloc(psz, cbNew));
        if (!pszGrown)
            break;
        psz = pszGrown;
        cb = static_cast<int>(cbNew);
    }
    __libc_LogError(uTS, nullptr, kGroup, __func__, __FILE__, __LINE__, "formatting %s into %d bytes failed\n",
                    pszFormat, cb);
    free(psz);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d ppsz=%p\n", -1, ppsz);
    return -1;
}

int asprintf(char **ppsz, const char *pszFormat, ...)
{
    const unsigned uTS =
        __libc_LogEnter(nullptr, kGroup, __func__, "ppsz=%p pszFormat=%p:{%s}\n", ppsz, pszFormat, pszFormat);
    va_list args;
    va_start(args, pszFormat);
    const int rc = vasprintf(ppsz, pszFormat, args);
    va_end(args);
    if (rc < 0)
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d ppsz=%p\n", rc, ppsz);
    else
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d *ppsz=%p:{%s}\n", rc, *ppsz, *ppsz);
    return rc;
}
