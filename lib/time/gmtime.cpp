// gmtime: UTC seconds to fields, for 1900-01-01 to 2059-01-01 23:59:59.
#include <PellanLIBC/thread.h>

#include "calendar.h"

using namespace corvx0::time;

// Splits UTC seconds into days and time of day, then finds year and month by table lookup. Time of
// day and weekday are stored before the range check, so a null return leaves those four fields
// changed.
struct tm *_gmtime64_r(const long long *pt, struct tm *ptm)
{
    long long llDays = *pt / 86400, llSecs = *pt % 86400;
    // Division truncates toward zero, so -1 is first day 0, second -1; the correction makes it day
    // -1, 23:59:59.
    if (llSecs < 0) {
        llSecs += 86400;
        --llDays;
    }
    ptm->tm_sec = int(llSecs % 60);
    ptm->tm_min = int(llSecs / 60 % 60);
    ptm->tm_hour = int(llSecs / 3600);
    ptm->tm_wday = int(((llDays + 4) % 7 + 7) % 7);
    if (llDays < kFirstDay || llDays > kLastDay)
        return nullptr;
    const int iYear = yearIndexOf(llDays);
    const int iYday = int(llDays - _year_day[iYear]);
    const short *pMonths = monthStarts(kFirstYear + iYear);
    int iMon = 11;
    while (pMonths[iMon] > iYday)
        --iMon;
    ptm->tm_year = iYear;
    ptm->tm_yday = iYday;
    ptm->tm_mon = iMon;
    ptm->tm_mday = iYday - pMonths[iMon] + 1;
    ptm->tm_isdst = -1;
    return ptm;
}

struct tm *gmtime_r(const time_t *pt, struct tm *ptm)
{
    const long long ll = *pt;
    return _gmtime64_r(&ll, ptm);
}

struct tm *gmtime(const time_t *pt)
{
    return gmtime_r(pt, &__libc_threadCurrent()->GmTimeAndLocalTimeBuf);
}
