// The current directory and the current drive: the directory of a drive
// in the process's own form (below the Unix root while inside the Unix
// tree, '/' separators unless Unix features are off), and the drive letter.
#include <errno.h>
#include <os2/errors.h>
#include <os2/filesys.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fs_current.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/logging.h>
#include <string.h>

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;

ULONG driveNumber(char ch)
{
    if (ch >= 'A' && ch <= 'Z')
        return ULONG(ch - 'A' + 1);
    if (ch >= 'a' && ch <= 'z')
        return ULONG(ch - 'a' + 1);
    return 0xFF;  // refused by the kernel
}

void forwardSlashes(char *psz)
{
    for (; *psz; ++psz)
        if (*psz == '\\')
            *psz = '/';
}

}  // namespace

extern "C" {

int __libc_Back_fsDirCurrentGet(char *pszPath, size_t cchPath, char chDrive, int fFlags)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%p cchPath=%d chDrive=%c fFlags=%#x\n",
                                   pszPath, int(cchPath), chDrive ? chDrive : '0', fFlags);
    if (int rc = __libc_back_fsMutexRequest(); rc) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d - FS mutex\n", rc);
        return rc;
    }
    ULONG ulDisk = 0, ulLogical = 0;
    APIRET arc = DosQueryCurrentDisk(&ulDisk, &ulLogical);
    if (arc == NO_ERROR && chDrive)
        ulDisk = driveNumber(chDrive);
    char achDir[3 + 257 + 2];
    ULONG cb = 257;
    if (arc == NO_ERROR)
        arc = DosQueryCurrentDir(ulDisk, achDir + 3, &cb);
    if (arc != NO_ERROR) {
        __libc_back_fsMutexRelease();
        int rc = -__libc_native2errno(arc);
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d - DosQueryCurrentDir/Disk -> %d\n", rc, arc);
        return rc;
    }
    achDir[0] = char('A' + ulDisk - 1);
    achDir[1] = ':';
    achDir[2] = '\\';
    const char *pszResult = achDir;
    if (!chDrive && __libc_gfInUnixTree) {
        size_t cch = strlen(achDir);
        if (cch == __libc_gcchUnixRoot) {
            achDir[cch] = '/';
            achDir[cch + 1] = '\0';
        }
        forwardSlashes(achDir);
        if (__libc_gcchUnixRoot && !strnicmp(achDir, __libc_gszUnixRoot, __libc_gcchUnixRoot)) {
            pszResult = achDir + __libc_gcchUnixRoot;
        } else {
            __libc_LogAssert(nullptr, kGroup, __func__, __FILE__, __LINE__, "!__libc_gfInUnixTree",
                             "Current directory has been changed while in unixroot! unixroot=%s curdir=%s\n",
                             __libc_gszUnixRoot, achDir);
            __libc_gfInUnixTree = 0;
        }
    } else if (!__libc_gfNoUnix) {
        forwardSlashes(achDir);
    }
    __libc_back_fsMutexRelease();

    if (fFlags) {
        if (pszResult[0] && pszResult[1] == ':')
            pszResult += 2;
        if ((fFlags & __LIBC_DIRCUR_NO_SLASH) && (pszResult[0] == '/' || pszResult[0] == '\\') && pszResult[1])
            ++pszResult;
    }
    size_t cch = strlen(pszResult);
    if (cchPath < cch + 1) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -ERANGE - cchPath=%d needs %d\n", int(cchPath),
                        int(cch + 1));
        return -ERANGE;
    }
    memcpy(pszPath, pszResult, cch + 1);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0 - pszPath=%s\n", pszPath);
    return 0;
}

int __libc_Back_fsDriveDefaultGet(char *pchDrive)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pchDrive=%p\n", pchDrive);
    ULONG ulDisk = 0, ulLogical = 0;
    APIRET arc = DosQueryCurrentDisk(&ulDisk, &ulLogical);
    if (arc != NO_ERROR) {
        int rc = -__libc_native2errno(arc);
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d - DosQueryCurrentDisk -> %d\n", rc, arc);
        return rc;
    }
    *pchDrive = char('A' + ulDisk - 1);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0 - *pchDrive=%c\n", *pchDrive);
    return 0;
}

}  // extern "C"
