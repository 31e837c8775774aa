// The time zone, the switch table and the conversions between seconds and
// fields, checked against a model of the calendar of this program's own:
// days counted by walking the calendar one day at a time.
//   tz        the rules read from TZ, one table; a bad TZ keeps the state
//   switches  every switch of 1902-2059 under several rules, the
//             conversions around each one, and random round trips
//   days      gmtime on every day of its range
//   edges     gmtime and mktime at the ends of their ranges
//   threads   localtime_r in four threads while a fifth rewrites TZ
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <os2.h>
#include <os2/infoseg.h>

#include "../../str/programs/checks.h"

// One row of the library's switch table: from time, in UTC seconds, the local clock is shift
// seconds ahead of standard time, until the next row. Declared here by hand, so the layout has to
// match the library's.
struct _dstswitch {
    int time;
    int shift;
};
extern "C" {
// With a daylight rule 318 rows are in use: a start mark at INT_MIN, two switches for each of the
// 158 years 1902 to 2059, and an end mark at INT_MAX. Without one the count is 2.
extern struct _dstswitch _dstsw[322];
extern int _dstsw_count;
extern char *_std_tzname[2];
extern long _std_timezone;
extern int _std_daylight;
extern const short _month_day_leap[13];
extern const short _month_day_non_leap[13];
extern const short _year_day[161];
}

