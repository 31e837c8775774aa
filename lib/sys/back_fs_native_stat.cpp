// The status of a native path: the PIPE folder is refused, devices under
// DEV are described by their path alone, files and directories by the
// status levels (with the EA size where Unix attributes are kept, the plain
// ones when another process shares the file denying that) and then by
// their Unix attributes.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/filestat.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/fsinfo.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/unixattribs.h>

#include "sys/back_fs_stat_internal.h"
#include "sys/fs_last_attribs.h"

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;
constexpr ULONG kEaSizeOfPlainLevels = 16;

bool isSlash(char ch)
{
    return ch == '/' || ch == '\\';
}

bool isFolderName(const char *psz, const char *pszName)
{
    if (!isSlash(psz[0]))
        return false;
    size_t cch = strlen(pszName);
    for (size_t i = 0; i < cch; i++)
        if ((psz[1 + i] & ~0x20) != pszName[i])
            return false;
    return isSlash(psz[1 + cch]);
}

// "exe", "com", "bat", "btm" and "cmd" in any case.
bool isExecutableName(const char *pszPath)
{
    const char *pszExt = _getext(pszPath);
    if (!pszExt || strlen(pszExt) != 4)
        return false;
    char sz[4];
    for (int i = 0; i < 3; i++)
        sz[i] = char(pszExt[1 + i] | 0x20);
    sz[3] = '\0';
    static const char kNames[][4] = {"exe", "com", "bat", "btm", "cmd"};
    for (const char *pszName : kNames)
        if (!memcmp(sz, pszName, 4))
            return true;
    return false;
}

bool isDevice(const char *pszNativePath)
{
    union {
        FSQBUFFER2 Buf;
        char ach[64];
    } u;
    ULONG cb = sizeof(u);
    return DosQueryFSAttach(pszNativePath, 0, FSAIL_QUERYNAME, &u.Buf, &cb) == NO_ERROR
           && (u.Buf.iType == FSAT_CHARDEV || u.Buf.iType == FSAT_PSEUDODEV);
}

}  // namespace

extern "C" int __libc_back_fsNativeFileStat(const char *pszNativePath, struct stat *pStat)
{
    return __libc_back_fsNativeFileStatLast(pszNativePath, pStat, nullptr);
}

int __libc_back_fsNativeFileStatLast(const char *pszNativePath, struct stat *pStat,
                                     const corvx0::sys::LastAttribs *pLast)
{
    static const char kFn[] = "__libc_back_fsNativeFileStat";
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, kFn, "pszNativePath=%p:{%s} pStat=%p\n", pszNativePath,
                                   pszNativePath, pStat);
    memset(pStat, 0, sizeof(*pStat));
    if (isFolderName(pszNativePath, "PIPE")) {
        __libc_LogLeave(uTS, nullptr, kGroup, kFn, "ret -ENOENT - pipe\n");
        return -ENOENT;
    }
    if (isFolderName(pszNativePath, "DEV") && isDevice(pszNativePath)) {
        pStat->st_dev = __libc_back_fsPathCalcInodeAndDev(pszNativePath, &pStat->st_ino);
        pStat->st_mode = S_IFCHR | 0777;
        pStat->st_nlink = 1;
        pStat->st_blksize = corvx0::sys::kStatBlockSize;
        corvx0::sys::logStat(uTS, kFn, pStat);
        __libc_LogLeave(uTS, nullptr, kGroup, kFn, "ret 0 - device\n");
        return 0;
    }

    bool fUnixEAs = __libc_back_fsInfoSupportUnixEAs(pszNativePath) != 0;
    ULONG cbList = kEaSizeOfPlainLevels;
    APIRET rc = ERROR_SHARING_VIOLATION;
    // The status the resolver's search brought of the same path, at the
    // level asked, is as good as the path query within the same call.
    auto query = [pLast, pszNativePath](ULONG ulLevel, void *pv, ULONG cb) {
        if (pLast && pLast->fHaveStatus && pLast->ulLevel == ulLevel) {
            memcpy(pv, &pLast->Status, cb);
            return APIRET(NO_ERROR);
        }
        return DosQueryPathInfo(pszNativePath, ulLevel, pv, cb);
    };
    if (__libc_gfHaveLFS) {
        union {
            FILESTATUS4L st4;
            FILESTATUS3L st3;
        } u;
        if (fUnixEAs) {
            rc = query(FIL_QUERYEASIZEL, &u.st4, sizeof(u.st4));
            if (rc == NO_ERROR) {
                corvx0::sys::fillFromStatus(pStat, u.st4);
                cbList = u.st4.cbList;
            }
        }
        if (rc == ERROR_SHARING_VIOLATION) {
            rc = query(FIL_STANDARDL, &u.st3, sizeof(u.st3));
            if (rc == NO_ERROR)
                corvx0::sys::fillFromStatus(pStat, u.st3);
        }
    } else {
        union {
            FILESTATUS4 st4;
            FILESTATUS3 st3;
        } u;
        if (fUnixEAs) {
            rc = query(FIL_QUERYEASIZE, &u.st4, sizeof(u.st4));
            if (rc == NO_ERROR) {
                corvx0::sys::fillFromStatus(pStat, u.st4);
                cbList = u.st4.cbList;
            }
        }
        if (rc == ERROR_SHARING_VIOLATION) {
            rc = query(FIL_STANDARD, &u.st3, sizeof(u.st3));
            if (rc == NO_ERROR)
                corvx0::sys::fillFromStatus(pStat, u.st3);
        }
    }
    if (rc != NO_ERROR) {
        int iRet = -__libc_native2errno(rc);
        __libc_LogLeave(uTS, nullptr, kGroup, kFn, "ret %d - DosQueryPathInfo -> %d\n", iRet, int(rc));
        return iRet;
    }

    if (pStat->st_attr & FILE_DIRECTORY)
        pStat->st_mode = S_IFDIR | 0777;
    else
        pStat->st_mode = S_IFREG | (pStat->st_attr & FILE_READONLY ? 0444 : 0666)
                         | (isExecutableName(pszNativePath) ? 0111 : 0);
    pStat->st_nlink = 1;
    pStat->st_blksize = corvx0::sys::kStatBlockSize;
    // The attributes the resolver read on its way are as good as a second
    // query within the same call.
    if (!fUnixEAs || cbList < kEaSizeOfPlainLevels
        || (pLast && pLast->fHave
                ? __libc_back_fsUnixAttribsApply(&pLast->u.List, sizeof(pLast->u), pszNativePath, pStat)
                : __libc_back_fsUnixAttribsGet(-1, pszNativePath, pStat))
               != 0)
        pStat->st_dev = __libc_back_fsPathCalcInodeAndDev(pszNativePath, &pStat->st_ino);
    corvx0::sys::logStat(uTS, kFn, pStat);
    __libc_LogLeave(uTS, nullptr, kGroup, kFn, "ret 0\n");
    return 0;
}
