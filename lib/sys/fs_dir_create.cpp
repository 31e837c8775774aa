// Creating and removing directories. A new directory gets the Unix
// attributes of a new object, with S_IFDIR and the mode less the
// file-creation mask, on drives that keep them.
#include <errno.h>
#include <os2.h>
#include <string.h>
#include <sys/stat.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/filestat.h>
#include <PellanLIBC/fs_names.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/fsinfo.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/unixattribs.h>

namespace {
// Both calls resolve the caller's path to a native one, ask the kernel to act on it, and return 0
// or a negative errno. Creation hands the Unix attributes to the kernel together with the new
// directory, so no second write is needed. Where a kernel error can mean several things, the path
// is examined again to choose the errno.
constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;
}  // namespace

extern "C" int __libc_Back_fsDirCreate(const char *pszPath, mode_t Mode)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%s Mode=%#o\n", pszPath ? pszPath : "<NULL>",
                                   unsigned(Mode));
    char szNative[260];
    int rc = __libc_back_fsResolve(pszPath, FSRES_DIR_OK, szNative, nullptr);
    if (rc != 0) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
        return rc;
    }
    APIRET rcOS2;
    if (__libc_back_fsInfoSupportUnixEAs(szNative)) {
        __LIBC_FSUNIXATTRIBSCREATEFEA2LIST List;
        // The shared template is copied first, because the init call fills in the values of this
        // one directory.
        memcpy(&List, &__libc_gFsUnixAttribsCreateFEA2List, sizeof(List));
        // Only the permission bits of Mode survive: 0777 with a mask of 022 gives 0755, and
        // S_IFDIR makes that 040755.
        __libc_back_fsUnixAttribsInit(&List, szNative, S_IFDIR | (Mode & ~__libc_gfsUMask & 07777));
        EAOP2 EaOp2 = {nullptr, reinterpret_cast<PFEA2LIST>(&List), 0};
        rcOS2 = DosCreateDir(szNative, &EaOp2);
        // A drive can be marked as keeping attributes and still refuse them here; the directory is
        // then made without any.
        if (rcOS2 == ERROR_EAS_NOT_SUPPORTED)
            rcOS2 = DosCreateDir(szNative, nullptr);
    } else {
        rcOS2 = DosCreateDir(szNative, nullptr);
    }
    // This error also comes back for a name already in use, so a path that can be queried means
    // -EEXIST.
    if (rcOS2 == ERROR_ACCESS_DENIED) {
        FILESTATUS3 fs;
        rc = DosQueryPathInfo(szNative, FIL_STANDARD, &fs, sizeof(fs)) == NO_ERROR ? -EEXIST : -EACCES;
    } else if (rcOS2 != NO_ERROR) {
        rc = -__libc_native2errno(rcOS2);
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d (DosCreateDir -> %d)\n", rc, int(rcOS2));
    return rc;
}

extern "C" int __libc_Back_fsDirRemove(const char *pszPath)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%s\n", pszPath ? pszPath : "<NULL>");
    char szNative[260];
    int rc = __libc_back_fsResolve(pszPath, FSRES_DIR_OK, szNative, nullptr);
    if (rc == 0) {
        APIRET rcOS2 = DosDeleteDir(szNative);
        if (rcOS2 == ERROR_PATH_NOT_FOUND || rcOS2 == ERROR_ACCESS_DENIED) {
            // Not empty, or not a directory at all.
            struct stat st;
            // When the stat fails, its own error stays in rc and is returned.
            rc = __libc_back_fsNativeFileStat(szNative, &st);
            if (rc == 0)
                rc = S_ISDIR(st.st_mode) ? -ENOTEMPTY : -ENOTDIR;
        } else if (rcOS2 != NO_ERROR) {
            rc = -__libc_native2errno(rcOS2);
        }
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
    return rc;
}
