// strptime: text to fields under a format of the strftime language. The
// fields a format does not set keep the caller's values; at the end of
// each format (nested ones too) the known fields complete the others:
// month and day from the day of the year, the day of the year from a week
// number and weekday or from month and day, the weekday from the date.
#include <ctype.h>
#include <string.h>
#include <PellanLIBC/locale.h>

#include "calendar.h"

using namespace corvx0::time;

namespace {

// Matches text against a format and fills a struct tm, noting in a set of bits which fields are
// known. parse walks the format and hands each conversion letter to conversion, which stores what
// it reads, sets the matching bit and returns the position after the match; composites such as %D
// call parse again with the same Parse. A null from a step ends the whole match, but fields stored
// before it stay changed. After each format that matches, complete uses the bits to decide which
// missing fields can be derived, and marks those known too.
enum : unsigned {
    kYear = 1u << 0, kCentury = 1u << 1, kTwoDigitYear = 1u << 2, kYday = 1u << 3, kMon = 1u << 4,
    kMday = 1u << 5, kWday = 1u << 6, kHour = 1u << 7, kMin = 1u << 8, kSec = 1u << 9,
    kWeekSunday = 1u << 10, kWeekMonday = 1u << 11,
};

// Carries what struct tm has no place for through nested formats. iCentury and iWeek count only
// while their bits are set in fKnown.
struct Parse {
    unsigned fKnown;
    int iCentury;
    int iYearInCentury;
    int iWeek;
};

const char *skipSpace(const char *p)
{
    while (*p && isspace((unsigned char)*p))
        ++p;
    return p;
}

// One or two digits (up to cMax) after white space, within iMin..iMax.
const char *parseNumber(const char *p, int iMin, int iMax, int *pi, int cMax = 2)
{
    p = skipSpace(p);
    if (!isdigit((unsigned char)*p))
        return nullptr;
    int v = 0, n = 0;
    // The digit limit lets %H%M split 1230 into 12 and 30 without a separator.
    while (n < cMax && isdigit((unsigned char)*p))
        v = v * 10 + (*p++ - '0'), ++n;
    if (v < iMin || v > iMax)
        return nullptr;
    *pi = v;
    return p;
}

// Text shorter than the name fails at its terminator, which differs from the name's byte there, so
// nothing beyond it is read.
bool sameNoCase(const char *p, const char *pszName, size_t cch)
{
    for (size_t i = 0; i < cch; ++i)
        if (tolower((unsigned char)p[i]) != tolower((unsigned char)pszName[i]))
            return false;
    return true;
}

// The first of the names that starts the text, by index.
const char *parseName(const char *p, char *const *apsz, int cNames, int *pi)
{
    for (int i = 0; i < cNames; ++i) {
        const size_t cch = strlen(apsz[i]);
        if (cch && sameNoCase(p, apsz[i], cch)) {
            *pi = i;
            return p + cch;
        }
    }
    return nullptr;
}

const char *matchWord(const char *p, const char *pszA, const char *pszB)
{
    const size_t cchA = strlen(pszA), cchB = strlen(pszB);
    if (cchA && sameNoCase(p, pszA, cchA))
        return p + cchA;
    if (cchB && sameNoCase(p, pszB, cchB))
        return p + cchB;
    return nullptr;
}

// 1 January 1970 was a Thursday, hence the 4; adding 7 before the second % 7 handles negative day
// numbers. For 2024, (19723 + 4) % 7 = 1, a Monday. The year must lie within the table.
int weekdayOfJan1(int iYear) { return ((_year_day[iYear - kFirstYear] + 4) % 7 + 7) % 7; }

int daysInYear(long long y) { return isLeap(y) ? 366 : 365; }

// Scans back from December to the last month starting on or before tm_yday: 59 gives 29 February
// in a leap year (59 - 31 + 1) and 1 March otherwise. tm_yday must not be negative, or the scan
// would pass January.
void monthAndDayFromYday(struct tm *ptm)
{
    const short *pMonths = monthStarts((long long)ptm->tm_year + 1900);
    int iMon = 11;
    while (pMonths[iMon] > ptm->tm_yday)
        --iMon;
    ptm->tm_mon = iMon;
    ptm->tm_mday = ptm->tm_yday - pMonths[iMon] + 1;
}

// The steps run in order of dependency: year, month and day, day of the year, weekday, and last
// the month and day of a week-based date, which need the day of the year found just before.
void complete(Parse &s, struct tm *ptm)
{
    // %C overrides the century chosen by %y: 19 with 24 gives 1924, so tm_year is 24. %C alone
    // takes year 00, so 20 becomes 2000.
    if (s.fKnown & kCentury) {
        ptm->tm_year = s.iCentury * 100 + (s.fKnown & kYear ? s.iYearInCentury : 0) - 1900;
        s.fKnown |= kYear;
    }
    const bool fMonthAndDay = (s.fKnown & (kMon | kMday)) == (kMon | kMday);
    if ((s.fKnown & (kYear | kYday)) == (kYear | kYday) && !fMonthAndDay && ptm->tm_yday >= 0
        && ptm->tm_yday < daysInYear((long long)ptm->tm_year + 1900)) {
        monthAndDayFromYday(ptm);
        s.fKnown |= kMon | kMday;
    }
    const long long llYear = (long long)ptm->tm_year + 1900;
    const bool fWeek = s.fKnown & (kWeekSunday | kWeekMonday);
    if (!(s.fKnown & kYday)) {
        if (fWeek && (s.fKnown & (kYear | kWday)) == (kYear | kWday) && llYear >= 1970 && llYear <= 2059) {
            const int iShift = s.fKnown & kWeekMonday ? 6 : 0;  // days counted from Monday
            const int J = (weekdayOfJan1(int(llYear)) + iShift) % 7, D = (ptm->tm_wday + iShift) % 7;
            // (7 - J) % 7 is the day on which week 1 begins, the year's first Sunday or Monday.
            // For %W 1 and a Wednesday in 2024, J is 0 and D is 2, giving day 2, which is 3
            // January.
            int iYday = 7 * (s.iWeek - 1) + (7 - J) % 7 + D;
            // Week 0 may name a day of the year before, the last week one
            // of the year after.
            if (iYday < 0) {
                // Sunday of %U week 0 in 2024 gives -1, which becomes day 364 of 2023, 31
                // December. llYear still holds the year as parsed.
                --ptm->tm_year;
                iYday += daysInYear(llYear - 1);
            } else if (iYday >= daysInYear(llYear)) {
                iYday -= daysInYear(llYear);
                ++ptm->tm_year;
            }
            ptm->tm_yday = iYday;
            s.fKnown |= kYday;
        } else if ((s.fKnown & (kYear | kMon | kMday)) == (kYear | kMon | kMday) && ptm->tm_mon >= 0
                   && ptm->tm_mon < 12) {
            ptm->tm_yday = monthStarts(llYear)[ptm->tm_mon] + ptm->tm_mday - 1;
            s.fKnown |= kYday;
        }
    }
    if ((s.fKnown & (kYday | kYear)) == (kYday | kYear) && !(s.fKnown & kWday)) {
        const long long y = (long long)ptm->tm_year + 1900;
        // 29 February 2024 is day 59: (19723 + 59 + 4) % 7 = 4, a Thursday.
        ptm->tm_wday = y >= 1970 && y <= 2059 ? int(((_year_day[y - kFirstYear] + ptm->tm_yday + 4) % 7 + 7) % 7) : 0;
        s.fKnown |= kWday;
    }
    if (fWeek && (s.fKnown & (kYear | kWday | kYday)) == (kYear | kWday | kYday)
        && (s.fKnown & (kMon | kMday)) != (kMon | kMday)) {
        monthAndDayFromYday(ptm);
        s.fKnown |= kMon | kMday;
    }
}

const char *parse(const char *p, const char *pszFormat, struct tm *ptm, Parse &s, bool fInLocaleFormat);

const char *localeFormat(const char *p, const char *pszFormat, struct tm *ptm, Parse &s, bool fInLocaleFormat)
{
    // Inside a locale format %c, %x and %X match nothing (no recursion).
    return fInLocaleFormat ? p : parse(p, pszFormat, ptm, s, true);
}

const char *conversion(const char *p, char c, struct tm *ptm, Parse &s, bool fInLocaleFormat)
{
    const __libc_LocaleTime &lt = __libc_gLocaleTime;
    int v;
    switch (c) {
    case 'a':
    case 'A':
        if (!(p = parseName(p, c == 'a' ? lt.swdays : lt.lwdays, 7, &v)))
            return nullptr;
        ptm->tm_wday = v, s.fKnown |= kWday;
        return p;
    case 'b':
    case 'h':
    case 'B':
        if (!(p = parseName(p, c == 'B' ? lt.lmonths : lt.smonths, 12, &v)))
            return nullptr;
        ptm->tm_mon = v, s.fKnown |= kMon;
        return p;
    case 'c': return localeFormat(p, lt.date_time_fmt, ptm, s, fInLocaleFormat);
    case 'x': return localeFormat(p, lt.date_fmt, ptm, s, fInLocaleFormat);
    case 'X': return localeFormat(p, lt.time_fmt, ptm, s, fInLocaleFormat);
    case 'C':
        if (!(p = parseNumber(p, 0, 99, &s.iCentury)))
            return nullptr;
        s.fKnown |= kCentury;
        return p;
    case 'd':
    case 'e':
        if (!(p = parseNumber(p, 1, 31, &ptm->tm_mday)))
            return nullptr;
        s.fKnown |= kMday;
        return p;
    case 'D': return parse(p, "%m/%d/%y", ptm, s, fInLocaleFormat);
    case 'F': return parse(p, "%Y-%m-%d", ptm, s, fInLocaleFormat);
    case 'R': return parse(p, "%H:%M", ptm, s, fInLocaleFormat);
    case 'T': return parse(p, "%H:%M:%S", ptm, s, fInLocaleFormat);
    case 'r': return parse(p, "%I:%M:%S %p", ptm, s, fInLocaleFormat);
    case 'H':
    case 'k':
    case 'I':
    case 'l': {
        const bool f12 = c == 'I' || c == 'l';
        if (!(p = parseNumber(p, f12 ? 1 : 0, f12 ? 12 : 23, &ptm->tm_hour)))
            return nullptr;
        s.fKnown |= kHour;
        return p;
    }
    case 'j':
        if (!(p = parseNumber(p, 1, 366, &v, 3)))
            return nullptr;
        ptm->tm_yday = v - 1, s.fKnown |= kYday;
        return p;
    case 'm':
        if (!(p = parseNumber(p, 1, 12, &v)))
            return nullptr;
        ptm->tm_mon = v - 1, s.fKnown |= kMon;
        return p;
    case 'M':
        if (!(p = parseNumber(p, 0, 59, &ptm->tm_min)))
            return nullptr;
        s.fKnown |= kMin;
        return p;
    case 'S':
        if (!(p = parseNumber(p, 0, 61, &ptm->tm_sec)))
            return nullptr;
        s.fKnown |= kSec;
        return p;
    case 'n': return *p == '\n' ? p + 1 : nullptr;
    case 't': return *p == '\t' ? p + 1 : nullptr;
    case 'p':
    case 'P': {
        // The hour must come before %p in the format, and one outside 1 to 12, such as 13 read by
        // %H, is refused.
        if (!(s.fKnown & kHour) || ptm->tm_hour < 1 || ptm->tm_hour > 12)
            return nullptr;
        p = skipSpace(p);
        if (const char *pAm = matchWord(p, "AM", lt.am)) {
            if (ptm->tm_hour == 12)
                ptm->tm_hour = 0;
            return pAm;
        }
        if (const char *pPm = matchWord(p, "PM", lt.pm)) {
            if (ptm->tm_hour != 12)
                ptm->tm_hour += 12;
            return pPm;
        }
        return nullptr;
    }
    case 'U':
    case 'W':
        if (!(p = parseNumber(p, 0, 53, &s.iWeek)))
            return nullptr;
        // Both week styles share iWeek, so the later one in the format replaces the earlier.
        s.fKnown = (s.fKnown & ~(kWeekSunday | kWeekMonday)) | (c == 'U' ? kWeekSunday : kWeekMonday);
        return p;
    case 'w':
        p = skipSpace(p);
        if (*p < '0' || *p > '6')
            return nullptr;
        ptm->tm_wday = *p - '0', s.fKnown |= kWday;
        return p + 1;
    case 'y':
        if (!(p = parseNumber(p, 0, 99, &v)))
            return nullptr;
        // 68 means 2068 and 69 means 1969; iYearInCentury keeps the bare two digits for complete
        // to join with a %C.
        ptm->tm_year = v < 69 ? v + 100 : v;
        s.iYearInCentury = v, s.fKnown |= kYear | kTwoDigitYear;
        return p;
    case 'Y': {
        p = skipSpace(p);
        const char *pStart = p;
        if (!(p = parseNumber(p, 0, 9999, &v, 4)) || p - pStart < 3 || v < 1900)
            return nullptr;
        ptm->tm_year = v - 1900;
        s.iYearInCentury = v % 100;
        // A full year cancels an earlier %C; a later one still combines with the last two digits,
        // so 2024 then 19 gives 1924.
        s.fKnown = (s.fKnown & ~(kCentury | kTwoDigitYear)) | kYear;
        return p;
    }
    case '%': return *p == '%' ? p + 1 : nullptr;
    default: return nullptr;
    }
}

const char *parse(const char *p, const char *pszFormat, struct tm *ptm, Parse &s, bool fInLocaleFormat)
{
    for (const char *f = pszFormat; *f;) {
        if (isspace((unsigned char)*f)) {
            ++f;
            p = skipSpace(p);
            continue;
        }
        if (*f != '%') {
            if (*p != *f)
                return nullptr;
            ++p, ++f;
            continue;
        }
        ++f;
        while (*f == '1' || *f == 'E' || *f == 'O')
            ++f;
        if (!*f) {
            if (*p != '%')
                return nullptr;
            ++p;
            break;
        }
        if (!(p = conversion(p, *f++, ptm, s, fInLocaleFormat)))
            return nullptr;
    }
    complete(s, ptm);
    return p;
}

}  // namespace

char *strptime(const char *pszText, const char *pszFormat, struct tm *ptm)
{
    // No bit is set at the start, so values already in ptm are not used to derive others. Text
    // left over after the format is no error; the returned pointer shows where it begins.
    Parse s = {};
    return const_cast<char *>(parse(pszText, pszFormat, ptm, s, false));
}
