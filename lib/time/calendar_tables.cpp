// The calendar tables: the days of the year before each month, leap and
// common, and the days from 1970-01-01 to 1 January of 1900-2059.
#include "calendar.h"

namespace {

// Builds the year table at compile time and answers lookups between days and years: yearIndexOf
// searches the table, while dayNumber computes its count by formula and needs none.
struct YearDays {
    short as[161];
};

constexpr YearDays yearDays()
{
    YearDays t{};
    long d = -25567;  // 1900-01-01
    for (int i = 0; i < 160; ++i) {
        t.as[i] = short(d);
        const int y = 1900 + i;
        d += (y % 4 == 0 && y % 100 != 0) || y % 400 == 0 ? 366 : 365;
    }
    // An end mark above every real entry.
    t.as[160] = 0x7fff;
    return t;
}

constexpr YearDays kYearDays = yearDays();

}  // namespace

extern "C" {
const short _month_day_leap[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, -1};
const short _month_day_non_leap[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, -1};
const short _year_day[161] = {
#define Y(i) kYearDays.as[i]
#define Y10(i) Y(i), Y(i + 1), Y(i + 2), Y(i + 3), Y(i + 4), Y(i + 5), Y(i + 6), Y(i + 7), Y(i + 8), Y(i + 9)
    Y10(0),   Y10(10),  Y10(20),  Y10(30),  Y10(40),  Y10(50),  Y10(60),  Y10(70),
    Y10(80),  Y10(90),  Y10(100), Y10(110), Y10(120), Y10(130), Y10(140), Y10(150), Y(160),
#undef Y10
#undef Y
};
}

// Checks the running sum at 1970 and at the last year.
static_assert(kYearDays.as[70] == 0 && kYearDays.as[159] == 32507);

namespace corvx0::time {

int yearIndexOf(long long d)
{
    int lo = 0, hi = kYears - 1;
    while (lo < hi) {
        // Rounded up, so that lo = mid always advances. Days before the table give 0, days after
        // it 159.
        const int mid = (lo + hi + 1) / 2;
        if (_year_day[mid] <= d)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

long long dayNumber(long long y, long long m, long long d)
{
    if (y < 1582 || y > 5883515)
        return -1;
    // Counts 31 days a month; from March the excess is taken off, for March (12 + 23) / 10 = 3.
    // January and February count leap days only up to the year before: 1970-01-01 gives 719051 +
    // 492 - 15 = 719528.
    long long n = y * 365 + m * 31 + d - 31;
    if (m >= 3)
        n -= (4 * m + 23) / 10;
    else
        --y;
    return n + y / 4 - (y / 100 * 3 + 3) / 4;
}

}  // namespace corvx0::time

int _day(int y, int m, int d)
{
    const long long n = corvx0::time::dayNumber(y, m, d);
    return n >= 0 && n <= 2147483647 ? int(n) : -1;
}
