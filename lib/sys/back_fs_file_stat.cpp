// The status of a path: resolved, then described by its native path. stat
// follows a symbolic link at the end, lstat describes the link.
#include <PellanLIBC/filestat.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/logging.h>

#include "sys/fs_last_attribs.h"

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;

int statOf(const char *pszFunction, const char *pszPath, unsigned fResolve, struct stat *pStat)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, pszFunction, "pszPath=%p:{%s} pStat=%p\n", pszPath, pszPath,
                                   pStat);
    char szNative[260];
    corvx0::sys::LastAttribs Last;
    int rc = __libc_back_fsResolveLast(pszPath, fResolve, szNative, nullptr, &Last);
    if (rc == 0)
        rc = __libc_back_fsNativeFileStatLast(szNative, pStat, &Last);
    __libc_LogLeave(uTS, nullptr, kGroup, pszFunction, "ret %d\n", rc);
    return rc;
}

}  // namespace

extern "C" {

int __libc_Back_fsFileStat(const char *pszPath, struct stat *pStat)
{
    return statOf(__func__, pszPath, FSRES_FILE_OK | FSRES_DIR_OK | FSRES_FOLLOW_LAST, pStat);
}

int __libc_Back_fsSymlinkStat(const char *pszPath, struct stat *pStat)
{
    return statOf(__func__, pszPath, FSRES_FILE_OK | FSRES_DIR_OK | FSRES_NOFOLLOW_LAST, pStat);
}

}  // extern "C"
