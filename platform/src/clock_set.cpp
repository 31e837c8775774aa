// DosSetDateTime. The system's clock is the host's, which a program of
// the system may not move: only the present is accepted as set.
#include <os2/errors.h>
#include <os2/sysinfo.h>
#include <stdlib.h>
#include <time.h>

#include "arena.h"
#include "async_events.h"
#include "local_time.h"

using os2::momentOfLocal;

namespace {

constexpr long kPresentSlackSeconds = 2;

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool validDateTime(const DATETIME &dt)
{
    static const unsigned char kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (dt.year < 1980 || dt.year > 2079 || dt.month < 1 || dt.month > 12 || dt.day < 1)
        return false;
    unsigned days = kDays[dt.month - 1] + (dt.month == 2 && leapYear(dt.year) ? 1 : 0);
    return dt.day <= days && dt.hours < 24 && dt.minutes < 60 && dt.seconds < 60 && dt.hundredths < 100 &&
           (dt.timezone == -1 || (dt.timezone >= -24 * 60 && dt.timezone <= 24 * 60));
}

// The moment the record names: local time, or time at timezone minutes
// west of UTC.
time_t momentOf(const DATETIME &dt)
{
    struct tm tm {};
    tm.tm_year = dt.year - 1900;
    tm.tm_mon = dt.month - 1;
    tm.tm_mday = dt.day;
    tm.tm_hour = dt.hours;
    tm.tm_min = dt.minutes;
    tm.tm_sec = dt.seconds;
    if (dt.timezone == -1) {
        tm.tm_isdst = -1;
        return momentOfLocal(&tm);
    }
    return timegm(&tm) + time_t(dt.timezone) * 60;
}

}  // namespace

extern "C" OS2API APIRET APIENTRY DosSetDateTime(PDATETIME pdt)
{
    os2::PlatformCall call;
    if (!pdt)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = os2::checkLowBuffer(pdt, sizeof(*pdt)); rc != NO_ERROR)
        return rc;
    if (!validDateTime(*pdt))
        return ERROR_TS_DATETIME;
    if (labs(long(momentOf(*pdt) - time(nullptr))) > kPresentSlackSeconds)
        return ERROR_ACCESS_DENIED;
    return NO_ERROR;
}
