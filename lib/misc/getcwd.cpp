// getcwd and _getcwd2, and _getcwdux with '/' separators: the current
// directory of the default drive. A null buffer gets a new block of the
// size (260 bytes for size 0, then shrunk to the string).
#include <string.h>
#include <unistd.h>
#include <PellanLIBC/logging.h>

#include "misc/current_dir.h"

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_MISC;
constexpr size_t kDefaultSize = 260;

char *query(const char *pszFunction, char *pszBuf, size_t cbBuf, int fFlags, bool fSlashes)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, pszFunction, "pszBuf=%p cbBuf=%d\n", pszBuf, int(cbBuf));
    char *psz = corvx0::currentDirInto(pszBuf, cbBuf, cbBuf ? cbBuf : kDefaultSize, 0, pszBuf ? 0 : fFlags);
    if (!psz) {
        __libc_LogLeave(uTS, nullptr, kGroup, pszFunction, "ret NULL errno=%d\n", errno);
        return nullptr;
    }
    if (fSlashes)
        for (char *pch = psz; (pch = strchr(pch, '\\')) != nullptr;)
            *pch++ = '/';
    if (!pszBuf && !cbBuf)
        psz = corvx0::shrinkBlock(psz, strlen(psz) + 1);
    __libc_LogLeave(uTS, nullptr, kGroup, pszFunction, "ret %s\n", psz);
    return psz;
}

}  // namespace

char *getcwd(char *pszBuf, size_t cbBuf)
{
    return query(__func__, pszBuf, cbBuf, 0, false);
}

char *_getcwd2(char *pszBuf, int cbBuf)
{
    return query(__func__, pszBuf, size_t(cbBuf), 0, false);
}

char *_getcwdux(char *pszBuf, int cbBuf)
{
    return query(__func__, pszBuf, size_t(cbBuf), __LIBC_DIRCUR_NO_DRIVE, true);
}
