// The wall clock: the operating system's local clock through __ftime,
// turned into UTC under TZ. The reading functions do not fail.
#include <sys/time.h>
#include <sys/timeb.h>
#include <time.h>

#include "calendar.h"
#include "ftime.h"

namespace {

// The clock as UTC; the daylight status of the moment (-1 on overflow).
int readUtc(struct timeb *ptb)
{
    corvx0::time::ensureZone();
    __ftime(ptb);
    return _loc2gmt(&ptb->time, -1);
}

}  // namespace

void ftime(struct timeb *ptb)
{
    const int iDst = readUtc(ptb);
    ptb->dstflag = iDst;
    ptb->timezone = _tzi.tz / 60;
}

time_t time(time_t *pt)
{
    struct timeb tb;
    ftime(&tb);
    if (pt)
        *pt = tb.time;
    return tb.time;
}

int gettimeofday(struct timeval *ptv, struct timezone *ptz)
{
    struct timeb tb;
    const int iDst = readUtc(&tb);
    if (ptv) {
        ptv->tv_sec = tb.time;
        ptv->tv_usec = long(tb.millitm) * 1000;
    }
    if (ptz) {
        ptz->tz_minuteswest = _tzi.tz / 60;
        ptz->tz_dsttime = iDst;
    }
    return 0;
}

double difftime(time_t t1, time_t t0)
{
    return double(t1) - double(t0);
}
