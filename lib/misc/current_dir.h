// The queries of the current directory that allocate: the back end's
// answer in the caller's buffer, or in a new block that is freed when the
// query fails.
#pragma once

#include <errno.h>
#include <stdlib.h>
#include <PellanLIBC/fs_current.h>

namespace corvx0 {

// The directory of chDrive in pszBuf (cbBuf bytes), or in a new block of
// cbAlloc bytes when pszBuf is null; null with errno on failure.
inline char *currentDirInto(char *pszBuf, size_t cbBuf, size_t cbAlloc, char chDrive, int fFlags)
{
    char *psz = pszBuf;
    if (!psz) {
        psz = static_cast<char *>(malloc(cbAlloc));
        if (!psz) {
            errno = ENOMEM;
            return nullptr;
        }
        cbBuf = cbAlloc;
    }
    if (int rc = __libc_Back_fsDirCurrentGet(psz, cbBuf, chDrive, fFlags); rc < 0) {
        if (!pszBuf)
            free(psz);
        errno = -rc;
        return nullptr;
    }
    return psz;
}

// A block shrunk to cb bytes; the block as it was when that fails.
inline char *shrinkBlock(char *psz, size_t cb)
{
    char *pszShrunk = static_cast<char *>(realloc(psz, cb));
    return pszShrunk ? pszShrunk : psz;
}

}  // namespace corvx0
