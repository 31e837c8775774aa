// _dt_split: a command-line argument as a canonical directory ("X:/dir")
// and a mask. The drive's current directory is changed to find the
// directory's canonical form and restored before the call returns.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/dirtree.h>
#include <PellanLIBC/logging.h>

#include "misc/path_component.h"

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_MISC;
constexpr size_t kPath = 260;
constexpr size_t kMaxRest = 258;    // the path after its drive prefix

char upper(char ch)
{
    return ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch;
}

// "X:" and the text into psz (kPath bytes): false when it does not fit.
bool withDrive(char *psz, char chDrive, const char *pch, size_t cch)
{
    if (2 + cch >= kPath)
        return false;
    psz[0] = chDrive;
    psz[1] = ':';
    memcpy(psz + 2, pch, cch);
    psz[2 + cch] = '\0';
    return true;
}

// The directory and mask of szPath ("X:..."), found with the drive's
// current directory changed: 0 or an errno.
int split(char chDrive, const char *pszPath, char *pszDir, char *pszMask)
{
    strcpy(pszMask, "*.*");
    if (_chdir_os2(pszPath) != 0) {
        // The last component is the mask, the part before it the directory.
        const char *pszName = corvx0::lastComponent(pszPath + 2).pszName;
        strcpy(pszMask, pszName);
        char szDir[kPath];
        size_t cchDir = size_t(pszName - pszPath);
        if (cchDir == 2)
            withDrive(szDir, chDrive, ".", 1);
        else if (cchDir == 3)
            withDrive(szDir, chDrive, pszPath + 2, 1);      // the root
        else
            withDrive(szDir, chDrive, pszPath + 2, cchDir - 3);
        if (_chdir_os2(szDir) != 0)
            return errno;
    }
    if (!strcmp(pszMask, ".."))
        return EINVAL;
    char szCanonical[kPath];
    if (_getcwd1(szCanonical, chDrive) != 0)
        return errno;
    size_t cch = strlen(szCanonical);
    if (cch > 1 && corvx0::isPathSeparator(szCanonical[cch - 1]))
        cch--;
    return withDrive(pszDir, chDrive, szCanonical, cch) ? 0 : ENAMETOOLONG;
}

}  // namespace

int _dt_split(const char *pszSrc, char *pszDir, char *pszMask)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszSrc=%s pszDir=%p pszMask=%p\n",
                                   pszSrc ? pszSrc : "<NULL>", pszDir, pszMask);
    int iSavedErrno = errno;
    int iErrno = 0;
    char chDrive = 0;
    const char *pszRest = pszSrc;
    if (!pszSrc) {
        iErrno = EINVAL;
    } else if (!*pszSrc) {
        iErrno = ENOENT;
    } else if (corvx0::hasDrivePrefix(pszSrc)) {
        chDrive = upper(pszSrc[0]);
        pszRest = pszSrc + 2;
    } else if ((chDrive = _getdrive()) == char(-1)) {
        iErrno = errno;
    }
    size_t cchRest = pszRest ? strlen(pszRest) : 0;
    if (!iErrno && cchRest > kMaxRest)
        iErrno = ENAMETOOLONG;

    // Only a drive prefix stands for that drive's current directory.
    char szPath[kPath], szSaved[kPath];
    if (!iErrno) {
        withDrive(szPath, chDrive, cchRest ? pszRest : ".", cchRest ? cchRest : 1);
        if (_getcwd1(szSaved + 2, chDrive) != 0)
            iErrno = errno;
    }
    char szDir[kPath], szMask[kPath];
    if (!iErrno) {
        iErrno = split(chDrive, szPath, szDir, szMask);
        szSaved[0] = chDrive;
        szSaved[1] = ':';
        if (_chdir_os2(szSaved) != 0)
            __libc_LogMsg(uTS, nullptr, kGroup, __func__, "the current directory %s could not be restored, errno=%d\n",
                          szSaved, errno);
    }
    if (iErrno) {
        errno = iErrno;
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -1 errno=%d\n", iErrno);
        return -1;
    }
    if (pszDir)
        strcpy(pszDir, szDir);
    if (pszMask)
        strcpy(pszMask, szMask);
    errno = iSavedErrno;
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0 - %s %s\n", szDir, szMask);
    return 0;
}
