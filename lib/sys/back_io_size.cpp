// The size of a plain file. Growth is zero filled from __libc_gachZeros
// unless the file system zeroes what a file gains; a failed fill puts the
// old size and position back.
#include <errno.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/fsinfo.h>
#include <PellanLIBC/logging.h>

#include "sys/back_io_internal.h"

namespace {

// Changes a file's size through the 64-bit or the 32-bit system call and, where growth needs it,
// writes zeros over the new part in pieces. The helpers setSize, seekTo and zeroFill hide the two
// widths and pass OS/2 codes up; __libc_Back_ioFileSizeSet turns the final one into a negated
// errno. The zeros are written at the handle's own position, so that is saved first and restored
// afterwards.
constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_IO;
// Both the largest single write and the size of __libc_gachZeros, so a write cannot read past the
// array.
constexpr ULONG kZeroPiece = 61440;
constexpr LONGLONG k31Bits = 0x7FFFFFFF;

APIRET setSize(HFILE hFile, LONGLONG cb)
{
    if (__libc_gfHaveLFS)
        return DosSetFileSizeL(hFile, cb);
    return cb > k31Bits ? ERROR_INVALID_PARAMETER : DosSetFileSize(hFile, ULONG(cb));
}

// If poffOld is given, the old position is read before the move, since afterwards it would be
// gone.
APIRET seekTo(HFILE hFile, LONGLONG off, LONGLONG *poffOld)
{
    if (__libc_gfHaveLFS) {
        LONGLONG llDummy;
        if (poffOld) {
            if (APIRET rc = DosSetFilePtrL(hFile, 0, FILE_CURRENT, poffOld); rc != NO_ERROR)
                return rc;
        }
        return DosSetFilePtrL(hFile, off, FILE_BEGIN, &llDummy);
    }
    ULONG ul;
    if (poffOld) {
        if (APIRET rc = DosSetFilePtr(hFile, 0, FILE_CURRENT, &ul); rc != NO_ERROR)
            return rc;
        *poffOld = ul;
    }
    return DosSetFilePtr(hFile, LONG(off), FILE_BEGIN, &ul);
}

// Writes zeros over [offOld, cbNew) and puts the position back.
APIRET zeroFill(HFILE hFile, LONGLONG offOld, LONGLONG cbNew)
{
    LONGLONG offSaved = 0;
    APIRET rc = seekTo(hFile, offOld, &offSaved);
    if (rc != NO_ERROR)
        return rc;
    // Growing from 1000 to 100000 leaves 99000 bytes, written as 61440 and then 37560. A short
    // write just leaves more for the next round.
    for (LONGLONG cbLeft = cbNew - offOld; cbLeft > 0;) {
        ULONG cb = cbLeft > kZeroPiece ? kZeroPiece : ULONG(cbLeft);
        ULONG cbDone = 0;
        rc = DosWrite(hFile, __libc_gachZeros, cb, &cbDone);
        // Success without progress would loop forever, so it counts as a full disk.
        if (rc == NO_ERROR && cbDone == 0)
            rc = ERROR_DISK_FULL;
        if (rc != NO_ERROR)
            break;
        cbLeft -= cbDone;
    }
    // The position goes back even after a failed write, and the write's error takes precedence
    // over one from this seek.
    APIRET rc2 = seekTo(hFile, offSaved, nullptr);
    return rc != NO_ERROR ? rc : rc2;
}

}  // namespace

APIRET corvx0::sys::queryFileSize(HFILE hFile, LONGLONG *pcb)
{
    if (__libc_gfHaveLFS) {
        FILESTATUS3L st;
        APIRET rc = DosQueryFileInfo(hFile, FIL_STANDARDL, &st, sizeof(st));
        *pcb = st.cbFile;
        return rc;
    }
    FILESTATUS3 st;
    APIRET rc = DosQueryFileInfo(hFile, FIL_STANDARD, &st, sizeof(st));
    *pcb = st.cbFile;
    return rc;
}

extern "C" {

const char __libc_gachZeros[kZeroPiece] = {};

int __libc_Back_ioFileSizeSet(int fh, off_t cbFile, int fZero)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "fh=%d cbFile=%#llx fZero=%d\n", fh, cbFile, fZero);
    corvx0::sys::HeldHandle h(fh);
    if (h.rc() != 0) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", h.rc());
        return h.rc();
    }
    if (h->pOps) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -EOPNOTSUPP\n");
        return -EOPNOTSUPP;
    }
    if (cbFile < 0) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -EINVAL\n");
        return -EINVAL;
    }
    HFILE hFile = HFILE(fh);
    LONGLONG cbOld = 0;
    APIRET rc = corvx0::sys::queryFileSize(hFile, &cbOld);
    if (rc == NO_ERROR && cbOld == cbFile) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0 - same size\n");
        return 0;
    }
    // Checked here so that the caller gets -EOVERFLOW; setSize would answer with
    // ERROR_INVALID_PARAMETER.
    if (rc == NO_ERROR && !__libc_gfHaveLFS && cbFile > k31Bits) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -EOVERFLOW\n");
        return -EOVERFLOW;
    }
    if (rc == NO_ERROR)
        rc = setSize(hFile, cbFile);
    // Zeros are written only for growth and only on request. A handle without file system
    // information counts as one whose new bytes are not zeroed.
    if (rc == NO_ERROR && cbFile > cbOld && fZero && !(h->pFsInfo && h->pFsInfo->fZeroNewBytes)) {
        rc = zeroFill(hFile, cbOld, cbFile);
        if (rc != NO_ERROR)
            setSize(hFile, cbOld);
    }
    // The result of shrinking back is not kept, so the caller sees why the fill failed.
    int iRet = rc == NO_ERROR ? 0 : -__libc_native2errno(rc);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", iRet);
    return iRet;
}

}  // extern "C"
