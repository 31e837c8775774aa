// The broken-down form of a count of seconds since 1970.
#include "broken_down.h"

#include "civil_days.h"

namespace corvx0::time {

// Splits the count into whole days and a rest within the day, from which date and clock are
// derived separately.
bool breakDown(long long llSeconds, struct tm *ptm)
{
    long long llDays = llSeconds / kSecondsPerDay;
    long long llRest = llSeconds % kSecondsPerDay;
    // Division truncates toward zero: -1 becomes day -1 with rest 86399, 23:59:59.
    if (llRest < 0) {
        llRest += kSecondsPerDay;
        llDays--;
    }
    const Civil c = civilFromDays(llDays);
    const long long llYear = c.y - 1900;
    // Tested before the first store, so a failure leaves *ptm unchanged.
    if (llYear < -2147483647LL - 1 || llYear > 2147483647LL)
        return false;
    ptm->tm_sec = int(llRest % 60);
    ptm->tm_min = int(llRest / 60 % 60);
    ptm->tm_hour = int(llRest / 3600);
    ptm->tm_mday = int(c.d);
    ptm->tm_mon = int(c.m) - 1;
    ptm->tm_year = int(llYear);
    // Adding 11 keeps it positive: day -1 gives 10 % 7 = 3, Wednesday.
    ptm->tm_wday = int(((llDays % 7) + 11) % 7);       // 1970-01-01 was a Thursday
    ptm->tm_yday = int(llDays - daysFromCivil(c.y, 1, 1));
    ptm->tm_isdst = 0;
    return true;
}

}  // namespace corvx0::time
