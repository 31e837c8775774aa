// utimes, lutimes, futimes and utime: the back ends' results as errno and
// -1.
#include <errno.h>
#include <sys/time.h>
#include <utime.h>
#include <PellanLIBC/fsattrs.h>
#include <PellanLIBC/logging.h>

#include "misc/front_end_result.h"

namespace {

// Each entry point logs its arguments, hands the times to a back-end call and passes that call's
// result, with the log token, through frontEndResult for the return value. utime first turns its
// seconds into a timeval pair, so it shares the path-based back end with utimes.
constexpr unsigned kGroup = __LIBC_LOG_GRP_IO;

}  // namespace

extern "C" {

int utimes(const char *pszPath, const struct timeval *paTimes)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%s paTimes=%p\n", pszPath, paTimes);
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsFileTimesSet(pszPath, paTimes));
}

int lutimes(const char *pszPath, const struct timeval *paTimes)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%s paTimes=%p\n", pszPath, paTimes);
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsSymlinkTimesSet(pszPath, paTimes));
}

int futimes(int fh, const struct timeval *paTimes)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "fh=%d paTimes=%p\n", fh, paTimes);
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsFileTimesSetFH(fh, paTimes));
}

int utime(const char *pszPath, const struct utimbuf *pTimes)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%s pTimes=%p\n", pszPath, pTimes);
    // Tested before any field is read; the null goes on to the back end just as a null paTimes
    // does in utimes.
    if (!pTimes)
        return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsFileTimesSet(pszPath, nullptr));
    // Access time first, then modification time, with zero microseconds: actime 100 and modtime
    // 200 give {100, 0}, {200, 0}.
    const struct timeval aTimes[2] = {{pTimes->actime, 0}, {pTimes->modtime, 0}};
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsFileTimesSet(pszPath, aTimes));
}

}  // extern "C"
