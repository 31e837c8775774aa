// The status of a descriptor: plain files by their handle, other kinds by
// their native path, and whatever has neither by its kind and access mode.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/filestat.h>
#include <PellanLIBC/fsinfo.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/unixattribs.h>

#include "sys/back_fs_stat_internal.h"
#include "sys/back_io_internal.h"

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;

// The status of a plain file handle; fUnixEAs asks for the EA size, and a
// failing EA-size level falls back to the plain one. An OS/2 code.
APIRET statusOfHandle(HFILE hFile, bool fUnixEAs, struct stat *pStat, ULONG *pcbList)
{
    APIRET rc = ERROR_INVALID_LEVEL;
    if (__libc_gfHaveLFS) {
        union {
            FILESTATUS4L st4;
            FILESTATUS3L st3;
        } u;
        // With fUnixEAs false the query is not made at all. On success the EA size goes out with
        // the status; on failure control drops to the standard level below, whose result replaces
        // rc.
        if (fUnixEAs && (rc = DosQueryFileInfo(hFile, FIL_QUERYEASIZEL, &u.st4, sizeof(u.st4))) == NO_ERROR) {
            corvx0::sys::fillFromStatus(pStat, u.st4);
            *pcbList = u.st4.cbList;
            return rc;
        }
        rc = DosQueryFileInfo(hFile, FIL_STANDARDL, &u.st3, sizeof(u.st3));
        if (rc == NO_ERROR)
            corvx0::sys::fillFromStatus(pStat, u.st3);
    } else {
        union {
            FILESTATUS4 st4;
            FILESTATUS3 st3;
        } u;
        if (fUnixEAs && (rc = DosQueryFileInfo(hFile, FIL_QUERYEASIZE, &u.st4, sizeof(u.st4))) == NO_ERROR) {
            corvx0::sys::fillFromStatus(pStat, u.st4);
            *pcbList = u.st4.cbList;
            return rc;
        }
        rc = DosQueryFileInfo(hFile, FIL_STANDARD, &u.st3, sizeof(u.st3));
        if (rc == NO_ERROR)
            corvx0::sys::fillFromStatus(pStat, u.st3);
    }
    *pcbList = ~ULONG(0);
    return rc;
}

// The mode of a handle known only by its kind.
mode_t modeOfKind(unsigned fFlags)
{
    // Only a pure O_RDONLY descriptor counts as read-only; O_WRONLY and O_RDWR both get the wider
    // mode.
    bool fReadOnly = (fFlags & O_ACCMODE) == O_RDONLY;
    switch (fFlags & __LIBC_FH_TYPEMASK) {
    case F_DIR:
        return fReadOnly ? S_IFDIR | 0555 : S_IFDIR | 0777;
    case F_PIPE:
        return fReadOnly ? S_IFIFO | 0400 : S_IFIFO | 0600;
    case F_SOCKET:
        return fReadOnly ? S_IFSOCK | 0555 : S_IFSOCK | 0777;
    case F_DEV:
        return S_IFCHR;
    default:
        // An unlisted kind is logged and then described as a regular file, so the caller still
        // gets a usable mode.
        __libc_LogAssert(nullptr, kGroup, "__libc_Back_fsFileStatFH", __FILE__, __LINE__, "0",
                         "Unknown handle type %#x\n", fFlags & __LIBC_FH_TYPEMASK);
        return fReadOnly ? S_IFREG | 0444 : S_IFREG | 0666;
    }
}

}  // namespace

extern "C" int __libc_Back_fsFileStatFH(int fh, struct stat *pStat)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "fh=%d pStat=%p\n", fh, pStat);
    corvx0::sys::HeldHandle h(fh);
    if (h.rc() != 0) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d - Invalid filehandle %d\n", h.rc(), fh);
        return h.rc();
    }
    __LIBC_PFH pFH = h.get();
    // EAs are considered only when Unix support is on for the process and the handle has file
    // system information that reports them; a null pFsInfo means none.
    bool fUnixEAs = !__libc_gfNoUnix && pFH->pFsInfo && pFH->pFsInfo->fUnixEAs;
    unsigned fFlags = pFH->fFlags;
    // The base that needs no system call. It runs a second time when the stat by path fails, to
    // wipe whatever that call left in *pStat.
    auto fillHandle = [&] {
        __builtin_memset(pStat, 0, sizeof(*pStat));
        pStat->st_dev = pFH->Dev;
        pStat->st_ino = pFH->Inode;
        pStat->st_nlink = 1;
        pStat->st_blksize = corvx0::sys::kStatBlockSize;
    };
    fillHandle();
    // The descriptor number serves directly as the OS/2 handle here, which holds only for plain
    // files without operations of their own.
    if ((fFlags & __LIBC_FH_TYPEMASK) == F_FILE && !pFH->pOps) {
        ULONG cbList = 0;
        if (APIRET rc = statusOfHandle(HFILE(fh), fUnixEAs, pStat, &cbList); rc != NO_ERROR) {
            int iRet = -__libc_native2errno(rc);
            __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d - DosQueryFileInfo -> %d\n", iRet, int(rc));
            return iRet;
        }
        // This default comes from the read-only attribute, 0444 or 0666, and must be set before
        // the Unix attributes are read, as it stands when that read is skipped.
        pStat->st_mode = S_IFREG | (pStat->st_attr & FILE_READONLY ? 0444 : 0666);
        // When the EA size could not be queried, statusOfHandle leaves all ones in cbList, so the
        // test passes and the attributes are still tried. A known size below 16 saves the call.
        if (fUnixEAs && cbList >= 16)
            __libc_back_fsUnixAttribsGet(fh, pFH->pszNativePath, pStat);
    } else if (!pFH->pszNativePath || __libc_back_fsNativeFileStat(pFH->pszNativePath, pStat) != 0) {
        // A missing path or a failed stat is not reported as an error: the descriptor is open, so
        // it is described by its kind and the function returns 0.
        fillHandle();
        pStat->st_mode = modeOfKind(fFlags);
        if ((fFlags & __LIBC_FH_TYPEMASK) == F_DEV)
            pStat->st_rdev = dev_t(pFH->Inode);
    }
    corvx0::sys::logStat(uTS, __func__, pStat);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0\n");
    return 0;
}
