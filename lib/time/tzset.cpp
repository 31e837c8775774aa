// tzset: the time-zone rule of TZ and the table of daylight-saving switches
// derived from it.
//
//   TZ = std offset [dst [',' sm ',' sw ',' sd ',' st ',' em ',' ew ',' ed ',' et ',' shift]]
//
// The names are runs of letters (15 kept); the offset is [+|-]hh[:mm[:ss]]
// west of UTC, hours at most 23; a daylight name alone takes the rule from
// 01:00 on the first Sunday of April to 02:00 on the last Sunday of
// October. A malformed TZ changes nothing. The new state is built aside and
// published whole, one tzset at a time, so that conversions in other
// threads see either the old rule or the new one.
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/smutex.h>
#include <PellanLIBC/logging.h>

#include "calendar.h"
#include "ftime.h"

extern "C" {
struct _tzinfo _tzi = {"UCT", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
char *_std_tzname[2] = {_tzi._std_tzname, _tzi.dstzname};
long _std_timezone;
int _std_daylight;
struct _dstswitch _dstsw[322] = {{INT_MIN, 0}, {INT_MAX, 0}};
int _dstsw_count = 2;
}

namespace corvx0::time {

unsigned guZoneSeq;

namespace {

_smutex gmtxZone;

struct Zone {
    _tzinfo tzi;
    _dstswitch asw[322];
    int csw;
};

Zone gScratch;  // under gmtxZone

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

void readName(const char *&p, char *pszName)
{
    int n = 0;
    for (; isLetter(*p); ++p)
        if (n < 15)
            pszName[n++] = *p;
    pszName[n] = '\0';
}

// Digits while the value stays at most lMax; false without a digit.
bool readNumber(const char *&p, long lMax, int *pi)
{
    if (!isDigit(*p))
        return false;
    long l = 0;
    while (isDigit(*p) && l * 10 + (*p - '0') <= lMax)
        l = l * 10 + (*p++ - '0');
    *pi = int(l);
    return true;
}

bool readSigned(const char *&p, long lMax, int *pi)
{
    const bool fNeg = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    if (!readNumber(p, lMax, pi))
        return false;
    if (fNeg)
        *pi = -*pi;
    return true;
}

bool readOffset(const char *&p, int *piSeconds)
{
    const bool fNeg = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    int h = 0, m = 0, s = 0;
    if (!readNumber(p, 23, &h))
        return false;
    if (*p == ':') {
        ++p;
        if (!readNumber(p, 59, &m))
            return false;
        if (*p == ':') {
            ++p;
            if (!readNumber(p, 59, &s))
                return false;
        }
    }
    *piSeconds = (fNeg ? -1 : 1) * (h * 3600 + m * 60 + s);
    return true;
}

bool readComma(const char *&p)
{
    if (*p != ',')
        return false;
    ++p;
    return true;
}

// month, week, day and time of one switch, each followed by a comma.
bool readSwitch(const char *&p, int *pm, int *pw, int *pd, int *pt)
{
    if (!readNumber(p, 12, pm) || *pm < 1 || !readComma(p))
        return false;
    if (!readSigned(p, 4, pw) || !readComma(p))
        return false;
    if (!readNumber(p, *pw ? 6 : 31, pd) || (!*pw && *pd < 1) || !readComma(p))
        return false;
    return readNumber(p, 86399, pt) && readComma(p);
}

bool parse(const char *p, _tzinfo *t)
{
    memset(t, 0, sizeof *t);
    readName(p, t->_std_tzname);
    if (!*p)
        return true;
    if (!readOffset(p, &t->tz))
        return false;
    if (!*p)
        return true;
    t->dst = 1;
    readName(p, t->dstzname);
    if (!*p) {
        t->sm = 4, t->sw = 1, t->sd = 0, t->st = 3600;
        t->em = 10, t->ew = -1, t->ed = 0, t->et = 7200;
        t->shift = 3600;
        return true;
    }
    return readComma(p) && readSwitch(p, &t->sm, &t->sw, &t->sd, &t->st)
        && readSwitch(p, &t->em, &t->ew, &t->ed, &t->et) && readNumber(p, 86400, &t->shift) && !*p;
}

// The day in the year (0-based) of a switch, given the weekday of
// 1 January and the month table of the year.
int switchDay(const short *pMonths, int iJan1, int m, int w, int d)
{
    const int iFirst = pMonths[m - 1];
    if (w == 0)
        return iFirst + d - 1;
    if (w > 0) {
        const int iSunday = iFirst + (7 - (iJan1 + iFirst) % 7) % 7;
        return iSunday + d + (w - 1) * 7;
    }
    const int iLast = (m == 12 ? pMonths[0] + (pMonths == _month_day_leap ? 366 : 365) : pMonths[m]) - 1;
    const int iSunday = iLast - (iJan1 + iLast) % 7;
    return iSunday + d - (-w - 1) * 7;
}

int clamp(long long ll) { return ll < INT_MIN ? INT_MIN : ll > INT_MAX ? INT_MAX : int(ll); }

void computeTable(const _tzinfo &t, _dstswitch *asw, int *pcsw)
{
    if (!t.dst) {
        asw[0] = {INT_MIN, 0};
        asw[1] = {INT_MAX, 0};
        *pcsw = 2;
        return;
    }
    int n = 1;
    for (int y = 1902; y <= 2059; ++y) {
        const long long D = _year_day[y - kFirstYear];
        const short *pMonths = monthStarts(y);
        const int iJan1 = int(((D + 4) % 7 + 7) % 7);
        const int iStart = switchDay(pMonths, iJan1, t.sm, t.sw, t.sd);
        const int iEnd = switchDay(pMonths, iJan1, t.em, t.ew, t.ed);
        const _dstswitch start = {clamp((D + iStart) * 86400 + t.st + t.tz), t.shift};
        const _dstswitch end = {clamp((D + iEnd) * 86400 + t.et + t.tz - t.shift), 0};
        const bool fNorthern = iStart < iEnd || (iStart == iEnd && t.et >= t.st);
        if (y == 1902)
            asw[0] = {INT_MIN, fNorthern ? 0 : t.shift};
        asw[n++] = fNorthern ? start : end;
        asw[n++] = fNorthern ? end : start;
    }
    asw[n++] = {INT_MAX, INT_MAX};
    *pcsw = n;
}

// Copies the state built aside into the published one.
void publish(const Zone &z)
{
    const unsigned u = guZoneSeq;
    __atomic_store_n(&guZoneSeq, u + 1, __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    _tzi = z.tzi;
    memcpy(_dstsw, z.asw, sizeof(_dstswitch) * z.csw);
    _dstsw_count = z.csw;
    _std_timezone = z.tzi.tz;
    _std_daylight = z.tzi.dst;
    __atomic_store_n(&guZoneSeq, u + 2, __ATOMIC_RELEASE);
}

bool sameAsPublished(const Zone &z)
{
    return !memcmp(&z.tzi, &_tzi, sizeof _tzi) && z.csw == _dstsw_count
        && !memcmp(z.asw, _dstsw, sizeof(_dstswitch) * z.csw);
}

}  // namespace

const _dstswitch &findSwitch(int t)
{
    const int c = _dstsw_count;
    if (t == INT_MAX)
        return _dstsw[c - 2];
    int lo = 0, hi = c - 2;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (_dstsw[mid].time <= t)
            lo = mid;
        else
            hi = mid - 1;
    }
    return _dstsw[lo];
}

}  // namespace corvx0::time

using namespace corvx0::time;

void _compute_dst_table(void)
{
    _smutex_request(&gmtxZone);
    gScratch.tzi = _tzi;
    computeTable(gScratch.tzi, gScratch.asw, &gScratch.csw);
    publish(gScratch);
    _smutex_release(&gmtxZone);
}

void tzset(void)
{
    const char *psz = getenv("TZ");
    if (!psz || !*psz)
        psz = "UCT";
    _smutex_request(&gmtxZone);
    if (!parse(psz, &gScratch.tzi)) {
        _smutex_release(&gmtxZone);
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_TIME, "tzset", "invalid TZ value '%s'\n", psz);
        return;
    }
    computeTable(gScratch.tzi, gScratch.asw, &gScratch.csw);
    if (!sameAsPublished(gScratch))
        publish(gScratch);
    struct timeb tb;
    __ftime(&tb);
    __atomic_store_n(&_tzset_flag, 1, __ATOMIC_RELEASE);
    _smutex_release(&gmtxZone);
}