namespace {

void setZone(const char *psz)
{
    if (psz)
        setenv("TZ", psz, 1);
    else
        unsetenv("TZ");
    tzset();
}

// ---- The model calendar ------------------------------------------------

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int monthLength(int y, int m)  // m 1-12
{
    static const int ac[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : ac[m - 1];
}

// Days from 1970-01-01 to 1 January of y, year by year.
long daysToYear(int y)
{
    long d = 0;
    for (int i = 1970; i < y; ++i)
        d += leap(i) ? 366 : 365;
    for (int i = y; i < 1970; ++i)
        d -= leap(i) ? 366 : 365;
    return d;
}

// Sunday is 0. C's remainder is negative for days before 1970, so 7 is added first: day -1 gives
// (-1 + 7 + 4) % 7 = 3, a Wednesday.
int weekday(long lDays) { return int(((lDays % 7) + 7 + 4) % 7); }  // 1970-01-01 a Thursday

// The day (since 1970) of a switch in year y, walking the month's days.
long switchDay(int y, int m, int w, int d)
{
    long lFirst = daysToYear(y);
    for (int i = 1; i < m; ++i)
        lFirst += monthLength(y, i);
    // Three ways to name a day. With w 0, d is the day of the month from 1. Otherwise d counts
    // days on from a Sunday: the w-th of the month for w above 0, the last for -1, the one before
    // it for -2. April, w 2, d 3 in 2024 is Sunday the 14th plus 3, the 17th.
    if (w == 0)
        return lFirst + d - 1;
    if (w > 0) {
        long l = lFirst;
        while (weekday(l) != 0)
            ++l;
        return l + d + 7L * (w - 1);
    }
    long l = lFirst + monthLength(y, m) - 1;
    while (weekday(l) != 0)
        --l;
    return l + d - 7L * (-w - 1);
}

int clamp(long long ll) { return ll < INT_MIN ? INT_MIN : ll > INT_MAX ? INT_MAX : int(ll); }

// ---- tz ------------------------------------------------------------------

struct Zone {
    const char *pszStd, *pszDst;
    // Seconds west of UTC are positive in tz (EST 18000, CET -3600). The s fields give the month,
    // week, day and second of the day at which daylight time starts, the e fields its end, and
    // count is the expected _dstsw_count.
    int tz, dst, shift, sm, sw, sd, st, em, ew, ed, et, count;
};

void checkZone(const Zone &z, const char *pszCase)
{
    CHECK_IN(!strcmp(_tzi._std_tzname, z.pszStd), pszCase);
    CHECK_IN(!strcmp(_tzi.dstzname, z.pszDst), pszCase);
    CHECK_IN(_std_tzname[0] == _tzi._std_tzname && _std_tzname[1] == _tzi.dstzname, pszCase);
    const int aiGot[] = {_tzi.tz, _tzi.dst, _tzi.shift, _tzi.sm, _tzi.sw, _tzi.sd, _tzi.st,
                         _tzi.em, _tzi.ew, _tzi.ed, _tzi.et, _dstsw_count};
    const int aiWant[] = {z.tz, z.dst, z.shift, z.sm, z.sw, z.sd, z.st, z.em, z.ew, z.ed, z.et, z.count};
    for (unsigned i = 0; i < sizeof aiGot / sizeof *aiGot; ++i)
        CHECK_EQ_IN(aiGot[i], aiWant[i], pszCase);
    CHECK_EQ_IN(_std_timezone, z.tz, pszCase);
    CHECK_EQ_IN(_std_daylight, z.dst, pszCase);
    CHECK_EQ_IN(timezone, z.tz, pszCase);
}

// Must run in a process where nothing has called tzset yet, since it first checks the state the
// library loads with.
void checkTz()
{
    CHECK(sizeof(struct _tzinfo) == 76);
    // Before any tzset: "UCT" and zeros.
    CHECK_EQ(_tzset_flag, 0);
    checkZone({"UCT", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, "load");
    const Zone kUct = {"UCT", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    // EST5EDT names no rule and gets the default one: first Sunday of April at 3600 to last Sunday
    // of October at 7200. The start counts in standard time and the end in daylight time.
    const Zone kEst = {"EST", "EDT", 18000, 1, 3600, 4, 1, 0, 3600, 10, -1, 0, 7200, 318};
    const Zone kCet = {"CET", "CEST", -3600, 1, 3600, 3, -1, 0, 7200, 10, -1, 0, 10800, 318};
    // Besides plain zones the table holds border cases: a name cut to 15 characters, an offset
    // without a name (3:30 is 3 * 3600 + 30 * 60 = 12600), and ends of the ranges. Month 12, week
    // 4, day 6 after a Sunday, time 86399 and shift 86400 pass here; 13, 5, 7, 86400 and 86401 are
    // refused below.
    static const struct {
        const char *psz;
        Zone z;
    } cases[] = {
        {nullptr, kUct},
        {"", kUct},
        {"EST5EDT", kEst},
        {"CET-1CEST,3,-1,0,7200,10,-1,0,10800,3600", kCet},
        {"EST5", {"EST", "", 18000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
        {"CET-1", {"CET", "", -3600, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
        {"ABCDEFGHIJKLMNOPQRST+5", {"ABCDEFGHIJKLMNO", "", 18000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
        {"X-23:59:59", {"X", "", -86399, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
        {"3:30", {"", "", 12600, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
        {"A0B,1,0,31,0,12,4,6,86399,86400", {"A", "B", 0, 1, 86400, 1, 0, 31, 0, 12, 4, 6, 86399, 318}},
        {"A1B,2,-4,6,1,11,0,1,2,0", {"A", "B", 3600, 1, 0, 2, -4, 6, 1, 11, 0, 1, 2, 318}},
    };
    for (const auto &c : cases) {
        setZone(c.psz);
        CHECK_EQ_IN(_tzset_flag, 1, c.psz);
        checkZone(c.z, c.psz ? c.psz : "unset");
    }
    // A bad TZ changes nothing, not even the flag the change of TZ cleared.
    static const char *const apszBad[] = {
        "EST5EDT4", "EST5EDT,4,1,0,3600", "X24", "X5:", "X5:60", "X5:30:", "X+", "<+0530>-5:30",
        "A1B,13,1,0,0,10,1,0,0,3600", "A1B,0,1,0,0,10,1,0,0,3600", "A1B,3,5,0,0,10,1,0,0,3600",
        "A1B,3,1,7,0,10,1,0,0,3600", "A1B,3,0,0,0,10,1,0,0,3600", "A1B,3,0,32,0,10,1,0,0,3600",
        "A1B,3,1,0,86400,10,1,0,0,3600", "A1B,3,1,0,0,10,1,0,0,86401", "A1B,3,1,0,0,10,1,0,0,3600,",
        "A1B,3,1,0,0,10,1,0,0", "A1B,3,1,0,0,10,1,0,0,3600x", "A1B;",
    };
    // A zone unlike the defaults, so that a bad TZ that fell back to UCT or to the default rule
    // would show. It is set once only, as each refused string has to leave it in place for the
    // next.
    setZone("CET-1CEST,3,-1,0,7200,10,-1,0,10800,3600");
    _dstswitch aswBefore[322];
    memcpy(aswBefore, _dstsw, sizeof aswBefore);
    for (const char *psz : apszBad) {
        setZone(psz);
        CHECK_EQ_IN(_tzset_flag, 0, psz);
        checkZone(kCet, psz);
        CHECK_IN(!memcmp(aswBefore, _dstsw, sizeof aswBefore), psz);
    }
}

// ---- switches --------------------------------------------------------

struct Rule {
    const char *pszTz;
    int tz, shift, sm, sw, sd, st, em, ew, ed, et;
};

// Between them the rules cover daylight time within one year and over New Year (the third and the
// last), whole and half hour offsets and shifts, and all three ways of naming a day. The numbers
// repeat the TZ text by hand and have to change with it.
const Rule kRules[] = {
    {"EST5EDT", 18000, 3600, 4, 1, 0, 3600, 10, -1, 0, 7200},
    {"CET-1CEST,3,-1,0,7200,10,-1,0,10800,3600", -3600, 3600, 3, -1, 0, 7200, 10, -1, 0, 10800},
    {"AEST-10AEDT,10,1,0,7200,4,1,0,10800,3600", -36000, 3600, 10, 1, 0, 7200, 4, 1, 0, 10800},
    {"XST3XDT,3,0,15,3600,9,0,20,7200,3600", 10800, 3600, 3, 0, 15, 3600, 9, 0, 20, 7200},
    {"YST2:30YDT,4,2,3,3600,10,-3,5,7200,1800", 9000, 1800, 4, 2, 3, 3600, 10, -3, 5, 7200},
    {"ZST-4ZDT,5,4,6,0,11,-2,1,82800,1800", -14400, 1800, 5, 4, 6, 0, 11, -2, 1, 82800},
    {"QST0QDT,9,-4,4,200,2,3,2,100,1800", 0, 1800, 9, -4, 4, 200, 2, 3, 2, 100},
};

void checkLocalAround(const Rule &r, int t, int iShiftBefore, int iShiftAfter)
{
    const struct {
        int t, shift;
    } probes[] = {{t - 1, iShiftBefore}, {t, iShiftAfter}, {t + 1, iShiftAfter}};
    for (const auto &p : probes) {
        time_t l = p.t;
        CHECK_EQ_IN(_gmt2loc(&l), p.shift != 0, r.pszTz);
        CHECK_EQ_IN(l, (long long)p.t - r.tz + p.shift, r.pszTz);
        // localtime and mktime at the same moment.
        time_t u = p.t;
        struct tm tm;
        CHECK_IN(localtime_r(&u, &tm) != nullptr, r.pszTz);
        CHECK_EQ_IN(tm.tm_isdst, p.shift != 0, r.pszTz);
        CHECK_EQ_IN(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, ((long long)l % 86400 + 86400) % 86400, r.pszTz);
        // tm_isdst still holds what localtime_r set, and tells mktime which of two equal local
        // times in the repeated hour is meant.
        CHECK_EQ_IN(mktime(&tm), p.t, r.pszTz);
    }
}

// A local time inside the skipped (spring) or repeated (autumn) interval.
void checkLocalToUtc(const Rule &r, int t, bool fStart)
{
    const int s = r.shift;
    struct {
        int isdst;
        long long utc;
        int result;
    } readings[3];
    time_t local;
    if (fStart) {
        // Reading the skipped time as standard time lands after the switch, as daylight time
        // before it. For the CET start of 2024, 01:00 UTC, local is 02:30: isdst -1 and 0 give
        // 01:30 UTC and 1 gives 00:30 UTC. The readings -1 and 0 agree on the moment but not on
        // the result, which is 0 and 1.
        local = time_t((long long)t - r.tz + s / 2);  // skipped
        readings[0] = {-1, (long long)t + s / 2, 0};
        readings[1] = {0, (long long)t + s / 2, 1};
        readings[2] = {1, (long long)t - s / 2, 0};
    } else {
        // Here both readings are real moments. At the CET end of 2024 the clock shows 02:30 twice,
        // at 00:30 and 01:30 UTC; isdst picks one, and -1 takes the earlier, daylight one.
        local = time_t((long long)t - r.tz + s / 2);  // repeated
        readings[0] = {-1, (long long)t - s / 2, 1};
        readings[1] = {0, (long long)t + s / 2, 0};
        readings[2] = {1, (long long)t - s / 2, 1};
    }
    for (const auto &rd : readings) {
        time_t u = local;
        CHECK_EQ_IN(_loc2gmt(&u, rd.isdst), rd.result, r.pszTz);
        CHECK_EQ_IN(u, rd.utc, r.pszTz);
    }
}

void checkSwitches()
{
    unsigned uRandom = 12345;
    for (const Rule &r : kRules) {
        setZone(r.pszTz);
        CHECK_EQ_IN(_dstsw_count, 318, r.pszTz);
        CHECK_EQ_IN(_dstsw[0].time, INT_MIN, r.pszTz);
        CHECK_EQ_IN(_dstsw[317].time, INT_MAX, r.pszTz);
        CHECK_EQ_IN(_dstsw[317].shift, INT_MAX, r.pszTz);
        int n = 1;
        for (int y = 1902; y <= 2059; ++y) {
            const long lStart = switchDay(y, r.sm, r.sw, r.sd), lEnd = switchDay(y, r.em, r.ew, r.ed);
            // st is in standard time, so adding tz gives UTC: for CET in 2024, midnight of 31
            // March + 7200 - 3600 is 01:00 UTC, or 1711846800. et is on the daylight clock, so the
            // shift comes off as well: for EST5EDT 7200 + 18000 - 3600 = 21600, 06:00 UTC.
            const int tStart = clamp(lStart * 86400LL + r.st + r.tz);
            const int tEnd = clamp(lEnd * 86400LL + r.et + r.tz - r.shift);
            // True when daylight time starts before it ends within the year. It decides the order
            // of the year's two rows, and whether the table opens in standard or daylight time.
            const bool fNorthern = lStart < lEnd || (lStart == lEnd && r.et >= r.st);
            if (y == 1902)
                CHECK_EQ_IN(_dstsw[0].shift, fNorthern ? 0 : r.shift, r.pszTz);
            const _dstswitch want[2] = {fNorthern ? _dstswitch{tStart, r.shift} : _dstswitch{tEnd, 0},
                                        fNorthern ? _dstswitch{tEnd, 0} : _dstswitch{tStart, r.shift}};
            for (const _dstswitch &w : want) {
                CHECK_EQ_IN(_dstsw[n].time, w.time, r.pszTz);
                CHECK_EQ_IN(_dstsw[n].shift, w.shift, r.pszTz);
                if (w.time < INT_MAX - 1 && w.time > INT_MIN + 1)
                    checkLocalAround(r, w.time, w.shift ? 0 : r.shift, w.shift);
                if (w.time < INT_MAX - 86400 && w.time > INT_MIN + 86400)
                    checkLocalToUtc(r, w.time, w.shift != 0);
                ++n;
            }
        }
        // The switches after 2038 clamp to the end of time, where the
        // entry before the end mark holds; east of UTC the shift overflows.
        time_t t = INT_MAX;
        const int iLast = _dstsw[316].shift;
        // CET gives INT_MAX + 3600, which does not fit, so -1; EST5EDT gives INT_MAX - 18000, and
        // the return value is just the daylight flag, 0.
        CHECK_EQ_IN(_gmt2loc(&t), (long long)INT_MAX - r.tz + iLast > INT_MAX ? -1 : iLast != 0, r.pszTz);
        t = 2147483647 - 3 * 86400;  // 2038-01-16: standard time in the north, daylight time in the south
        CHECK_EQ_IN(_gmt2loc(&t), r.sm > r.em, r.pszTz);
        for (int i = 0; i < 100000; ++i) {
            uRandom = uRandom * 1103515245u + 12345u;
            const time_t tUtc = time_t(uRandom ^ (uRandom >> 16));
            time_t tl = tUtc;
            const int iDst = _gmt2loc(&tl);
            if (iDst < 0)
                continue;
            // iDst has to go back in: in a repeated hour it alone tells the two moments apart.
            CHECK_EQ_IN(_loc2gmt(&tl, iDst), iDst, r.pszTz);
            CHECK_EQ_IN(tl, tUtc, r.pszTz);
        }
    }
    // The moments named by 2024's CET switch, printed and mapped back.
    setZone("CET-1CEST,3,-1,0,7200,10,-1,0,10800,3600");
    static const struct {
        time_t t;
        const char *pszText;
    } moments[] = {{1711846799, "2024-03-31 01:59:59 CET"}, {1711846800, "2024-03-31 03:00:00 CEST"}};
    for (const auto &m : moments) {
        struct tm tm;
        CHECK(localtime_r(&m.t, &tm) != nullptr);
        const int aiGot[] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
        int ai[6];
        const char *p = m.pszText;
        for (int &v : ai) {
            v = int(strtol(p, const_cast<char **>(&p), 10));
            // Steps over the separator; otherwise strtol would take the dash of the date for a
            // minus sign.
            ++p;
        }
        for (int i = 0; i < 6; ++i)
            CHECK_EQ_IN(aiGot[i], ai[i], m.pszText);
        CHECK_IN(!strcmp(_std_tzname[tm.tm_isdst], strrchr(m.pszText, ' ') + 1), m.pszText);
        CHECK_EQ(mktime(&tm), m.t);
    }
}

// ---- days --------------------------------------------------------------

void checkDays()
{
    int y = 1900, m = 1, d = 1, yday = 0;
    // Day -25567 is 1 January 1900 and 32507 is 1 January 2059, the first and last days gmtime
    // accepts. y, m, d and yday step along with lDay and name the same day.
    for (long lDay = -25567; lDay <= 32507; ++lDay) {
        static const long long allSecs[] = {0, 86399};
        for (long long s : allSecs) {
            const long long t = lDay * 86400LL + s;
            struct tm tm;
            if (!_gmtime64_r(&t, &tm)) {
                CHECK_EQ(lDay, 0);
                continue;
            }
            const int aiGot[] = {tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_yday, tm.tm_wday, tm.tm_hour, tm.tm_isdst};
            const int aiWant[] = {y - 1900, m - 1, d, yday, weekday(lDay), int(s / 3600), -1};
            for (unsigned i = 0; i < 7; ++i)
                CHECK_EQ(aiGot[i], aiWant[i]);
        }
        ++yday;
        if (++d > monthLength(y, m)) {
            d = 1;
            if (++m > 12)
                m = 1, ++y, yday = 0;
        }
    }
    CHECK_EQ(y, 2059);
    static const long long allOutside[] = {-25567 * 86400LL - 1, 32508 * 86400LL};
    for (long long t : allOutside) {
        struct tm tm;
        CHECK(_gmtime64_r(&t, &tm) == nullptr);
    }
    for (int i = 0; i < 160; ++i)
        CHECK_EQ(_year_day[i], daysToYear(1900 + i));
    CHECK_EQ(_year_day[160], 0x7fff);
    const short *apMonths[] = {_month_day_non_leap, _month_day_leap};
    for (int l = 0; l < 2; ++l) {
        int iStart = 0;
        for (int i = 0; i < 12; ++i) {
            CHECK_EQ(apMonths[l][i], iStart);
            iStart += monthLength(l ? 2000 : 2001, i + 1);
        }
        CHECK_EQ(apMonths[l][12], -1);
    }
}

// ---- edges ---------------------------------------------------------------

struct tm fields(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0, int isdst = -1)
{
    struct tm tm = {};
    tm.tm_year = y - 1900, tm.tm_mon = m - 1, tm.tm_mday = d;
    tm.tm_hour = hh, tm.tm_min = mm, tm.tm_sec = ss, tm.tm_isdst = isdst;
    return tm;
}

void checkEdges()
{
    setZone("UTC0");
    time_t t = INT_MIN;
    CHECK(gmtime(&t) == localtime(&t));  // one record per thread
    // ptm points to the record both functions share, so the next gmtime or localtime of the thread
    // overwrites it.
    struct tm *ptm = gmtime(&t);
    const int aiGot[] = {ptm->tm_year, ptm->tm_mon, ptm->tm_mday, ptm->tm_hour, ptm->tm_min, ptm->tm_sec,
                         ptm->tm_wday, ptm->tm_isdst};
    const int aiWant[] = {1, 11, 13, 20, 45, 52, 5, -1};
    for (int i = 0; i < 8; ++i)
        CHECK_EQ(aiGot[i], aiWant[i]);
    struct tm tm = fields(1901, 12, 13, 20, 45, 52);
    CHECK_EQ(mktime(&tm), INT_MIN);

    // fields() normalises nothing, so month -22 of 2000 is tm_mon -23, which is two years back and
    // month index 1: February 1998. In the last row 596524 hours alone make 2147486400 seconds,
    // past INT_MAX, and only with the -100000 seconds does the sum fit again, at 2147386400.
    static const struct {
        struct tm in;
        long long llWant;      // _mktime64
        int y, m, d, yday;     // normalised fields
    } cases[] = {
        {fields(2000, 0, 15), 945216000, 1999, 12, 15, 348},          // month -1 of 2000
        {fields(2000, 3, 0), 951782400, 2000, 2, 29, 59},             // day 0: the last of February
        {fields(2000, -22, 1), 886291200, 1998, 2, 1, 31},            // a negative month borrows years
        {fields(2059, 1, 1, 23, 59, 59), 2808691199, 2059, 1, 1, 0},  // the last second of the range
        {fields(1970, 1, 1, 596524, 0, -100000), 2147386400, 2038, 1, 18, 17},  // beyond 32-bit sums
    };
    for (const auto &c : cases) {
        struct tm tmCase = c.in;
        CHECK_EQ(_mktime64(&tmCase), c.llWant);
        CHECK_EQ(tmCase.tm_year, c.y - 1900);
        CHECK_EQ(tmCase.tm_mon, c.m - 1);
        CHECK_EQ(tmCase.tm_mday, c.d);
        CHECK_EQ(tmCase.tm_yday, c.yday);
        CHECK_EQ(tmCase.tm_isdst, 0);
        tmCase = c.in;
        CHECK_EQ(mktime(&tmCase), c.llWant <= INT_MAX ? c.llWant : -1);
    }
    static const struct tm aFail[] = {fields(2059, 1, 2), fields(1581, 12, 31), fields(1899, 12, 31, 23, 59, 59)};
    for (struct tm f : aFail)
        CHECK_EQ(_mktime64(&f), -1);
    tm = fields(2000, 1, 1);
    tm.tm_year = -319;
    CHECK_EQ(mktime(&tm), -1);
    // A local -1 fails, even where it is a real moment.
    tm = fields(1969, 12, 31, 23, 59, 59);
    CHECK_EQ(mktime(&tm), -1);

    CHECK_EQ(_day(1970, 1, 1), 719528);
    CHECK_EQ(_day(1582, 1, 1), 719528 - daysToYear(1970) + daysToYear(1582));
    CHECK_EQ(_day(1581, 12, 31), -1);
    CHECK_EQ(_day(5883516, 1, 1), -1);
    tm = fields(2100, 1, 1);
    // _mktime returns unsigned seconds from 1970, so 2100 still fits, at 4102444800, but a date
    // before 1970 gives 0xffffffff where __mktime64 goes on to -86400.
    CHECK_EQ(_mktime(&tm), daysToYear(2100) * 86400UL);
    tm = fields(1969, 12, 31);
    CHECK_EQ(_mktime(&tm), 0xffffffffUL);
    CHECK_EQ(__mktime64(&tm), -86400);
    tm = fields(2000, 14, 1);  // no normalisation: month 14 counts on
    CHECK(__mktime64(&tm) > 0);
    CHECK_EQ(tm.tm_mon, 13);
}

// ---- threads -------------------------------------------------------------

constexpr int kMoments = 64;
struct tm gaWant[kMoments];
time_t gat[kMoments];
volatile int gfStop, gcRunning, gcMismatches;

void converter(void *)
{
    while (!gfStop) {
        for (int i = 0; i < kMoments; ++i) {
            struct tm tm;
            if (!localtime_r(&gat[i], &tm) || memcmp(&tm, &gaWant[i], sizeof tm))
                __atomic_add_fetch(&gcMismatches, 1, __ATOMIC_RELAXED);
        }
    }
    // The last thing a thread does. The release pairs with the acquire in checkThreads, so its
    // mismatches are counted before the total is read.
    __atomic_sub_fetch(&gcRunning, 1, __ATOMIC_RELEASE);
}

void checkThreads()
{
    // The zone never really changes: the same text is set again and again, so the expected fields
    // stay valid and a mismatch means a reader saw the zone half rebuilt. The string is static
    // because putenv, by POSIX, puts the string itself and not a copy into the environment.
    static char szTz[] = "TZ=CET-1CEST,3,-1,0,7200,10,-1,0,10800,3600";
    putenv(szTz);
    tzset();
    for (int i = 0; i < kMoments; ++i) {
        // Starts an hour before the CET switch of 2024. From i = 44 the sum passes INT_MAX and
        // turns negative, so the last 20 moments lie in 1902 to 1908.
        gat[i] = time_t((unsigned long)(1711846800 - 3600) + (unsigned long)i * 9973331u);  // wraps into the past
        CHECK(localtime_r(&gat[i], &gaWant[i]) != nullptr);
    }
    // Set before the first thread starts, since each thread counts itself out when it ends.
    gcRunning = 4;
    for (int i = 0; i < 4; ++i)
        CHECK(_beginthread(converter, nullptr, 65536, nullptr) != -1);
    const ULONG ulStart = os2MsCount();
    unsigned cPuts = 0;
    while (os2MsCount() - ulStart < 2000) {
        putenv(szTz);  // clears _tzset_flag: the next conversion reads TZ again
        ++cPuts;
    }
    gfStop = 1;
    while (__atomic_load_n(&gcRunning, __ATOMIC_ACQUIRE))
        DosSleep(1);
    CHECK_EQ(gcMismatches, 0);
    CHECK(cPuts > 0);
}

const CheckGroup kGroups[] = {{"threads", checkThreads}, {"tz", checkTz}, {"switches", checkSwitches}, {"days", checkDays}, {"edges", checkEdges}};

}  // namespace

int main()
{
    return runGroup(kGroups);
}
