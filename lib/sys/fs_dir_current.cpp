// The current directory and the current drive: the directory of a drive
// in the process's own form (below the Unix root while inside the Unix
// tree, '/' separators unless Unix features are off), and the drive letter;
// changing them, and the Unix root. The changes hold the FS mutex, so that
// the directory, the drive and being inside the Unix tree change together
// for realpath and getcwd.
#include <errno.h>
#include <os2/errors.h>
#include <os2/filesys.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/fs_current.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/sharedpm.h>
#include <string.h>

namespace {

// The kernel holds a current directory for each drive and one default drive; the library adds a
// flag for being inside the Unix tree. The directory setters get a native path, switch the
// kernel's directory, and leave the default drive and the flag to followDrive. The getter reads
// the kernel's state back and uses the flag to decide whether to cut the Unix root off the front.
constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;

// Drives count from 1, so 'C' and 'c' both give 3.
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

// After the current directory of the native path's drive changed: makes
// that drive current when asked or when the move crossed the border of a
// chroot's tree, and takes over the directory's in-tree state.
void followDrive(const char *pszNative, int fInUnixTree, int fDrive, unsigned uTS, const char *pszFunction)
{
    // Without fDrive and with no border crossed, the default drive and the flag stay as they are.
    // With the root at D:/unix, going from inside it to a directory on E: switches the drive even
    // when fDrive is 0, since the flag describes the default drive's directory.
    if (!fDrive && !(__libc_gcchUnixRoot && fInUnixTree != __libc_gfInUnixTree))
        return;
    if (APIRET rc = DosSetDefaultDisk(driveNumber(pszNative[0])); rc != NO_ERROR)
        __libc_LogMsg(uTS, nullptr, kGroup, pszFunction, "DosSetDefaultDisk(%ld) -> %d. drive is %c\n",
                      long(driveNumber(pszNative[0])), int(rc), pszNative[0]);
    __libc_gfInUnixTree = fInUnixTree;
}

// Whether a native path lies under the Unix root of a chroot.
int underUnixRoot(const char *pszNative)
{
    unsigned cch = __libc_gcchUnixRoot;
    if (!cch)
        return 0;
    // A root that ends in a slash is compared without it, so that the character after the match is
    // the separator in either case.
    if (__libc_gszUnixRoot[cch - 1] == '/')
        cch--;
    // The match ignores case and must end at a whole path component. With the root D:/unix,
    // D:/unix/etc matches because a slash follows the seventh character, while D:/unixx does not.
    return strnicmp(pszNative, __libc_gszUnixRoot, cch) == 0 && (pszNative[cch] == '/' || pszNative[cch] == '\0');
}

// Logs the result and hands it back, so that an exit can be a single return statement.
int leave(unsigned uTS, const char *pszFunction, int rc)
{
    __libc_LogLeave(uTS, nullptr, kGroup, pszFunction, "ret %d\n", rc);
    return rc;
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
    // Zero for chDrive means the default drive; a letter replaces the number just queried.
    if (arc == NO_ERROR && chDrive)
        ulDisk = driveNumber(chDrive);
    // Room for the drive prefix, the 257 bytes offered to the kernel, and two more for the slash
    // and NUL that may be appended below.
    char achDir[3 + 257 + 2];
    ULONG cb = 257;
    // The kernel returns the directory without drive letter or leading backslash, so it is placed
    // behind the three-character prefix filled in below.
    if (arc == NO_ERROR)
        arc = DosQueryCurrentDir(ulDisk, achDir + 3, &cb);
    // arc holds the error of whichever of the two queries failed.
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
    // The root is cut off only for the default drive; asking by letter returns the full form with
    // the drive, even inside the tree.
    if (!chDrive && __libc_gfInUnixTree) {
        size_t cch = strlen(achDir);
        if (cch == __libc_gcchUnixRoot) {
            achDir[cch] = '/';
            achDir[cch + 1] = '\0';
        }
        // The separators must be turned before the comparison, which would not match a backslash
        // with a slash.
        forwardSlashes(achDir);
        if (__libc_gcchUnixRoot && !strnicmp(achDir, __libc_gszUnixRoot, __libc_gcchUnixRoot)) {
            pszResult = achDir + __libc_gcchUnixRoot;
        } else {
            // A program changed the directory behind the library's back.
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, __func__,
                          "Current directory has been changed while in unixroot! unixroot=%s curdir=%s\n",
                          __libc_gszUnixRoot, achDir);
            // The flag is cleared so that later calls give the drive form too; this call returns
            // the full path in achDir.
            __libc_gfInUnixTree = 0;
        }
    } else if (!__libc_gfNoUnix) {
        forwardSlashes(achDir);
    }
    // The rest works on the local copy, so the mutex is no longer needed.
    __libc_back_fsMutexRelease();

