// __settime: a local time since 1970 written to the operating system's
// clock, the record's zone kept; dates after the calendar tables' last
// year (every negative time among them) are refused.
#include <os2.h>
#include <PellanLIBC/os2calls.h>

#include "calendar.h"
#include "set_time.h"

using namespace corvx0::time;

int __settime(const struct timeval *ptvLocal)
{
    DATETIME dt;
    if (DosGetDateTime(&dt) != NO_ERROR)
        return -1;
    const unsigned long long s = (unsigned long)ptvLocal->tv_sec + (unsigned long long)(ptvLocal->tv_usec / 1000000);
    const unsigned long long ullDays = s / 86400, ullSecs = s % 86400;
    if (ullDays > (unsigned long long)kLastDay + 365)
        return -1;
    const long long llDay = (long long)ullDays;
    const int iYear = yearIndexOf(llDay);
    const int iYday = int(llDay - _year_day[iYear]);
    const short *pMonths = monthStarts(kFirstYear + iYear);
    if (iYear == kYears - 1 && iYday >= (isLeap(kFirstYear + iYear) ? 366 : 365))
        return -1;
    int iMon = 11;
    while (pMonths[iMon] > iYday)
        --iMon;
    dt.hours = UCHAR(ullSecs / 3600);
    dt.minutes = UCHAR(ullSecs / 60 % 60);
    dt.seconds = UCHAR(ullSecs % 60);
    dt.hundredths = UCHAR(ptvLocal->tv_usec / 10000 % 100);
    dt.day = UCHAR(iYday - pMonths[iMon] + 1);
    dt.month = UCHAR(iMon + 1);
    dt.year = USHORT(kFirstYear + iYear);
    dt.weekday = 0;
    return SafeDosSetDateTime(&dt) == NO_ERROR ? 0 : -1;
}
