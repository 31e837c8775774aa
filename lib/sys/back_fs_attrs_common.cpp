// The pieces the mode, owner and time setters share.
#include <string.h>
#include <unistd.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/unixattribs.h>

#include "back_fs_attrs_common.h"

namespace corvx0::fsattrs {

// The test runs left to right so that a short string is never read past its end: psz[5] is looked
// at only after a slash and four letters have matched. Case does not matter, so "\pipe\x" matches,
// while "/PIPE" alone fails on its terminator.
bool isPipePath(const char *psz)
{
    auto isSlash = [](char ch) { return ch == '/' || ch == '\\'; };
    return isSlash(psz[0]) && strnicmp(psz + 1, "PIPE", 4) == 0 && isSlash(psz[5]);
}

APIRET Status::query(const char *pszNativePath, bool fEASize, bool fLargeOk)
{
    // The choice is kept in fLarge because attr() and set() pick the union member by it, so both
    // need a successful query first.
    fLarge = fLargeOk && __libc_gfHaveLFS;
    const ULONG ulLevel = fLarge ? (fEASize ? FIL_QUERYEASIZEL : FIL_STANDARDL) : (fEASize ? FIL_QUERYEASIZE : FIL_STANDARD);
    const ULONG cb = fLarge ? (fEASize ? sizeof(u.fs4L) : sizeof(u.fs3L)) : (fEASize ? sizeof(u.fs4) : sizeof(u.fs3));
    return DosQueryPathInfo(pszNativePath, ulLevel, &u, cb);
}

APIRET Status::set(const char *pszNativePath)
{
    // Status is written at the standard level whatever level read it.
    FILESTATUS3 fs = u.fs3;
    // The 64-bit sizes push the attribute word to another offset, so these three fields are copied
    // singly; the dates before them lie alike in both layouts.
    if (fLarge) {
        fs.cbFile = ULONG(u.fs3L.cbFile);
        fs.cbFileAlloc = ULONG(u.fs3L.cbFileAlloc);
        fs.attrFile = u.fs3L.attrFile;
    }
    return DosSetPathInfo(pszNativePath, FIL_STANDARD, &fs, sizeof(fs), 0);
}

int descriptorKind(int fh, __LIBC_PFH *ppFH, const char **ppszPath)
{
    if (int rc = __libc_FHEx(fh, ppFH); rc != 0)
        return rc;
    __LIBC_PFH pFH = *ppFH;
    *ppszPath = pFH->pszNativePath;
    switch (pFH->fFlags & __LIBC_FH_TYPEMASK) {
    case F_PIPE:
    case F_SOCKET:
        return -EINVAL;
    case F_DIR:
        return pFH->pszNativePath ? 2 : -EINVAL;
    case F_DEV:
        return 1;
    }
    return pFH->pOps ? -ENOTSUP : 0;
}

int mayChangeMode(uid_t uidFile)
{
    const uid_t uidSelf = geteuid();
    return uidSelf == 0 || uidSelf == uidFile ? 0 : -EPERM;
}

int mayChangeOwner(uid_t uidFile, uid_t uid, gid_t gid)
{
    const uid_t uidSelf = geteuid();
    if (uidSelf == 0)
        return 0;
    if (uidSelf != uidFile || (uid != uid_t(-1) && uid != uidFile))
        return -EPERM;
    if (gid == gid_t(-1) || gid == getegid())
        return 0;
    gid_t aGroups[64];
    // A failing getgroups gives -1, the loop does not run and the answer is -EPERM.
    const int cGroups = getgroups(64, aGroups);
    for (int i = 0; i < cGroups; i++)
        if (aGroups[i] == gid)
            return 0;
    return -EPERM;
}

// A failed read also counts as owner 0, which leaves only effective uid 0 past mayChangeMode.
uid_t ownerOf(int hFile, const char *pszNativePath)
{
    struct stat st = {};
    return __libc_back_fsUnixAttribsGet(hFile, pszNativePath, &st) == 0 ? st.st_uid : 0;
}

}  // namespace corvx0::fsattrs
