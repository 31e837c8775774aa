// _path2 and _path: a program by its name, along YLXPATH and then PATH.
// A name with a directory or a drive is only tried as it stands. As on
// OS/2, the current directory is tried before the lists.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr int kFlagExecute = 0x01;
constexpr int kFlagNotItself = 0x02;
constexpr size_t kPathSize = 260;

int failWith(char *pszBuf, size_t cbBuf, int iErrno)
{
    if (pszBuf && cbBuf)
        *pszBuf = '\0';
    errno = iErrno;
    return -1;
}

}  // namespace

int _path2(const char *pszName, const char *pszSuffixes, char *pszBuf, size_t cbBuf)
{
    if (cbBuf < 2 || !pszBuf || !pszName || (pszSuffixes && !*pszSuffixes))
        return failWith(pszBuf, cbBuf, EINVAL);
    if (strpbrk(pszName, "/\\") || (pszName[0] && pszName[1] == ':')) {
        size_t cchName = strlen(pszName);
        if (cchName >= cbBuf)
            return failWith(pszBuf, cbBuf, EOVERFLOW);
        memcpy(pszBuf, pszName, cchName + 1);
        if (pszSuffixes && _searchenv2_has_suffix(pszName, cchName, pszSuffixes))
            pszSuffixes = nullptr;
        return _searchenv2_one_file(pszBuf, cbBuf, cchName, kFlagExecute, pszSuffixes);
    }
    if (_searchenv2("YLXPATH", pszName, kFlagExecute, pszSuffixes, pszBuf, cbBuf) == 0)
        return 0;
    if (errno != ENOENT)
        return -1;
    return _searchenv2("PATH", pszName, kFlagExecute | kFlagNotItself, pszSuffixes, pszBuf, cbBuf);
}

int _path(char *pszBuf, const char *pszName)
{
    if (pszName && strlen(pszName) >= kPathSize)
        return failWith(pszBuf, kPathSize, EOVERFLOW);
    return _path2(pszName, nullptr, pszBuf, kPathSize);
}
