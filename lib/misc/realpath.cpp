// realpath, canonicalize_file_name and _realrealpath: a path resolved
// through the file system, every component existing and links followed.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <PellanLIBC/fsresolve.h>

#include "misc/current_dir.h"

namespace {

constexpr size_t kPathBuffer = 260;

// The path resolved into pszBuf, or into a new block of the larger of 260
// bytes and cbMin, shrunk to the larger of the string and cbMin.
char *resolve(const char *pszPath, char *pszBuf, size_t cbBuf, size_t cbMin, unsigned fFlags)
{
    if (!pszPath) {
        errno = EINVAL;
        return nullptr;
    }
    char *psz = pszBuf;
    if (!psz) {
        cbBuf = cbMin > kPathBuffer ? cbMin : kPathBuffer;
        psz = static_cast<char *>(malloc(cbBuf));
        if (!psz) {
            errno = ENOMEM;
            return nullptr;
        }
    }
    if (int rc = __libc_Back_fsPathResolve(pszPath, psz, unsigned(cbBuf), fFlags); rc < 0) {
        if (!pszBuf)
            free(psz);
        errno = -rc;
        return nullptr;
    }
    if (!pszBuf) {
        size_t cb = strlen(psz) + 1;
        psz = corvx0::shrinkBlock(psz, cb > cbMin ? cb : cbMin);
    }
    return psz;
}

}  // namespace

char *realpath(const char *pszPath, char *pszResolved)
{
    return resolve(pszPath, pszResolved, kPathBuffer, 0, 0);
}

char *canonicalize_file_name(const char *pszPath)
{
    return resolve(pszPath, nullptr, kPathBuffer, 0, 0);
}

char *_realrealpath(const char *pszPath, char *pszResolved, size_t cbResolved)
{
    return resolve(pszPath, pszResolved, cbResolved, cbResolved, FSPATH_KEEP_NATIVE);
}
