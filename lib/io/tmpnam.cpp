// tmpnam and tempnam: names of files that do not exist yet, numbered from
// the process's counter.
#include <errno.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <PellanLIBC/thread.h>
#include <PellanLIBC/tmpidx.h>

namespace {

// Builds names for files that do not exist yet, leaving their creation to the caller. tmpnam fills
// a buffer with a name in the current directory, while tempnam picks a directory, lets
// __libc_tmpidxFind complete the name and returns an absolute copy from the heap.
constexpr size_t kcchPath = 260;
const char kszDefaultPrefix[] = "QRN";

// The directory when it exists, made absolute into pszBuf; else null.
const char *usableDirectory(const char *pszDir, char *pszBuf)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link to a directory is turned down.
    if (!pszDir || _fullpath(pszBuf, pszDir, kcchPath) != 0 || lstat(pszBuf, &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    return pszBuf;
}

}  // namespace

extern "C" {

char *tmpnam(char *string)
{
    if (!string) {
        __LIBC_PTHREAD pThrd = __libc_threadCurrent();
        if (!pThrd)
            return nullptr;
        // One buffer per thread: the next call with null overwrites this name.
        string = pThrd->szTmpNamBuf;
    }
    return _tmpidxnam(string) < 0 ? nullptr : string;
}

char *tempnam(const char *dir, const char *prefix)
{
    int iSavedErrno = errno;
    char achTmp[kcchPath], achDir[kcchPath];
    // TMP wins over the dir argument, and "." serves when neither is usable.
    const char *pszDir = usableDirectory(getenv("TMP"), achTmp);
    if (!pszDir)
        pszDir = usableDirectory(dir, achDir);
    if (!pszDir)
        pszDir = ".";
    size_t cchDir = strlen(pszDir);
    char *pszName = static_cast<char *>(malloc(cchDir + kcchPath + 1));
    if (!pszName) {
        errno = ENOMEM;
        return nullptr;
    }
    memcpy(pszName, pszDir, cchDir);
    // Adds a separator only where none ends the path, so "C:/" stays as it is.
    if (!cchDir || !_trslash(pszName, cchDir, 0))
        pszName[cchDir++] = '/';
    if (!prefix)
        prefix = kszDefaultPrefix;
    size_t cchPrefix = 0;
    // At most five characters, which leaves three digits to vary: "report" with 10000042 gives
    // "repor042.tmp".
    while (cchPrefix < 5 && prefix[cchPrefix])
        cchPrefix++;
    char *pchFile = pszName + cchDir;

    if (__libc_tmpidxFind(pchFile, pszName, prefix, cchPrefix) < 0) {
        // free may change errno, so the reason for the failure is carried across it.
        int iErrno = errno;
        free(pszName);
        errno = iErrno;
        return nullptr;
    }
    errno = iSavedErrno;
    char achFull[kcchPath];
    int rc = _fullpath(achFull, pszName, sizeof(achFull));
    free(pszName);
    if (rc != 0) {
        errno = ENOENT;
        return nullptr;
    }
    // The caller owns this copy and releases it with free.
    char *psz = strdup(achFull);
    if (!psz)
        errno = ENOMEM;
    return psz;
}

}  // extern "C"
