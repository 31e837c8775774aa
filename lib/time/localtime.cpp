// localtime: UTC seconds to the fields of local time under TZ.
#include <PellanLIBC/thread.h>

#include "calendar.h"

// Shifts the seconds to local time, breaks them down as if UTC, then replaces the resulting
// tm_isdst of -1 with the daylight result; localtime shares gmtime's per-thread buffer.
struct tm *_localtime64_r(const long long *pt, struct tm *ptm)
{
    corvx0::time::ensureZone();
    long long ll = *pt;
    const int iDst = _gmt2loc64(&ll);
    if (!_gmtime64_r(&ll, ptm))
        return nullptr;
    ptm->tm_isdst = iDst;
    return ptm;
}

struct tm *localtime_r(const time_t *pt, struct tm *ptm)
{
    const long long ll = *pt;
    return _localtime64_r(&ll, ptm);
}

struct tm *localtime(const time_t *pt)
{
    return localtime_r(pt, &__libc_threadCurrent()->GmTimeAndLocalTimeBuf);
}
