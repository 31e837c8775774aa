// What the mode, owner and time setters share: the PIPE check, the status
// query at the level the system offers, the descriptor kinds and the
// callers' rights.
#pragma once

#include <errno.h>
#include <sys/stat.h>
#include <os2.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/logging.h>

namespace corvx0::fsattrs {

constexpr unsigned kGroup = 23;     // BACK_FS
constexpr ULONG kReadOnly = FILE_READONLY;
constexpr APIRET kEAsNotSupported = 282;

// "/PIPE/..." and "\PIPE\..." name no file here.
bool isPipePath(const char *pszNativePath);

// The status of a path or handle, either size of it; attr() is its
// attribute word. query() gives the OS/2 code.
struct Status {
    union {
        FILESTATUS3 fs3;
        FILESTATUS4 fs4;
        FILESTATUS3L fs3L;
        FILESTATUS4L fs4L;
    } u;
    bool fLarge = false;
    ULONG &attr() { return fLarge ? u.fs3L.attrFile : u.fs3.attrFile; }
    // fEASize: the EA-size level, else the standard one; the large-file
    // levels when the system has them and fLargeOk.
    APIRET query(const char *pszNativePath, bool fEASize, bool fLargeOk = true);
    APIRET set(const char *pszNativePath);
};

// The kind of a descriptor as the f forms treat it: -EINVAL (pipe,
// socket, directory without a path), 1 (device: nothing to do), 2
// (directory: work on *ppszPath), -ENOTSUP (another kind with its own
// operations), 0 (a file); or the lookup's error.
int descriptorKind(int fh, __LIBC_PFH *ppFH, const char **ppszPath);

// The f forms' handling of descriptors that are no plain file: true with
// the result in *prc (native runs on a directory's path), false for a file
// the caller works on.
template <typename Native>
bool byKind(int fh, __LIBC_PFH *ppFH, const char **ppszPath, Native native, int *prc)
{
    const int rc = descriptorKind(fh, ppFH, ppszPath);
    if (rc == 0)
        return false;
    *prc = rc == 2 ? native(*ppszPath) : rc == 1 ? 0 : rc;
    return true;
}

// 0 when the caller may change the mode of a file owned by uidFile, else
// -EPERM; and the same for giving it uid and gid.
int mayChangeMode(uid_t uidFile);
int mayChangeOwner(uid_t uidFile, uid_t uid, gid_t gid);

// The file's owner as its UID attribute says (0 without one).
uid_t ownerOf(int hFile, const char *pszNativePath);

// A path back end: resolves the path with fFlags and runs native on the
// native path; the resolution's error or native's result.
template <typename Native>
int byPath(const char *pszFunction, const char *pszPath, unsigned fFlags, Native native)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, pszFunction, "pszPath=%s\n", pszPath);
    char szNative[260];
    int rc = __libc_back_fsResolve(pszPath, fFlags, szNative, nullptr);
    if (rc == 0)
        rc = native(szNative);
    __libc_LogLeave(uTS, nullptr, kGroup, pszFunction, "ret %d\n", rc);
    return rc;
}

constexpr unsigned kFollow = FSRES_FILE_OK | FSRES_DIR_OK | FSRES_FOLLOW_LAST;
constexpr unsigned kNoFollow = FSRES_FILE_OK | FSRES_DIR_OK | FSRES_NOFOLLOW_LAST;

}  // namespace corvx0::fsattrs
