// Byte-range locks of plain handles (F_SETLK, F_SETLKW): 64-bit ranges
// through DosSetFileLocksL, 32-bit ones through DosSetFileLocks where the
// large-file entry points are missing or refuse the request.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/signals.h>

#include "sys/back_io_internal.h"

namespace {

// Turns a struct flock into an absolute offset and length, puts that range in the unlock or the
// lock slot and passes both slots to the system. The 64-bit call goes first; the 32-bit one
// follows only if the large-file calls are absent or answer ERROR_INVALID_PARAMETER. Errors found
// here are negated errnos, while system failures go back as positive OS/2 codes for
// __libc_Back_ioFileControl to map.
constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_IO;
constexpr long long kWholeFile = 0x7FFFFFFFFFFFFFFFLL;
constexpr long long k31Bits = 0x7FFFFFFF;
constexpr char kFunction[] = "__fcntl_locking";

}  // namespace

int corvx0::sys::fileLocking(int fh, int iRequest, const struct flock *pFlock)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, kFunction, "fh=%d iRequest=%d pFlock=%p\n", fh, iRequest, pFlock);
    auto leave = [uTS](int rc, const char *pszWhy) {
        __libc_LogLeave(uTS, nullptr, kGroup, kFunction, "ret %d%s", rc, pszWhy);
        return rc;
    };
    if (!pFlock)
        return leave(-EINVAL, " - no struct flock\n");
    HFILE hFile = HFILE(fh);
    LONGLONG cbFile = 0;
    if (APIRET rc = queryFileSize(hFile, &cbFile); rc != NO_ERROR)
        return leave(int(rc), " - file size\n");

    // A zero l_len means up to the end of the file however far it grows, and kWholeFile stands for
    // that from here on.
    long long cbRange = pFlock->l_len ? pFlock->l_len : kWholeFile;
    long long offStart;
    switch (pFlock->l_whence) {
    case SEEK_SET:
        offStart = pFlock->l_start;
        break;
    case SEEK_CUR: {
        // Seeking by 0 from the current position moves nothing and returns where the handle
        // stands.
        off_t offCur = __libc_Back_ioSeek(fh, 0, SEEK_CUR);
        if (offCur < 0)
            return leave(int(offCur), " - tell\n");
        offStart = offCur + pFlock->l_start;
        break;
    }
    case SEEK_END:
        offStart = cbFile + pFlock->l_start;
        break;
    default:
        __libc_LogLeave(uTS, nullptr, kGroup, kFunction, "ret -EINVAL - Invalid l_whence=%d\n", pFlock->l_whence);
        return -EINVAL;
    }
    long long offEnd;
    // The whole-file length is left out of the overflow test because adding it to a start of 1 or
    // more would overflow and refuse a valid request. A negative start, as SEEK_END with a large
    // negative l_start can give, is refused.
    if (offStart < 0 || cbRange < 0
        || (cbRange != kWholeFile && __builtin_add_overflow(offStart, cbRange, &offEnd))) {
        __libc_LogLeave(uTS, nullptr, kGroup, kFunction, "ret -EINVAL - Invalid offStart=%llx cbRange=%llx\n",
                        offStart, cbRange);
        return -EINVAL;
    }

    FILELOCKL aRanges[2] = {};       // the unlock slot, then the lock slot
    ULONG fl = 0;
    switch (pFlock->l_type) {
    case F_UNLCK:
        aRanges[0] = {offStart, cbRange};
        break;
    case F_WRLCK:
        aRanges[1] = {offStart, cbRange};
        break;
    case F_RDLCK:
        aRanges[1] = {offStart, cbRange};
        fl = LOCK_SHARED;
        break;
    default:
        __libc_LogLeave(uTS, nullptr, kGroup, kFunction, "ret -EINVAL - Invalid l_type=%d\n", pFlock->l_type);
        return -EINVAL;
    }
    // F_SETLKW waits without limit, F_SETLK gives up at once if the range is taken.
    ULONG ulTimeout = iRequest == F_SETLKW ? ULONG(-1) : 0;
    // A wait that a signal interrupted goes on unless a handler without
    // SA_RESTART ran meanwhile.
    const unsigned uRestartMark = __libc_back_signalRestartMark();
    auto interruptedAndRestarts = [uRestartMark](APIRET rc) {
        return rc == ERROR_INTERRUPT && __libc_back_signalRestartable(uRestartMark);
    };

    if (__libc_gfHaveLFS) {
        APIRET rc;
        do
            rc = DosSetFileLocksL(hFile, &aRanges[0], &aRanges[1], ulTimeout, fl);
        while (interruptedAndRestarts(rc));
        // Success and the other errors are final; only this code leads on to the 32-bit call.
        if (rc != ERROR_INVALID_PARAMETER)
            return leave(int(rc), "\n");
    }
    // 32 bits: the whole-file length is the largest 32-bit one.
    if (offStart > k31Bits || (cbRange > k31Bits && cbRange != kWholeFile)
        || (cbRange != kWholeFile && offStart + cbRange > k31Bits)) {
        // Start 0x7FFFFFF0 with length 0xF ends at 0x7FFFFFFF and passes; length 0x10 gives
        // 0x80000000 and lands here.
        __libc_LogLeave(uTS, nullptr, kGroup, kFunction, "ret -EOVERFLOW\n");
        return -EOVERFLOW;
    }
    // The slot not in use keeps length 0 and is skipped by the loop, so it stays zeroed for the
    // system call.
    FILELOCK aRanges32[2] = {};
    for (int i = 0; i < 2; i++)
        if (aRanges[i].lRange)
            aRanges32[i] = {LONG(aRanges[i].lOffset),
                            aRanges[i].lRange == kWholeFile ? LONG(0xFFFFFFFF) : LONG(aRanges[i].lRange)};
    APIRET rc;
    do
        rc = DosSetFileLocks(hFile, &aRanges32[0], &aRanges32[1], ulTimeout, fl);
    while (interruptedAndRestarts(rc));
    return leave(int(rc), "\n");
}
