// Renaming: DosMove with the POSIX replacement of an existing target. A
// file in the way is first moved aside under a unique name in its folder
// and deleted only once the source is in its place; if the move fails, it
// comes back with its attributes, so a failed rename loses nothing.
#include <errno.h>
#include <os2.h>
#include <string.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fs_names.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/logging.h>

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;
constexpr int kAttempts = 10;

int mapMove(APIRET rc)
{
    return rc == ERROR_CIRCULARITY_REQUESTED || rc == ERROR_DIRECTORY_IN_CDS ? -EINVAL : -__libc_native2errno(rc);
}

APIRET setAttributes(const char *pszNativePath, ULONG fAttr)
{
    FILESTATUS3 fs;
    memset(&fs, 0, sizeof(fs));     // zero times are left as they are
    fs.attrFile = fAttr & ~ULONG(FILE_DIRECTORY);
    return DosSetPathInfo(pszNativePath, FIL_STANDARD, &fs, sizeof(fs), 0);
}

// A name beside pszNativePath that nothing has: ".rename-" and eight hex
// digits of the time-stamp counter. False when the folder's path leaves no
// room for it.
bool asideName(const char *pszNativePath, char *pszAside, unsigned cchAside, unsigned uSalt)
{
    size_t cchDir = 0;
    for (size_t i = 0; pszNativePath[i]; i++)
        if (pszNativePath[i] == '/' || pszNativePath[i] == '\\')
            cchDir = i + 1;
    if (cchDir + 8 + 8 + 1 > cchAside)
        return false;
    memcpy(pszAside, pszNativePath, cchDir);
    memcpy(pszAside + cchDir, ".rename-", 8);
    unsigned uLow, uHigh;
    __asm__ __volatile__("rdtsc" : "=a"(uLow), "=d"(uHigh));
    uLow ^= uSalt * 0x9E3779B9u;
    for (int i = 0; i < 8; i++)
        pszAside[cchDir + 8 + i] = "0123456789abcdef"[(uLow >> (28 - 4 * i)) & 0xF];
    pszAside[cchDir + 16] = '\0';
    return true;
}

// Replaces the file at pszNew (attributes fAttrNew) with pszOld: moves it
// aside, moves the source in, deletes the aside. The OS/2 result of the
// source's move, or of the first step that failed.
APIRET replaceFile(const char *pszOld, const char *pszNew, ULONG fAttrNew, unsigned uTS)
{
    char szAside[260];
    APIRET rc = ERROR_ACCESS_DENIED;
    for (unsigned uTry = 0; uTry < 4 && rc == ERROR_ACCESS_DENIED; uTry++) {
        if (!asideName(pszNew, szAside, sizeof(szAside), uTry))
            return ERROR_FILENAME_EXCED_RANGE;
        rc = DosMove(pszNew, szAside);
    }
    __libc_LogMsg(uTS, nullptr, kGroup, "__libc_Back_fsRename", "DosMove('%s', '%s') -> %d\n", pszNew, szAside, int(rc));
    if (rc != NO_ERROR)
        return rc;
    rc = DosMove(pszOld, pszNew);
    if (rc != NO_ERROR) {
        APIRET rcBack = DosMove(szAside, pszNew);
        __libc_LogMsg(uTS, nullptr, kGroup, "__libc_Back_fsRename", "DosMove('%s') -> %d; moved back -> %d\n", pszOld,
                      int(rc), int(rcBack));
        return rc;
    }
    if (fAttrNew & FILE_READONLY) {
        APIRET rcAttr = setAttributes(szAside, fAttrNew & ~ULONG(FILE_READONLY));
        __libc_LogMsg(uTS, nullptr, kGroup, "__libc_Back_fsRename", "DosSetPathInfo('%s',read-write) -> %d\n", szAside,
                      int(rcAttr));
    }
    APIRET rcDelete = __libc_back_fsNativeDelete(szAside);
    __libc_LogMsg(uTS, nullptr, kGroup, "__libc_Back_fsRename", "DosDelete('%s') -> %d\n", szAside, int(rcDelete));
    return NO_ERROR;
}

int rename(const char *pszOld, const char *pszNew, unsigned uTS)
{
    APIRET rc = NO_ERROR;
    for (int iAttempt = 0; iAttempt < kAttempts; iAttempt++) {
        rc = DosMove(pszOld, pszNew);
        if (rc == NO_ERROR)
            return 0;
        if (rc != ERROR_SHARING_VIOLATION && rc != ERROR_ACCESS_DENIED)
            return mapMove(rc);
        if (strcmp(pszOld, pszNew) == 0)
            return 0;
        FILESTATUS3 fsOld, fsNew;
        if (APIRET rcQuery = DosQueryPathInfo(pszOld, FIL_STANDARD, &fsOld, sizeof(fsOld)); rcQuery != NO_ERROR)
            return -__libc_native2errno(rcQuery);
        bool fOldDir = (fsOld.attrFile & FILE_DIRECTORY) != 0;
        // Two spellings of one name: nothing to replace.
        if (stricmp(pszOld, pszNew) == 0 || DosQueryPathInfo(pszNew, FIL_STANDARD, &fsNew, sizeof(fsNew)) != NO_ERROR) {
            if (rc == ERROR_SHARING_VIOLATION)
                return fOldDir ? -EBUSY : -ETXTBSY;
            return mapMove(rc);
        }
        if (fsNew.attrFile & FILE_DIRECTORY) {
            if (!fOldDir)
                return -EISDIR;
            APIRET rcDelete = DosDeleteDir(pszNew);
            __libc_LogMsg(uTS, nullptr, kGroup, "__libc_Back_fsRename", "DosDeleteDir('%s') -> %d\n", pszNew,
                          int(rcDelete));
            if (rcDelete == ERROR_ACCESS_DENIED)
                return -ENOTEMPTY;
            if (rcDelete != NO_ERROR)
                return -__libc_native2errno(rcDelete);
            continue;
        }
        if (fOldDir)
            return -ENOTDIR;
        rc = replaceFile(pszOld, pszNew, fsNew.attrFile, uTS);
        if (rc == NO_ERROR)
            return 0;
        if (rc == ERROR_SHARING_VIOLATION)
            return -ETXTBSY;
        return mapMove(rc);
    }
    return mapMove(rc);
}

}  // namespace

extern "C" int __libc_Back_fsRename(const char *pszPathOld, const char *pszPathNew)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPathOld=%s pszPathNew=%s\n",
                                   pszPathOld ? pszPathOld : "<NULL>", pszPathNew ? pszPathNew : "<NULL>");
    char szOld[260], szNew[260];
    int rc;
    if ((pszPathOld && !*pszPathOld) || (pszPathNew && !*pszPathNew))
        rc = -ENOENT;
    else if ((rc = __libc_back_fsResolve(pszPathOld, FSRES_NOFOLLOW_LAST | FSRES_DIR_OK | FSRES_FILE_OK, szOld,
                                         nullptr)) == 0 &&
             (rc = __libc_back_fsResolve(pszPathNew, FSRES_DIR_OK | FSRES_FILE_OK, szNew, nullptr)) == 0)
        rc = rename(szOld, szNew, uTS);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
    return rc;
}
