// mktime: the time_t of a local broken-down time. Out-of-range fields are
// normalised into the structure, together with tm_wday and tm_yday; the
// C locale's time zone has no daylight saving, so tm_isdst becomes 0.
#include <errno.h>
#include <time.h>

#include "broken_down.h"
#include "civil_days.h"

using namespace corvx0::time;

time_t mktime(struct tm *ptm)
{
    if (!ptm) {
        errno = EINVAL;
        return -1;
    }
    if (!_tzset_flag)
        tzset();
    // Months first, so that the day count starts from a real month.
    long long llMonth = (long long)ptm->tm_mon;
    long long llYear = (long long)ptm->tm_year + 1900 + llMonth / 12;
    llMonth %= 12;
    if (llMonth < 0) {
        llMonth += 12;
        llYear--;
    }
    long long llDays = daysFromCivil(llYear, unsigned(llMonth + 1), 1) + (long long)ptm->tm_mday - 1;
    long long llLocal = llDays * kSecondsPerDay + (long long)ptm->tm_hour * 3600 + (long long)ptm->tm_min * 60
                      + (long long)ptm->tm_sec;
    long long llUtc = llLocal + _timezone;
    struct tm tmNormal;
    if (llUtc < -2147483647LL - 1 || llUtc > 2147483647LL || !breakDown(llLocal, &tmNormal)) {
        errno = EOVERFLOW;
        return -1;
    }
    *ptm = tmNormal;
    return time_t(llUtc);
}
