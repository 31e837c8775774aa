// The date and time texts in a program of the runtime:
//   strftime   the conversions, modifiers and sizes, one table
//   strptime   the parser's conversions and completions, one table
//   roundtrip  strptime(strftime(tm)) over dates and formats, C and de_DE
//   asctime    the fixed form, with fields out of range
//   nesting    a locale format naming itself, in both directions
//   clocks     time, gettimeofday, ftime and times; settimeofday's refusals
//   now        prints time, gettimeofday and ftime seconds for the driver
//   eastern    under EST5EDT, gettimeofday against the system's local clock
//   settime    settimeofday as the superuser and after giving up the rights
#include <limits.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <errno.h>
#include <sys/time.h>
#include <sys/timeb.h>
#include <sys/times.h>
#include <time.h>
#include <os2.h>
#include <PellanLIBC/locale.h>

#include "../../str/programs/checks.h"

namespace {

struct tm date(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    struct tm tm = {};
    tm.tm_year = y - 1900, tm.tm_mon = m - 1, tm.tm_mday = d;
    tm.tm_hour = hh, tm.tm_min = mm, tm.tm_sec = ss, tm.tm_isdst = -1;
    if (_mktime64(&tm) == -1)
        CHECK(!"mktime of a test date");
    return tm;
}

void checkStrftime()
{
    setenv("TZ", "EST5EDT", 1);
    tzset();
    struct tm tmSunday = date(2017, 1, 1);        // a Sunday
    struct tm tmFive = date(2024, 3, 5, 7, 8, 9);  // a Tuesday
    struct tm tmSummer = date(2024, 7, 14, 23, 0, 0);
    struct tm tmOdd = tmFive;
    tmOdd.tm_wday = 7, tmOdd.tm_mon = -1, tmOdd.tm_isdst = -1;
    static const struct {
        const struct tm *ptm;
        const char *pszFormat, *pszWant;
    } cases[] = {
        {&tmSunday, "%U %W %j %w", "01 00 001 0"},
        {&tmFive, "%C %y %Y", "20 24 2024"},
        {&tmFive, "[%e] [%1d] [%1e] [%d]", "[ 5] [5] [5] [05]"},
        {&tmFive, "%H %I %M %S %p %1H %1I", "07 07 08 09 AM 7 7"},
        {&tmSummer, "%I %p %r", "11 PM 11:00:00 PM"},
        {&tmFive, "%a %A %b %h %B", "Tue Tuesday Mar Mar March"},
        {&tmFive, "%D|%F|%T", "03/05/24|2024-03-05|07:08:09"},
        {&tmFive, "%c|%x|%X", "Tue Mar  5 07:08:09 2024|03/05/24|07:08:09"},
        {&tmFive, "%Z %EY %Om %%", "EST 2024 03 %"},
        {&tmSummer, "%Z", "EDT"},
        {&tmOdd, "[%Z][%a][%A][%b][%B]", "[][?][?][?][?]"},
        {&tmFive, "a%Qb%zc%~d", "abcd"},
        {&tmFive, "%n%t%", "\n\t%"},
        {&tmFive, "", ""},
    };
    char ach[128];
    for (const auto &c : cases) {
        const size_t cch = strftime(ach, sizeof ach, c.pszFormat, c.ptm);
        CHECK_EQ_IN(cch, strlen(c.pszWant), c.pszFormat);
        CHECK_IN(!strcmp(ach, c.pszWant), c.pszFormat);
    }
    // The text and its NUL must fit; a piece does not go in half.
    CHECK_EQ(strftime(ach, 11, "%Y-%m-%d", &tmFive), 10);
    CHECK_EQ(strftime(ach, 10, "%Y-%m-%d", &tmFive), 0);
    CHECK_EQ(strftime(ach, 3, "%B", &tmFive), 0);
    CHECK_EQ(strftime(ach, 1, "", &tmFive), 0);
    CHECK_EQ(strftime(ach, 0, "", &tmFive), 0);
}

void checkStrptime()
{
    static const struct {
        const char *pszText, *pszFormat;
        bool fOk;
        int year, mon, mday, hour, wday, yday;  // -9: not checked
        int cchLeft;
    } cases[] = {
        {"12:30 pm", "%I:%M %p", true, -9, -9, -9, 12, -9, -9, 0},
        {"12:30 am", "%I:%M %p", true, -9, -9, -9, 0, -9, -9, 0},
        {"1:05 PM", "%I:%M %p", true, -9, -9, -9, 13, -9, -9, 0},
        {"pm", "%p", false},
        {"13 pm", "%H %p", false},
        {"68", "%y", true, 168, -9, -9, -9, -9, -9, 0},
        {"69", "%y", true, 69, -9, -9, -9, -9, -9, 0},
        {"99", "%Y", false},
        {"1899", "%Y", false},
        {"20 24", "%C %y", true, 124, -9, -9, -9, -9, -9, 0},
        {"19 1999", "%C %Y", true, 99, -9, -9, -9, -9, -9, 0},
        {"2024 060", "%Y %j", true, 124, 1, 29, -9, 4, 59, 0},
        {"2023 060", "%Y %j", true, 123, 2, 1, -9, 3, 59, 0},
        {"2018 01 0", "%Y %U %w", true, 118, 0, 7, -9, 0, 6, 0},
        {"2018 00 0", "%Y %U %w", true, 117, 11, 31, -9, 0, 364, 0},
        {"2018 01 1", "%Y %W %w", true, 118, 0, 1, -9, 1, 0, 0},
        {"2020 52 4", "%Y %U %w", true, 120, 11, 31, -9, 4, 365, 0},
        {"2021 53 6", "%Y %U %w", true, 122, 0, 8, -9, 6, 7, 0},  // a day of the next year
        {"Thursday 2024-02-29", "%A %F", true, 124, 1, 29, -9, 4, 59, 0},
        {"thu FEB 29 2024", "%a %b %d %Y", true, 124, 1, 29, -9, 4, 59, 0},
        {"2024-02-29", "%Y-%m-%d", true, 124, 1, 29, -9, 4, 59, 0},
        {"3/4/05 rest", "%D", true, 105, 2, 4, -9, 5, 62, 5},
        {"  7", "%d", true, -9, -9, 7, -9, -9, -9, 0},
        {"123", "%d", true, -9, -9, 12, -9, -9, -9, 1},
        {"32", "%d", false},
        {"000", "%j", false},
        {"367", "%j", false},
        {"7", "%w", false},
        {"24", "%H", false},
        {"0", "%I", false},
        {"5%", "%d%%", true, -9, -9, 5, -9, -9, -9, 0},
        {"5%", "%d%", true, -9, -9, 5, -9, -9, -9, 0},
        {"x", "%Q", false},
        {"a\tb", "a%tb", true, -9, -9, -9, -9, -9, -9, 0},
        {"a b", "a%tb", false},
        {"a  \n b", "a b", true, -9, -9, -9, -9, -9, -9, 0},
        {"ab", "a%n", false},
    };
    for (const auto &c : cases) {
        struct tm tm;
        memset(&tm, 0x55, sizeof tm);
        const char *p = strptime(c.pszText, c.pszFormat, &tm);
        CHECK_EQ_IN(p != nullptr, c.fOk, c.pszText);
        if (!p || !c.fOk)
            continue;
        CHECK_EQ_IN(strlen(p), c.cchLeft, c.pszText);
        const int aiGot[] = {tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_wday, tm.tm_yday};
        const int aiWant[] = {c.year, c.mon, c.mday, c.hour, c.wday, c.yday};
        for (int i = 0; i < 6; ++i)
            if (aiWant[i] != -9)
                CHECK_EQ_IN(aiGot[i], aiWant[i], c.pszText);
    }
    // Fields the format does not name keep the caller's values.
    struct tm tm;
    memset(&tm, 0x55, sizeof tm);
    CHECK(strptime("17", "%M", &tm) != nullptr);
    CHECK_EQ(tm.tm_min, 17);
    CHECK_EQ(tm.tm_sec, 0x55555555);
}

void checkRoundTrip(bool fC)
{
    static const int aDates[][6] = {
        {2024, 2, 29, 13, 14, 15}, {1999, 12, 31, 23, 59, 59}, {2000, 1, 1, 0, 0, 0}, {1970, 1, 1, 0, 0, 0},
        {2038, 1, 19, 3, 14, 7},   {2059, 1, 1, 12, 0, 0},     {2017, 1, 1, 1, 2, 3}, {2023, 12, 31, 11, 30, 0},
    };
    static const char *const apszFormats[] = {"%Y-%m-%d %H:%M:%S", "%c", "%x %X", "%Y %j", "%Y %U %w",
                                              "%Y %W %w", "%D %T", "%I:%M:%S %p"};
    for (const auto &d : aDates) {
        const struct tm tmIn = date(d[0], d[1], d[2], d[3], d[4], d[5]);
        for (const char *pszFormat : apszFormats) {
            const bool fClock = strchr(pszFormat, 'H') || strchr(pszFormat, 'c') || strchr(pszFormat, 'X')
                             || strchr(pszFormat, 'T') || strchr(pszFormat, 'I');
            const bool fDate = !strchr(pszFormat, 'I');
            if (!fC && strchr(pszFormat, 'p'))
                continue;  // no am/pm in de_DE
            char ach[128];
            CHECK_IN(strftime(ach, sizeof ach, pszFormat, &tmIn) > 0, pszFormat);
            struct tm tm = {};
            tm.tm_isdst = -1;
            const char *p = strptime(ach, pszFormat, &tm);
            CHECK_IN(p && !*p, ach);
            if (!p)
                continue;
            if (fDate) {
                CHECK_EQ_IN(tm.tm_year, tmIn.tm_year, ach);
                CHECK_EQ_IN(tm.tm_mon, tmIn.tm_mon, ach);
                CHECK_EQ_IN(tm.tm_mday, tmIn.tm_mday, ach);
                CHECK_EQ_IN(tm.tm_yday, tmIn.tm_yday, ach);
                CHECK_EQ_IN(tm.tm_wday, tmIn.tm_wday, ach);
            }
            if (fClock) {
                CHECK_EQ_IN(tm.tm_hour, tmIn.tm_hour, ach);
                CHECK_EQ_IN(tm.tm_min, tmIn.tm_min, ach);
                CHECK_EQ_IN(tm.tm_sec, tmIn.tm_sec, ach);
            }
            if (fDate && fClock) {
                struct tm tmBack = tmIn, tmAgain = tm;
                CHECK_EQ_IN(_mktime64(&tmAgain), _mktime64(&tmBack), ach);
            }
        }
    }
}

void checkRoundTrips()
{
    setenv("TZ", "CET-1CEST,3,-1,0,7200,10,-1,0,10800,3600", 1);
    tzset();
    checkRoundTrip(true);
    CHECK(setlocale(LC_ALL, "de_DE") != nullptr);
    checkRoundTrip(false);
}

void checkAsctime()
{
    setenv("TZ", "UTC0", 1);
    tzset();
    struct tm tm = date(2000, 1, 1);
    CHECK(!strcmp(asctime(&tm), "Sat Jan  1 00:00:00 2000\n"));
    char ach[26];
    tm = date(2024, 12, 25, 23, 5, 9);
    CHECK(!strcmp(asctime_r(&tm, ach), "Wed Dec 25 23:05:09 2024\n"));
    const time_t t = 951782400;  // 2000-02-29
    CHECK(!strcmp(ctime(&t), "Tue Feb 29 00:00:00 2000\n"));
    CHECK(ctime_r(&t, ach) == ach && !strcmp(ach, "Tue Feb 29 00:00:00 2000\n"));
    // Out-of-range fields still give 25 characters and a NUL.
    struct tm tmOdd = {};
    tmOdd.tm_wday = 9, tmOdd.tm_mon = 12, tmOdd.tm_mday = 123, tmOdd.tm_hour = -7, tmOdd.tm_min = 1234;
    tmOdd.tm_sec = 61, tmOdd.tm_year = 12345 - 1900;
    char achOdd[32];
    memset(achOdd, 'x', sizeof achOdd);
    CHECK(!strcmp(asctime_r(&tmOdd, achOdd), "??? ??? 23 07:34:61 2345\n"));
    CHECK_EQ(achOdd[26], 'x');
    const time_t tFar = INT_MIN;  // 1901: gmtime's range starts in 1900
    CHECK(ctime(&tFar) != nullptr);
}

void checkNesting()
{
    // A locale whose formats name %c, %x and %X themselves.
    __libc_LocaleTime saved = __libc_gLocaleTime;
    char szDateTime[] = "<%c|%x|%X|%d>", szDate[] = "%x%m", szTime[] = "%X%H";
    __libc_gLocaleTime.date_time_fmt = szDateTime;
    __libc_gLocaleTime.date_fmt = szDate;
    __libc_gLocaleTime.time_fmt = szTime;
    struct tm tm = date(2024, 3, 5, 7, 8, 9);
    char ach[64];
    CHECK_EQ(strftime(ach, sizeof ach, "%c %x %X", &tm), 13);
    CHECK(!strcmp(ach, "<|||05> 03 07"));
    struct tm tmParsed = {};
    const char *p = strptime("<|||05> 03 07", "%c %x %X", &tmParsed);
    CHECK(p && !*p);
    CHECK_EQ(tmParsed.tm_mday, 5);
    CHECK_EQ(tmParsed.tm_mon, 2);
    CHECK_EQ(tmParsed.tm_hour, 7);
    // A format that produces nothing makes the whole result 0.
    char szEmpty[] = "";
    __libc_gLocaleTime.date_fmt = szEmpty;
    CHECK_EQ(strftime(ach, sizeof ach, "a%xb", &tm), 0);
    __libc_gLocaleTime = saved;
}

void checkClocks()
{
    setenv("TZ", "UTC0", 1);
    tzset();
    struct timeval tv = {}, tvLast = {};
    CHECK_EQ(gettimeofday(&tvLast, nullptr), 0);
    const time_t t = time(nullptr);
    CHECK(t - tvLast.tv_sec <= 1 && t >= tvLast.tv_sec);
    for (int i = 0; i < 100000; ++i) {
        gettimeofday(&tv, nullptr);
        CHECK(tv.tv_sec > tvLast.tv_sec || (tv.tv_sec == tvLast.tv_sec && tv.tv_usec >= tvLast.tv_usec));
        CHECK(tv.tv_usec >= 0 && tv.tv_usec < 1000000);
        tvLast = tv;
    }
    setenv("TZ", "CET-1", 1);
    tzset();
    struct timeb tb;
    ftime(&tb);
    CHECK_EQ(tb.timezone, -60);
    CHECK_EQ(tb.dstflag, 0);
    CHECK_EQ(timezone, -3600);
    struct timezone tz = {1, 1};
    CHECK_EQ(gettimeofday(nullptr, &tz), 0);
    CHECK_EQ(tz.tz_minuteswest, -60);
    CHECK_EQ(tz.tz_dsttime, 0);
    CHECK(difftime(INT_MAX, INT_MIN) == 4294967295.0);
    errno = 0;
    CHECK_EQ(settimeofday(&tv, &tz), -1);
    CHECK_EQ(errno, EINVAL);

    // times: the time of day in hundredths, wrapping in 32 bits; the user
    // time is the process's clock.
    struct timeval tvBefore, tvAfter;
    gettimeofday(&tvBefore, nullptr);
    const unsigned long ulTicks = (unsigned long)times(nullptr);
    gettimeofday(&tvAfter, nullptr);
    const unsigned long ulBefore = (unsigned long)tvBefore.tv_sec * 100u + (unsigned long)tvBefore.tv_usec / 10000u;
    const unsigned long ulAfter = (unsigned long)tvAfter.tv_sec * 100u + (unsigned long)tvAfter.tv_usec / 10000u;
    CHECK(ulTicks - ulBefore <= ulAfter - ulBefore);
    struct tms tms;
    memset(&tms, 0x55, sizeof tms);
    const clock_t clkBefore = clock();
    times(&tms);
    const clock_t clkAfter = clock();
    CHECK(tms.tms_utime >= clkBefore && tms.tms_utime <= clkAfter);
    CHECK_EQ(tms.tms_stime, 0);
    CHECK_EQ(tms.tms_cutime, 0);
    CHECK_EQ(tms.tms_cstime, 0);
}

// The three clocks' seconds, for the driver to hold against the host's.
void printNow()
{
    setenv("TZ", "UTC0", 1);
    tzset();
    struct timeval tv;
    struct timeb tb;
    outKey("time", ULONG(time(nullptr)));
    gettimeofday(&tv, nullptr);
    outKey("gettimeofday", ULONG(tv.tv_sec));
    ftime(&tb);
    outKey("ftime", ULONG(tb.time));
}

// Days since 1970-01-01 of a civil date (the proleptic Gregorian calendar).
long daysOfDate(long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + long(doe) - 719468;
}

long localSecondsOf(const DATETIME &dt)
{
    return daysOfDate(dt.year, dt.month, dt.day) * 86400 + dt.hours * 3600L + dt.minutes * 60L + dt.seconds;
}

// EST5EDT with the default rule, on the local clock: daylight time from
// the first Sunday of April, 01:00 standard time (02:00 on the clock), to
// the last Sunday of October, 02:00 daylight time. (In the hour the clock
// repeats, it says daylight time.)
bool easternDaylight(long lLocal)
{
    const long lDay = lLocal >= 0 ? lLocal / 86400 : (lLocal - 86399) / 86400;
    long y = 1970 + lDay / 366;
    while (daysOfDate(y + 1, 1, 1) <= lDay)
        ++y;
    const long lApril = daysOfDate(y, 4, 1), lNovember = daysOfDate(y, 11, 1);
    const long lFirstSunday = lApril + (7 - (lApril + 4) % 7) % 7;      // 1970-01-01 was a Thursday
    const long lLastSunday = lNovember - 1 - ((lNovember - 1 + 4) % 7);
    return lLocal >= lFirstSunday * 86400 + 7200 && lLocal < lLastSunday * 86400 + 7200;
}

// The system's clock is local time; under EST5EDT the library takes it for
// Eastern time, so UTC is five hours ahead of it, or four in daylight time.
void checkEastern()
{
    setenv("TZ", "EST5EDT", 1);
    tzset();
    DATETIME dtBefore, dtAfter;
    struct timeval tv;
    struct timezone tz = {-1, -1};
    CHECK_EQ(DosGetDateTime(&dtBefore), NO_ERROR);
    gettimeofday(&tv, &tz);
    CHECK_EQ(DosGetDateTime(&dtAfter), NO_ERROR);
    const bool fDaylight = easternDaylight(localSecondsOf(dtBefore));
    const long lOffset = fDaylight ? 4 * 3600 : 5 * 3600;
    CHECK(tv.tv_sec - lOffset >= localSecondsOf(dtBefore));
    CHECK(tv.tv_sec - lOffset <= localSecondsOf(dtAfter));
    CHECK_EQ(tz.tz_minuteswest, 300);
    CHECK_EQ(tz.tz_dsttime, fDaylight);
    struct timeb tb;
    ftime(&tb);
    CHECK_EQ(tb.timezone, 300);
    CHECK_EQ(tb.dstflag, fDaylight);
}

// The system zone and TZ are the same, so the present set is the present.
void checkSetTime()
{
    setenv("TZ", "UTC0", 1);
    tzset();
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    CHECK_EQ(settimeofday(&tv, nullptr), 0);
    CHECK_EQ(settimeofday(nullptr, nullptr), 0);
    // The system accepts no other time; a refusal leaves errno alone.
    tv.tv_sec += 86400;
    errno = ENOENT;
    CHECK_EQ(settimeofday(&tv, nullptr), -1);
    CHECK_EQ(errno, ENOENT);
    tv.tv_sec = -1;
    CHECK_EQ(settimeofday(&tv, nullptr), -1);
    CHECK_EQ(errno, ENOENT);
    // Without the superuser's effective id the clock stays.
    CHECK_EQ(seteuid(100), 0);
    gettimeofday(&tv, nullptr);
    CHECK_EQ(settimeofday(&tv, nullptr), -1);
    CHECK_EQ(errno, EPERM);
}

const CheckGroup kGroups[] = {
    {"clocks", checkClocks},       {"now", printNow},         {"eastern", checkEastern}, {"settime", checkSetTime},
    {"strftime", checkStrftime}, {"strptime", checkStrptime}, {"roundtrip", checkRoundTrips},
    {"asctime", checkAsctime},   {"nesting", checkNesting},
};

}  // namespace

int main()
{
    return runGroup(kGroups);
}
