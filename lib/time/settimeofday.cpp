// settimeofday: the operating system's clock set from UTC, by the super-
// user only; the zone cannot be set.
#include <errno.h>
#include <sys/time.h>
#include <unistd.h>

#include "calendar.h"
#include "set_time.h"

int settimeofday(const struct timeval *ptv, const struct timezone *ptz)
{
    if (ptz) {
        errno = EINVAL;
        return -1;
    }
    if (geteuid() != 0) {
        errno = EPERM;
        return -1;
    }
    if (!ptv)
        return 0;
    corvx0::time::ensureZone();
    struct timeval tvLocal = *ptv;
    _gmt2loc(&tvLocal.tv_sec);
    return __settime(&tvLocal);
}
