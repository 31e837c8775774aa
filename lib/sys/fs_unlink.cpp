// Deleting files: read-only ones too, and into the system's recovery
// folders when the environment names DELDIR (decided once per process).
#include <errno.h>
#include <string.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fs_names.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/os2calls.h>

namespace {

// Resolves the path, tries one delete, and looks at the file's attributes only when that is
// refused with ERROR_ACCESS_DENIED. The retry loop then tells a directory from a read-only file,
// clears the attribute and deletes again through the same __libc_back_fsNativeDelete, so that each
// attempt follows the choice held in gfDeleteMode. OS/2 codes become negative errno values on the
// way out.
constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;

// How files are deleted: 0 undecided, 1 for good, 2 into recovery.
int gfDeleteMode;

bool recoverable()
{
    // Threads racing here on the first call scan the same variable and store the same answer, so
    // relaxed order is enough. A DELDIR that is set but empty counts as absent and gives 1.
    int fMode = __atomic_load_n(&gfDeleteMode, __ATOMIC_RELAXED);
    if (!fMode) {
        PCSZ pszValue = nullptr;
        fMode = DosScanEnv("DELDIR", &pszValue) == NO_ERROR && pszValue && *pszValue ? 2 : 1;
        __atomic_store_n(&gfDeleteMode, fMode, __ATOMIC_RELAXED);
    }
    return fMode == 2;
}

// Clears the read-only attribute; the times stay (zero pairs are not set).
APIRET clearReadOnly(const char *pszNativePath, ULONG fAttr)
{
    FILESTATUS3 fs;
    memset(&fs, 0, sizeof(fs));
    // The other attributes are kept: archived plus read-only, 0x21, becomes 0x20.
    fs.attrFile = fAttr & ~ULONG(FILE_READONLY | FILE_DIRECTORY);
    return DosSetPathInfo(pszNativePath, FIL_STANDARD, &fs, sizeof(fs), 0);
}

}  // namespace

extern "C" unsigned __libc_back_fsNativeDelete(const char *pszNativePath)
{
    return recoverable() ? DosDelete(pszNativePath) : SafeDosForceDelete(pszNativePath);
}

extern "C" int __libc_Back_fsUnlink(const char *pszPath)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%s\n", pszPath ? pszPath : "<NULL>");
    char szNative[260];
    // A link in the last component is not followed, so the link itself is deleted and not its
    // target.
    int rc = pszPath && !*pszPath ? -ENOENT : __libc_back_fsResolve(pszPath, FSRES_NOFOLLOW_LAST, szNative, nullptr);
    if (rc != 0) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
        return rc;
    }
    APIRET rcOS2 = __libc_back_fsNativeDelete(szNative);
    if (rcOS2 == ERROR_ACCESS_DENIED) {
        // A directory, or a read-only file: clear the attribute and again.
        for (int iPass = 0; iPass < 2 && rcOS2 == ERROR_ACCESS_DENIED; iPass++) {
            FILESTATUS3 fs;
            if (DosQueryPathInfo(szNative, FIL_STANDARD, &fs, sizeof(fs)) != NO_ERROR) {
                rc = -EACCES;
                break;
            }
            if (fs.attrFile & FILE_DIRECTORY) {
                rc = -EISDIR;
                break;
            }
            if (fs.attrFile & FILE_READONLY) {
                APIRET rcAttr = clearReadOnly(szNative, fs.attrFile);
                __libc_LogMsg(uTS, nullptr, kGroup, __func__, "attempt at disabling the R attribute -> %d\n",
                              int(rcAttr));
                // Other failures to clear the attribute do not end the loop; the delete that
                // follows decides.
                if (rcAttr == ERROR_SHARING_VIOLATION || rcAttr == ERROR_ACCESS_DENIED) {
                    rc = -EACCES;
                    break;
                }
            }
            rcOS2 = __libc_back_fsNativeDelete(szNative);
            // The changed code keeps the loop condition true for a second pass; there the same
            // error stands and is mapped to an errno.
            if (rcOS2 == ERROR_PATH_NOT_FOUND && iPass == 0)
                rcOS2 = ERROR_ACCESS_DENIED;    // once more
        }
        if (rc == 0 && rcOS2 != NO_ERROR)
            rc = rcOS2 == ERROR_DIRECTORY ? -EISDIR : -__libc_native2errno(rcOS2);
    } else if (rcOS2 != NO_ERROR) {
        rc = -__libc_native2errno(rcOS2);
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
    return rc;
}
