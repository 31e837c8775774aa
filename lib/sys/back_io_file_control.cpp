// fcntl's back end: the kind's own control routine, or the standard one of
// plain files, devices and pipes, whose descriptor flags and status flags
// live in the table entry and whose no-inherit flag the system keeps too.
#include <errno.h>
#include <fcntl.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/os2calls.h>

#include "sys/back_io_internal.h"

namespace {

// Looks up a descriptor and hands the request either to the control routine of its kind or to the
// standard one, which works on the flag word of the table entry. Results come in two forms on the
// way up, positive OS/2 codes and negated errnos, and the outer function turns the first into the
// second before returning. The request's own value travels separately through prc, which ends up
// as -1 on failure.
constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_IO;
constexpr unsigned kGetFlMask = 0x7108F;    // access mode, O_NONBLOCK, O_APPEND, O_SYNC, O_NOINHERIT, O_DIRECT,
                                            // O_BINARY, O_TEXT
constexpr unsigned kSetFlMask = 0x7008C;    // O_NONBLOCK, O_APPEND, O_SYNC, O_DIRECT, O_BINARY, O_TEXT
// The descriptor flags take four bits of fFlags, shifted up so that they share the word with the
// O_ flags; F_GETFD shifts them down again.
constexpr unsigned kFdFlagsMask = 0xFU << __LIBC_FH_FDFLAGS_SHIFT;
constexpr unsigned kCloExec = FD_CLOEXEC << __LIBC_FH_FDFLAGS_SHIFT;

// Asks the system for the handle state before trusting the entry, since a direct system call can
// change inheritance behind the table's back. Returns 0 or a positive OS/2 code, and sets *prc
// only on success.
int getFd(__LIBC_PFH pFH, int fh, int *prc)
{
    ULONG fulState = 0;
    if (APIRET rc = SafeDosQueryFHState(HFILE(fh), &fulState); rc != NO_ERROR) {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "__libc_Back_ioFileControlStandard",
                      "DosQueryFHState(%d,) failed rc=%d! was handle closed?\n", fh, int(rc));
        return int(rc);
    }
    unsigned fFlags = __atomic_load_n(&pFH->fFlags, __ATOMIC_RELAXED);
    bool fSystem = (fulState & OPEN_FLAGS_NOINHERIT) != 0;
    if (fSystem != ((fFlags & __LIBC_FH_NOINHERIT_MASK) != 0)) {
        // The program changed the handle's state itself: the system wins.
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "__libc_Back_ioFileControlStandard",
                      "Inherit flags are out of sync for file fh %d (%#x)! fulState=%08lx fFlags=%08x\n", fh, fh,
                      fulState, fFlags);
        unsigned fNew;
        // A failed exchange reloads fFlags, so fNew is worked out again from the fresh word and a
        // concurrent change to other bits is not lost.
        do {
            fNew = fSystem ? fFlags | O_NOINHERIT | kCloExec : fFlags & ~unsigned(O_NOINHERIT | kCloExec);
        } while (!__atomic_compare_exchange_n(&pFH->fFlags, &fFlags, fNew, false, __ATOMIC_SEQ_CST,
                                              __ATOMIC_RELAXED));
        fFlags = fNew;
    }
    *prc = int(fFlags >> __LIBC_FH_FDFLAGS_SHIFT);
    return 0;
}

}  // namespace

extern "C" {

int __libc_Back_ioFileControlStandard(__LIBC_PFH pFH, int fh, int iRequest, int iArg, int *prc)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pFH=%p fh=%d iRequest=%d iArg=%#x\n", pFH, fh,
                                   iRequest, iArg);
    int rc = 0;
    switch (iRequest) {
    case F_GETFD:
        rc = getFd(pFH, fh, prc);
        break;
    case F_SETFD: {
        unsigned fNew = (pFH->fFlags & ~kFdFlagsMask) | ((unsigned(iArg) << __LIBC_FH_FDFLAGS_SHIFT) & kFdFlagsMask);
        // FD_CLOEXEC and O_NOINHERIT say the same thing in two places and must change together, or
        // the two views of inheritance would disagree.
        fNew = iArg & FD_CLOEXEC ? fNew | O_NOINHERIT : fNew & ~unsigned(O_NOINHERIT);
        rc = __libc_FHSetFlags(pFH, fh, fNew);
        *prc = 0;
        break;
    }
    case F_GETFL:
        *prc = int(pFH->fFlags & kGetFlMask);
        break;
    case F_SETFL:
        // Bits outside the mask, such as the access mode, keep their present value whatever iArg
        // holds.
        rc = __libc_FHSetFlags(pFH, fh, (pFH->fFlags & ~kSetFlMask) | (unsigned(iArg) & kSetFlMask));
        *prc = 0;
        break;
    case F_GETLK:
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -EINVAL - F_GETLK is not implemented!\n");
        return -EINVAL;
    case F_SETLK:
    case F_SETLKW:
        // For the lock requests iArg carries the address of a struct flock.
        rc = corvx0::sys::fileLocking(fh, iRequest, reinterpret_cast<const struct flock *>(iArg));
        break;
    default:
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -EINVAL - Invalid iRequest %#x\n", iRequest);
        return -EINVAL;
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d *prc=%d\n", rc, *prc);
    return rc;
}

int __libc_Back_ioFileControl(int fh, int iRequest, int iArg, int *prc)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "fh=%d iRequest=%d iArg=%#x prc=%p\n", fh, iRequest,
                                   iArg, prc);
    __LIBC_PFH pFH;
    if (int rc = __libc_FHEx(fh, &pFH); rc != 0) {
        *prc = -1;
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d - Invalid filehandle %d\n", rc, fh);
        return rc;
    }
    *prc = 0;
    // A null pOps marks a plain handle. A kind that has operations but no control routine refuses
    // the request with -EINVAL.
    int rc = !pFH->pOps                  ? __libc_Back_ioFileControlStandard(pFH, fh, iRequest, iArg, prc)
             : pFH->pOps->pfnFileControl ? pFH->pOps->pfnFileControl(pFH, fh, iRequest, iArg, prc)
                                         : -EINVAL;
    // Only positive values are OS/2 codes, as getFd and fileLocking return them; a negative one is
    // already an errno and must not be mapped again.
    if (rc > 0)
        rc = -__libc_native2errno(unsigned(rc));
    if (rc != 0)
        *prc = -1;
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d *prc=%d\n", rc, *prc);
    return rc;
}

}  // extern "C"
