// The back end of realpath and its kin: a path resolved under the FS
// mutex, shown without the Unix root in front when it lies in the Unix
// tree.
#include <errno.h>
#include <string.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/logging.h>

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;

// The path as the program sees it: the text after the Unix root, which
// starts with its slash ("/" for the root itself). The root of a chroot to
// a drive root ("C:/") keeps its slash.
const char *withoutUnixRoot(const char *pszNative)
{
    unsigned cchRoot = __libc_gcchUnixRoot;
    if (cchRoot && __libc_gszUnixRoot[cchRoot - 1] == '/')
        cchRoot--;
    const char *psz = pszNative + cchRoot;
    if (*psz == '\0')
        return "/";
    if (*psz != '/')
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "__libc_Back_fsPathResolve",
                      "'%s' does not start with a slash after the Unix root '%s'\n", pszNative, __libc_gszUnixRoot);
    return psz;
}

}  // namespace

extern "C" int __libc_Back_fsPathResolve(const char *pszPath, char *pszBuf, unsigned cchBuf, unsigned fFlags)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%s pszBuf=%p cchBuf=%u fFlags=%#x\n",
                                   pszPath ? pszPath : "<NULL>", pszBuf, cchBuf, fFlags);
    int rc = __libc_back_fsMutexRequest();
    if (rc != 0) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d (%#x)\n", rc, rc);
        return rc;
    }
    unsigned fResolve = fFlags & FSPATH_LAST_MAY_MISS ? FSRES_FOLLOW_LAST | FSRES_LAST_MAY_MISS | FSRES_DIR_OK |
                                                            FSRES_FILE_OK
                                                      : FSRES_FOLLOW_LAST | FSRES_DIR_OK | FSRES_FILE_OK;
    int fInUnixTree = 0;
    bool fStrip;
    if (fFlags & FSPATH_DIRECT) {
        if (cchBuf < 260) {
            rc = -EINVAL;
        } else {
            rc = __libc_back_fsResolve(pszPath, fResolve, pszBuf, &fInUnixTree);
            fStrip = rc == 0 && fInUnixTree && !(fFlags & FSPATH_KEEP_NATIVE);
            if (fStrip) {
                const char *psz = withoutUnixRoot(pszBuf);
                memmove(pszBuf, psz, strlen(psz) + 1);
            }
        }
    } else {
        char szNative[260];
        rc = __libc_back_fsResolve(pszPath, fResolve, szNative, &fInUnixTree);
        fStrip = fInUnixTree && !(fFlags & FSPATH_KEEP_NATIVE) && szNative[0];
        const char *psz = fStrip && rc == 0 ? withoutUnixRoot(szNative) : szNative;
        size_t cch = strlen(psz);
        if (cchBuf >= cch + 1)
            memcpy(pszBuf, psz, cch + 1);
        else if (rc == 0)
            rc = -ERANGE;
    }
    __libc_back_fsMutexRelease();
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d (%#x)\n", rc, rc);
    return rc;
}
