// mktime: local fields to UTC seconds, normalising the record; __mktime64
// and _mktime: fields taken as UTC as they stand (operating-system file
// dates).
#include <limits.h>

#include "calendar.h"

using namespace corvx0::time;

namespace {

// The seconds of the fields as they stand; false for a year out of range.
bool secondsOf(const struct tm *ptm, long long *pll)
{
    const long long llDay = dayNumber((long long)ptm->tm_year + 1900, ptm->tm_mon + 1, ptm->tm_mday);
    if (llDay < 0)
        return false;
    *pll = (llDay - kDayNumberOf1970) * 86400 + ptm->tm_sec + 60LL * ptm->tm_min + 3600LL * ptm->tm_hour;
    return true;
}

}  // namespace

long long _mktime64(struct tm *ptm)
{
    ensureZone();
    long long llYear = (long long)ptm->tm_year + ptm->tm_mon / 12;
    int iMon = ptm->tm_mon % 12;
    if (iMon < 0) {
        iMon += 12;
        --llYear;
    }
    if (llYear < INT_MIN || llYear > INT_MAX)
        return -1;
    ptm->tm_year = int(llYear);
    ptm->tm_mon = iMon;
    long long ll;
    if (!secondsOf(ptm, &ll) || ll == -1 || _loc2gmt64(&ll, ptm->tm_isdst) == -1)
        return -1;
    long long llLocal = ll;
    struct tm tm;
    const int iDst = _gmt2loc64(&llLocal);
    if (iDst == -1 || !_gmtime64_r(&llLocal, &tm))
        return -1;
    *ptm = tm;
    ptm->tm_isdst = iDst;
    return ll;
}

time_t mktime(struct tm *ptm)
{
    const long long ll = _mktime64(ptm);
    return ll >= INT_MIN && ll <= INT_MAX ? time_t(ll) : -1;
}

long long __mktime64(struct tm *ptm)
{
    long long ll;
    return secondsOf(ptm, &ll) ? ll : -1;
}

unsigned long _mktime(struct tm *ptm)
{
    const long long ll = __mktime64(ptm);
    return ll >= 0 && ll <= 0xffffffffLL ? (unsigned long)ll : 0xffffffffUL;
}