    // Any flag removes the drive prefix, and __LIBC_DIRCUR_NO_SLASH the leading slash as well:
    // D:/usr/lib becomes /usr/lib or usr/lib. A lone "/" is kept, so the root does not turn into
    // an empty string.
    if (fFlags) {
        if (pszResult[0] && pszResult[1] == ':')
            pszResult += 2;
        if ((fFlags & __LIBC_DIRCUR_NO_SLASH) && (pszResult[0] == '/' || pszResult[0] == '\\') && pszResult[1])
            ++pszResult;
    }
    size_t cch = strlen(pszResult);
    // The NUL counts as well: "/usr" needs a buffer of 5. On -ERANGE nothing is written to
    // pszPath.
    if (cchPath < cch + 1) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -ERANGE - cchPath=%d needs %d\n", int(cchPath),
                        int(cch + 1));
        return -ERANGE;
    }
    memcpy(pszPath, pszResult, cch + 1);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0 - pszPath=%s\n", pszPath);
    return 0;
}

// Takes no mutex, as it makes a single kernel query and does not look at the in-tree flag. On
// failure *pchDrive is left alone.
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


int __libc_Back_fsDirCurrentSet(const char *pszPath, int fDrive)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%s fDrive=%d\n", pszPath ? pszPath : "<NULL>",
                                   fDrive);
    // Held from resolving the path until the flag is set, so that another setter cannot change the
    // directory or the root in between.
    if (int rc = __libc_back_fsMutexRequest(); rc != 0)
        return leave(uTS, __func__, rc);
    char szNative[260];
    int fInUnixTree = 0;
    int rc = __libc_back_fsResolve(pszPath, FSRES_FOLLOW_LAST | FSRES_DIR_OK, szNative, &fInUnixTree);
    if (rc == 0) {
        // This sets the directory of the drive named in the path but does not make that drive the
        // default; followDrive does that when needed.
        if (APIRET rcOS2 = DosSetCurrentDir(szNative); rcOS2 != NO_ERROR)
            rc = -__libc_native2errno(rcOS2);
        else
            followDrive(szNative, fInUnixTree, fDrive, uTS, __func__);
    }
    __libc_back_fsMutexRelease();
    return leave(uTS, __func__, rc);
}

int __libc_Back_fsDirCurrentSetFH(int fh, int fDrive)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "fh=%d fDrive=%d\n", fh, fDrive);
    __LIBC_PFH pFH;
    if (int rc = __libc_FHUse(fh, &pFH); rc != 0)
        return leave(uTS, __func__, rc);
    int rc = 0;
    // The handle must be a directory whose native path was kept, since the kernel call takes a
    // path and not a handle.
    if ((pFH->fFlags & __LIBC_FH_TYPEMASK) != F_DIR || !pFH->pszNativePath) {
        rc = -ENOTDIR;
    } else if ((rc = __libc_back_fsMutexRequest()) == 0) {
        // No path is resolved here that would report the in-tree state, so underUnixRoot works it
        // out from the stored path.
        if (APIRET rcOS2 = DosSetCurrentDir(pFH->pszNativePath); rcOS2 != NO_ERROR)
            rc = -__libc_native2errno(rcOS2);
        else
            followDrive(pFH->pszNativePath, underUnixRoot(pFH->pszNativePath), fDrive, uTS, __func__);
        __libc_back_fsMutexRelease();
    }
    // Reached on success and failure alike once __libc_FHUse has succeeded, which keeps use and
    // unuse paired.
    __libc_FHUnuse(pFH);
    return leave(uTS, __func__, rc);
}

int __libc_Back_fsDirChangeRoot(const char *pszNewRoot)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszNewRoot=%s\n", pszNewRoot ? pszNewRoot : "<NULL>");
    // Only effective user id 0 may change the root; others are turned away before the mutex is
    // taken.
    if (__libc_spmGetId(__LIBC_SPMID_EUID) != 0)
        return leave(uTS, __func__, -EPERM);
    if (int rc = __libc_back_fsMutexRequest(); rc != 0)
        return leave(uTS, __func__, rc);
    char szNative[260];
    int rc = __libc_back_fsResolve(pszNewRoot, FSRES_FOLLOW_LAST | FSRES_DIR_OK, szNative, nullptr);
    if (rc == 0) {
        // The new root is resolved before this update, so it is read in terms of the root in force
        // until now. The kernel's current directory is not moved; clearing the flag makes it count
        // as outside the tree until a later change of directory.
        __libc_back_fsUpdateUnixRoot(szNative);
        __libc_gfNoUnix = 0;
        __libc_gfInUnixTree = 0;
    }
    __libc_back_fsMutexRelease();
    return leave(uTS, __func__, rc);
}

int __libc_Back_fsDriveDefaultSet(char chDrive)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "chDrive=%c\n", chDrive ? chDrive : '0');
    if (int rc = __libc_back_fsMutexRequest(); rc != 0)
        return leave(uTS, __func__, rc);
    int rc = 0;
    // A character that is no letter becomes 0xFF, and the kernel's refusal is returned as an
    // errno. After a successful switch the position counts as outside the tree, so the getter
    // shows it with its drive letter.
    if (APIRET rcOS2 = DosSetDefaultDisk(driveNumber(chDrive)); rcOS2 != NO_ERROR)
        rc = -__libc_native2errno(rcOS2);
    else
        __libc_gfInUnixTree = 0;
    __libc_back_fsMutexRelease();
    return leave(uTS, __func__, rc);
}

}  // extern "C"
