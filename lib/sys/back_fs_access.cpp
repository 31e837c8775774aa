// access and eaccess: existence, a trailing slash on a non-directory, the
// volume label and the read-only attribute; on files that carry a Unix
// mode, the permission bits for the caller's real (access) or effective
// (eaccess) ids. A file without a mode may be read and run by everyone, so
// that scripts the system itself knows nothing of stay usable.
#include <errno.h>
#include <os2.h>
#include <string.h>
#include <unistd.h>
#include <PellanLIBC/filestat.h>
#include <PellanLIBC/fsinfo.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/sharedpm.h>
#include <PellanLIBC/unixattribs.h>

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;
constexpr int kModes = R_OK | W_OK | X_OK;

bool inGroup(gid_t gid, bool fEffective)
{
    __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
    if (!pSelf)
        return false;
    if (gid == (fEffective ? pSelf->egid : pSelf->gid))
        return true;
    for (unsigned g : pSelf->agidGroups)
        if (g == gid)
            return true;
    return false;
}

// Whether the ids may use a file of this mode and owner as iMode asks.
bool permitted(mode_t Mode, uid_t uidFile, gid_t gidFile, int iMode, bool fEffective)
{
    uid_t uid = uid_t(__libc_spmGetId(fEffective ? __LIBC_SPMID_EUID : __LIBC_SPMID_UID));
    if (uid == 0)
        return !(iMode & X_OK) || (Mode & 0111) || S_ISDIR(Mode);
    unsigned fBits;
    if (uid == uidFile)
        fBits = (Mode >> 6) & 7;
    else if (inGroup(gidFile, fEffective))
        fBits = (Mode >> 3) & 7;
    else
        fBits = Mode & 7;
    return (fBits & unsigned(iMode)) == unsigned(iMode);
}

int accessOf(const char *pszFunction, const char *pszPath, int iMode, bool fEffective)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, pszFunction, "pszPath=%p:{%s} iMode=%#x\n", pszPath, pszPath,
                                   iMode);
    char szNative[260];
    struct stat st;
    int rc = __libc_back_fsResolve(pszPath, FSRES_FILE_OK | FSRES_DIR_OK | FSRES_FOLLOW_LAST, szNative, nullptr);
    if (rc == 0)
        rc = __libc_back_fsNativeFileStat(szNative, &st);
    if (rc == 0) {
        size_t cch = strlen(pszPath);
        mode_t Mode;
        if (cch && (pszPath[cch - 1] == '/' || pszPath[cch - 1] == '\\') && !(st.st_attr & FILE_DIRECTORY))
            rc = -ENOTDIR;
        else if (st.st_attr & 0x08)
            rc = -ENOENT;
        else if ((iMode & W_OK) && (st.st_attr & FILE_READONLY))
            rc = -EACCES;
        else if ((iMode & kModes) && __libc_back_fsUnixAttribsGetMode(-1, szNative, &Mode) == 0
                 && !permitted(Mode, st.st_uid, st.st_gid, iMode & kModes, fEffective))
            rc = -EACCES;
    }
    __libc_LogLeave(uTS, nullptr, kGroup, pszFunction, "ret %d\n", rc);
    return rc;
}

}  // namespace

extern "C" {

int access(const char *name, int mode)
{
    if (int rc = accessOf("_std_access", name, mode, false); rc != 0) {
        errno = -rc;
        return -1;
    }
    return 0;
}

int eaccess(const char *pszPath, int iMode)
{
    if (int rc = accessOf("_std_eaccess", pszPath, iMode, true); rc != 0) {
        errno = -rc;
        return -1;
    }
    return 0;
}

}  // extern "C"
