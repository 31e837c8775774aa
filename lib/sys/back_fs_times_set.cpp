// utimes' back ends: the access and modification times as OS/2 file
// times, in local time with their 2-second steps; the creation time stays.
#include <string.h>
#include <sys/time.h>
#include <sys/timeb.h>
#include <time.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/findfirst.h>
#include <PellanLIBC/fsattrs.h>

#include "../time/ftime.h"
#include "back_fs_attrs_common.h"

namespace {

using namespace corvx0::fsattrs;

// Stores the two times, given in UTC or now, as local file times.
void storeTimes(const struct timeval *paTimes, FILESTATUS3 *pfs)
{
    time_t tAccess, tWrite;
    if (paTimes) {
        // _gmt2loc needs the time zone, which is set up here if nothing has done so yet.
        if (!__atomic_load_n(&_tzset_flag, __ATOMIC_ACQUIRE))
            tzset();
        // Only whole seconds are taken; the microseconds of both entries are dropped.
        tAccess = paTimes[0].tv_sec;
        tWrite = paTimes[1].tv_sec;
        _gmt2loc(&tAccess);
        _gmt2loc(&tWrite);
    } else {
        // Without given times both stamps get the same present moment, which is stored without
        // going through _gmt2loc.
        struct timeb tb;
        __ftime(&tb);
        tAccess = tWrite = tb.time;
    }
    unsigned short usTime, usDate;
    // The conversion yields plain 16-bit words while the record has bit-field structures of the
    // same size, hence the copies of 2 bytes.
    __libc_back_timeUnix2FileTime(tAccess, &usTime, &usDate);
    memcpy(&pfs->ftimeLastAccess, &usTime, 2);
    memcpy(&pfs->fdateLastAccess, &usDate, 2);
    __libc_back_timeUnix2FileTime(tWrite, &usTime, &usDate);
    memcpy(&pfs->ftimeLastWrite, &usTime, 2);
    memcpy(&pfs->fdateLastWrite, &usDate, 2);
}

}  // namespace

extern "C" {

int __libc_back_fsNativeFileTimesSet(const char *pszNativePath, const struct timeval *paTimes)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszNativePath=%s paTimes=%p\n", pszNativePath, paTimes);
    if (isPipePath(pszNativePath)) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -ENOENT\n");
        return -ENOENT;
    }
    FILESTATUS3 fs;
    // The set call takes a whole status record, so the present one is read first and only its four
    // access and write fields are changed. That keeps the creation time and the attributes. If the
    // read fails, nothing is written.
    APIRET rc = DosQueryPathInfo(pszNativePath, FIL_STANDARD, &fs, sizeof(fs));
    if (rc == NO_ERROR) {
        storeTimes(paTimes, &fs);
        rc = DosSetPathInfo(pszNativePath, FIL_STANDARD, &fs, sizeof(fs), 0);
    }
    const int rcErr = rc == NO_ERROR ? 0 : -__libc_native2errno(rc);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rcErr);
    return rcErr;
}

// Follows a link in the last component, so the times of its target change.
int __libc_Back_fsFileTimesSet(const char *pszPath, const struct timeval *paTimes)
{
    return byPath(__func__, pszPath, kFollow,
                  [=](const char *psz) { return __libc_back_fsNativeFileTimesSet(psz, paTimes); });
}

// Differs from the file call only in kNoFollow, which makes the link's own times change.
int __libc_Back_fsSymlinkTimesSet(const char *pszPath, const struct timeval *paTimes)
{
    return byPath(__func__, pszPath, kNoFollow,
                  [=](const char *psz) { return __libc_back_fsNativeFileTimesSet(psz, paTimes); });
}

int __libc_Back_fsFileTimesSetFH(int fh, const struct timeval *paTimes)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "fh=%d paTimes=%p\n", fh, paTimes);
    __LIBC_PFH pFH;
    const char *pszPath;
    int rc;
    // True means that byKind has settled the call and rc is its result. Otherwise the descriptor
    // is used as a native handle, and pszPath may be null.
    if (byKind(fh, &pFH, &pszPath, [=](const char *psz) { return __libc_back_fsNativeFileTimesSet(psz, paTimes); }, &rc)) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
        return rc;
    }
    FILESTATUS3 fs;
    APIRET rcOS2 = DosQueryFileInfo(HFILE(fh), FIL_STANDARD, &fs, sizeof(fs));
    if (rcOS2 == NO_ERROR) {
        storeTimes(paTimes, &fs);
        rcOS2 = DosSetFileInfo(HFILE(fh), FIL_STANDARD, &fs, sizeof(fs));
        // The handle may not allow the change, for instance when it was opened without write
        // access, so the same record is tried again by path. The second result then replaces the
        // first; without a path the handle's error stands.
        if (rcOS2 != NO_ERROR && pszPath) {
            __libc_LogMsg(uTS, nullptr, kGroup, __func__, "DosSetFileInfo(%d,,,) -> %d\n", fh, int(rcOS2));
            rcOS2 = DosSetPathInfo(pszPath, FIL_STANDARD, &fs, sizeof(fs), 0);
            if (rcOS2 != NO_ERROR)
                __libc_LogMsg(uTS, nullptr, kGroup, __func__, "DosSetPathInfo('%s',,,) -> %d\n", pszPath, int(rcOS2));
        }
    }
    rc = rcOS2 == NO_ERROR ? 0 : -__libc_native2errno(rcOS2);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
    return rc;
}

}  // extern "C"
