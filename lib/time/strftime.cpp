// strftime: fields to text under a conversion language, with the names
// and formats of the locale's time record. A piece is written whole or the
// call returns 0; multibyte characters of the format are copied whole.
#include <string.h>
#include <PellanLIBC/locale.h>

#include "calendar.h"
#include "time_names.h"

namespace {

// Expands a format into a bounded buffer, with Out holding the write position and the bytes left.
// format copies plain text and passes each conversion letter to conversion, which writes a name or
// number or goes back into format for a composite such as %D. Text reaches the buffer through put,
// and a false from it travels up until strftime returns 0. What was written by then stays in the
// buffer without a terminator.
struct Out {
    char *p;
    size_t cbLeft;
};

bool put(Out &o, const char *pch, size_t cch)
{
    if (cch > o.cbLeft)
        return false;
    memcpy(o.p, pch, cch);
    o.p += cch;
    o.cbLeft -= cch;
    return true;
}

bool putString(Out &o, const char *psz) { return put(o, psz, strlen(psz)); }

// A number of at least cDigits digits, zero-padded (blank-padded for
// fBlank); fBare drops the padding. Negative values count as 0.
bool putNumber(Out &o, int v, int cDigits, bool fBare, bool fBlank = false)
{
    // Digits are built backwards from the end; a 32-bit value has at most ten and the widest
    // padding asked for is 4, so 12 bytes suffice.
    char ach[12];
    char *p = ach + sizeof ach;
    unsigned u = v < 0 ? 0 : unsigned(v);
    do {
        *--p = char('0' + u % 10);
        u /= 10;
    } while (u);
    while (!fBare && ach + sizeof ach - p < cDigits)
        *--p = fBlank ? ' ' : '0';
    return put(o, p, size_t(ach + sizeof ach - p));
}

bool format(Out &o, const char *pszFormat, const struct tm *ptm, bool fInLocaleFormat);

// A format in place of one conversion; it must produce something.
bool nested(Out &o, const char *pszFormat, const struct tm *ptm, bool fInLocaleFormat)
{
    const size_t cbBefore = o.cbLeft;
    return format(o, pszFormat, ptm, fInLocaleFormat) && o.cbLeft != cbBefore;
}

bool localeFormat(Out &o, const char *pszFormat, const struct tm *ptm, bool fInLocaleFormat)
{
    // Inside a locale format %c, %x and %X produce nothing: a locale whose
    // format names itself would otherwise never end.
    return fInLocaleFormat || nested(o, pszFormat, ptm, true);
}

bool conversion(Out &o, char c, bool fBare, const struct tm *ptm, bool fInLocaleFormat)
{
    const __libc_LocaleTime &lt = __libc_gLocaleTime;
    switch (c) {
    case 'a': return putString(o, corvx0::time::nameOf(lt.swdays, 7, ptm->tm_wday));
    case 'A': return putString(o, corvx0::time::nameOf(lt.lwdays, 7, ptm->tm_wday));
    case 'b':
    case 'h': return putString(o, corvx0::time::nameOf(lt.smonths, 12, ptm->tm_mon));
    case 'B': return putString(o, corvx0::time::nameOf(lt.lmonths, 12, ptm->tm_mon));
    case 'c': return localeFormat(o, lt.date_time_fmt, ptm, fInLocaleFormat);
    case 'x': return localeFormat(o, lt.date_fmt, ptm, fInLocaleFormat);
    case 'X': return localeFormat(o, lt.time_fmt, ptm, fInLocaleFormat);
    case 'C': return putNumber(o, int(((long long)ptm->tm_year + 1900) / 100), 2, fBare);
    case 'd': return putNumber(o, ptm->tm_mday, 2, fBare);
    case 'D': return nested(o, "%m/%d/%y", ptm, fInLocaleFormat);
    case 'e': return putNumber(o, ptm->tm_mday, 2, fBare, true);
    case 'F': return nested(o, "%Y-%m-%d", ptm, fInLocaleFormat);
    case 'H': return putNumber(o, ptm->tm_hour, 2, fBare);
    // Hours 0 and 12 both print as 12, and 13 prints as 01.
    case 'I': return putNumber(o, ptm->tm_hour % 12 ? ptm->tm_hour % 12 : 12, 2, fBare);
    case 'j': return putNumber(o, ptm->tm_yday + 1, 3, fBare);
    case 'm': return putNumber(o, ptm->tm_mon + 1, 2, fBare);
    case 'M': return putNumber(o, ptm->tm_min, 2, fBare);
    case 'S': return putNumber(o, ptm->tm_sec, 2, fBare);
    case 'n': return put(o, "\n", 1);
    case 't': return put(o, "\t", 1);
    case 'p': return putString(o, ptm->tm_hour > 11 ? lt.pm : lt.am);
    case 'r': return nested(o, "%I:%M:%S %p", ptm, fInLocaleFormat);
    case 'T': return nested(o, "%H:%M:%S", ptm, fInLocaleFormat);
    // Counts the Sundays up to this day: 1 January gives (0 + 7 - 0) / 7 = 1 on a Sunday but (0 +
    // 7 - 6) / 7 = 0 on a Saturday.
    case 'U': return putNumber(o, (ptm->tm_yday + 7 - ptm->tm_wday) / 7, 2, fBare);
    // (tm_wday + 6) % 7 renumbers the week from Monday as 0, so a Sunday 1 January gives (0 + 7 -
    // 6) / 7 = 0.
    case 'W': return putNumber(o, (ptm->tm_yday + 7 - (ptm->tm_wday + 6) % 7) / 7, 2, fBare);
    case 'w': return putNumber(o, ptm->tm_wday, 1, fBare);
    case 'y': return putNumber(o, ptm->tm_year % 100, 2, fBare);
    // fBare is not passed on, so %1Y keeps its four digits.
    case 'Y': return putNumber(o, int((long long)ptm->tm_year + 1900), 4, false);
    // A negative tm_isdst means unknown and writes nothing, yet counts as success.
    case 'Z': return ptm->tm_isdst < 0 || putString(o, _std_tzname[ptm->tm_isdst > 0]);
    case '%': return put(o, "%", 1);
    default: return true;  // no such conversion: nothing
    }
}

bool format(Out &o, const char *pszFormat, const struct tm *ptm, bool fInLocaleFormat)
{
    const unsigned char *pau2 = __libc_GLocaleCtype.au2MBCSPrefixs;
    for (const char *p = pszFormat; *p;) {
        if (*p != '%') {
            size_t cb = __libc_localeCharLength(pau2, (unsigned char)*p);
            if (cb < 1)
                cb = 1;
            // A format that ends inside a multibyte character is cut at its terminator, so the
            // copy stops there.
            for (size_t i = 1; i < cb; ++i)
                if (!p[i])
                    cb = i;
            if (!put(o, p, cb))
                return false;
            p += cb;
            continue;
        }
        ++p;
        bool fBare = false;
        // 1 drops the padding, so %1d prints 5 where %d prints 05; E and O are skipped without
        // effect.
        for (; *p == '1' || *p == 'E' || *p == 'O'; ++p)
            fBare |= *p == '1';
        if (!*p)
            return put(o, "%", 1);
        if (!conversion(o, *p++, fBare, ptm, fInLocaleFormat))
            return false;
    }
    return true;
}

}  // namespace

size_t strftime(char *pszOut, size_t cbOut, const char *pszFormat, const struct tm *ptm)
{
    // %Z reads the zone names, so they must be in place before formatting starts.
    corvx0::time::ensureZone();
    Out o = {pszOut, cbOut};
    // A full buffer has no room for the terminator: %H:%M needs a cbOut of at least 6 and returns
    // 5.
    if (!format(o, pszFormat, ptm, false) || !o.cbLeft)
        return 0;
    *o.p = '\0';
    return cbOut - o.cbLeft;
}
