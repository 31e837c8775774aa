// Days since 1970-01-01 of a date of the proleptic Gregorian calendar and
// back, for any year an int holds.
#ifndef LIB_TIME_CIVIL_DAYS_H
#define LIB_TIME_CIVIL_DAYS_H

namespace corvx0::time {

// Converts both ways by arithmetic alone, in eras of 400 years or 146097 days, with years that
// begin in March.
constexpr long long kSecondsPerDay = 86400;

// Year y (full), month m (1-12), day d (1-31).
constexpr long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // January and February belong to the year before, so the leap day comes last and shifts no
    // month.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe within 0-399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 2000-03-01 is day 0 of era 5: 730485 - 719468 = 11017.
    return era * 146097 + (long long)doe - 719468;
}

struct Civil {
    long long y;
    unsigned m;     // 1-12
    unsigned d;     // 1-31
};

constexpr Civil civilFromDays(long long z)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The corrections take out the leap days before dividing by 365.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // Undoes the March shift for January and February.
    return {(long long)yoe + era * 400 + (m <= 2), m, d};
}

constexpr bool isLeap(long long y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

static_assert(daysFromCivil(1970, 1, 1) == 0 && daysFromCivil(2000, 3, 1) == 11017);
static_assert(civilFromDays(11017).y == 2000 && civilFromDays(11017).m == 3 && civilFromDays(-1).d == 31);

}  // namespace corvx0::time

#endif
