// Creating symbolic links and reading them by user path. A link is a file
// that holds its target as contents and carries the Unix attributes of a
// link, all critical, with the SYMLINK attribute; file and attributes come
// into being in one open, so a failed creation leaves nothing behind.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/filestat.h>
#include <PellanLIBC/fsinfo.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/fssymlink.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/os2calls.h>
#include <PellanLIBC/unixattribs.h>

namespace {

// Makes a symbolic link by opening a new file with a prepared attribute list and writing the
// target into it, and reads one back by path. __libc_Back_fsSymlinkCreate resolves where the link
// goes and leaves the rest to __libc_back_fsNativeSymlinkCreate, which refuses bad targets and
// volumes without Unix attributes before it touches the disk. The list is a copy of a template
// whose last record, the target, varies in length, so its sizes are worked out for each link.
constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;
constexpr size_t kLongestTarget = 259;
constexpr unsigned kTargetOffset = 196;     // where the target follows the template's records
// An existing file is never opened or replaced, so the attributes can only land on a file this
// call made.
constexpr ULONG kCreateOnly = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS;                  // 0x10
constexpr ULONG kOpenMode = OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE;        // 0xC2
constexpr APIRET kEAsNotSupported = 282;

// The list's size is counted from the constant while the target is copied to the member, so the
// two have to agree.
static_assert(offsetof(__LIBC_FSUNIXATTRIBSCREATESYMLINKFEA2LIST, szSymlink) == kTargetOffset);

}  // namespace

extern "C" {

int __libc_back_fsNativeSymlinkCreate(const char *pszTarget, const char *pszNativePath)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszTarget=%s pszNativePath=%s\n", pszTarget,
                                   pszNativePath);
    const size_t cchTarget = strlen(pszTarget);
    // The limit leaves out the terminator: 259 characters pass, 260 are refused.
    if (cchTarget > kLongestTarget) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -ENAMETOOLONG - Target is too long, %d bytes. (%s)\n",
                        int(cchTarget), pszTarget);
        return -ENAMETOOLONG;
    }
    if (cchTarget == 0) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -ENOENT - empty target\n");
        return -ENOENT;
    }
    // This switch holds for every path and gives -ENOSYS; the next test depends on the path's
    // volume and gives -ENOTSUP.
    if (__libc_gfNoUnix) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -ENOSYS - __libc_gfNoUnix=%d\n", __libc_gfNoUnix);
        return -ENOSYS;
    }
    if (!__libc_back_fsInfoSupportUnixEAs(pszNativePath)) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -ENOTSUP - no Unix EAs on '%s'\n", pszNativePath);
        return -ENOTSUP;
    }

    // A copy on the stack, since owner, mode and lengths differ from link to link and the shared
    // template has to stay as it is.
    alignas(16) __LIBC_FSUNIXATTRIBSCREATESYMLINKFEA2LIST EAs = __libc_gFsUnixAttribsCreateSymlinkFEA2List;
    __libc_back_fsUnixAttribsInit(&EAs.Core, pszNativePath, S_IFLNK | 0777);
    // The target is stored without a terminator, and its value adds 4 bytes for the type and
    // length words. A target of 10 characters gives a list of 206 bytes, a value of 14 and data of
    // 10.
    EAs.Core.cbList = ULONG(kTargetOffset + cchTarget);
    EAs.cbSymlinkValue = USHORT(4 + cchTarget);
    EAs.cbSymlinkData = USHORT(cchTarget);
    memcpy(EAs.szSymlink, pszTarget, cchTarget);
    EAOP2 EaOp2 = {nullptr, reinterpret_cast<PFEA2LIST>(&EAs), 0};
    HFILE hFile = 0;
    ULONG ulAction = 0;
    // The file starts at the target's length, and the attributes go in with the open itself, not
    // in a later call.
    APIRET rc = SafeDosOpen(pszNativePath, &hFile, &ulAction, ULONG(cchTarget), FILE_NORMAL, kCreateOnly, kOpenMode,
                            &EaOp2);
    if (rc == NO_ERROR) {
        ULONG cbWritten;
        DosWrite(hFile, pszTarget, ULONG(cchTarget), &cbWritten);
        DosClose(hFile);
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0\n");
        return 0;
    }
    int rcErr;
    if (rc == kEAsNotSupported) {
        // These two codes don't tell whether the name was taken, so the path is looked up: if it
        // has a status the answer is -EEXIST, otherwise the translated code.
        rcErr = -ENOTSUP;
    } else if (rc == ERROR_ACCESS_DENIED || rc == ERROR_OPEN_FAILED) {
        struct stat st;
        rcErr = __libc_back_fsNativeFileStat(pszNativePath, &st) == 0 ? -EEXIST : -__libc_native2errno(rc);
    } else {
        rcErr = -__libc_native2errno(rc);
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d - DosOpen(%s) -> %d\n", rcErr, pszNativePath, int(rc));
    return rcErr;
}

// Only the link's own path is resolved. The target is stored as given, so it may be relative or
// name nothing that exists.
int __libc_Back_fsSymlinkCreate(const char *pszTarget, const char *pszSymlink)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszTarget=%s pszSymlink=%s\n", pszTarget, pszSymlink);
    char szNative[260];
    int rc = __libc_back_fsResolve(pszSymlink, FSRES_FILE_OK | FSRES_DIR_OK, szNative, nullptr);
    if (rc == 0)
        rc = __libc_back_fsNativeSymlinkCreate(pszTarget, szNative);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
    return rc;
}

int __libc_Back_fsSymlinkRead(const char *pszPath, char *pachBuf, unsigned cchBuf)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%s pachBuf=%p cchBuf=%u\n", pszPath, pachBuf,
                                   cchBuf);
    char szNative[260];
    // The last component is not followed, as the link itself is to be read and not what it points
    // to.
    int rc = __libc_back_fsResolve(pszPath, FSRES_NOFOLLOW_LAST, szNative, nullptr);
    if (rc != 0) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
        return rc;
    }
    rc = __libc_back_fsNativeSymlinkRead(szNative, pachBuf, cchBuf);
    // A result from 0 up is the length read. It also bounds the logged text, so the buffer needs
    // no terminator.
    if (rc >= 0)
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d pachBuf=:{%.*s}\n", rc, rc, pachBuf);
    else
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
    return rc;
}

}  // extern "C"
