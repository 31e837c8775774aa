// __chmod: the raw OS/2 attributes of a path, with the rewrite rules
// applied and no resolution or Unix attribute.
#include <errno.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fsattrs.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/pathrewrite.h>

#include "back_fs_attrs_common.h"

// Reads the OS/2 attributes of a path when flag is 0 and replaces them with attr when it is 1,
// after rewriting the path and turning away pipe names; failures give -1 with errno set.
extern "C" int __chmod(const char *pszPath, int flag, int attr)
{
    constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_IO;
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%s flag=%d attr=%#x\n", pszPath, flag, attr);
    const int cchRewritten = __libc_PathRewrite(pszPath, nullptr, 0);
    if (cchRewritten > 0) {
        // Memory from alloca lasts until the function returns, so pszPath may point into it after
        // this block ends.
        char *pszBuf = static_cast<char *>(__builtin_alloca(unsigned(cchRewritten)));
        if (__libc_PathRewrite(pszPath, pszBuf, unsigned(cchRewritten)) <= 0) {
            errno = EAGAIN;
            __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -1 - rewrite failed\n");
            return -1;
        }
        pszPath = pszBuf;
    }
    // The cast turns a negative flag into a large value, so -1 becomes 4294967295 and fails the
    // same test as 2.
    if (unsigned(flag) > 1) {
        errno = EINVAL;
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -1 - flag=%d\n", flag);
        return -1;
    }
    if (corvx0::fsattrs::isPipePath(pszPath)) {
        errno = ENOENT;
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -1 - a pipe\n");
        return -1;
    }
    FILESTATUS3 fs;
    APIRET rc = DosQueryPathInfo(pszPath, FIL_STANDARD, &fs, sizeof(fs));
    if (rc == NO_ERROR && flag == 1) {
        // Only the attributes change; the dates just queried go back with them, since this level
        // writes the whole record.
        fs.attrFile = ULONG(attr);
        rc = DosSetPathInfo(pszPath, FIL_STANDARD, &fs, sizeof(fs), 0);
    }
    if (rc != NO_ERROR) {
        _sys_set_errno(rc);
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -1 - rc=%lu\n", rc);
        return -1;
    }
    const int iResult = flag == 0 ? int(fs.attrFile) : 0;
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %#x\n", iResult);
    return iResult;
}
