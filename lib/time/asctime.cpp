// asctime and ctime: the fixed 26-byte form "Sun Jan  1 00:00:00 2000\n".
// Every number is taken digit by digit modulo 10, so the form always fits;
// a weekday or month outside its range prints "???".
#include <PellanLIBC/thread.h>

#include "calendar.h"

namespace {

char digit(int v, int iPower)
{
    const int d = v / iPower % 10;
    return char('0' + (d < 0 ? -d : d));
}

void putName(char *p, const char *pszNames, int cNames, int i)
{
    const char *pszName = i >= 0 && i < cNames ? pszNames + 3 * i : "???";
    p[0] = pszName[0], p[1] = pszName[1], p[2] = pszName[2];
}

}  // namespace

char *asctime_r(const struct tm *ptm, char *psz)
{
    putName(psz, "SunMonTueWedThuFriSat", 7, ptm->tm_wday);
    psz[3] = ' ';
    putName(psz + 4, "JanFebMarAprMayJunJulAugSepOctNovDec", 12, ptm->tm_mon);
    psz[7] = ' ';
    psz[8] = digit(ptm->tm_mday, 10) == '0' ? ' ' : digit(ptm->tm_mday, 10);
    psz[9] = digit(ptm->tm_mday, 1);
    psz[10] = ' ';
    const int aiClock[3] = {ptm->tm_hour, ptm->tm_min, ptm->tm_sec};
    for (int i = 0; i < 3; ++i) {
        psz[11 + 3 * i] = digit(aiClock[i], 10);
        psz[12 + 3 * i] = digit(aiClock[i], 1);
        psz[13 + 3 * i] = i < 2 ? ':' : ' ';
    }
    const int iYear = int((long long)ptm->tm_year + 1900);
    psz[20] = digit(iYear, 1000);
    psz[21] = digit(iYear, 100);
    psz[22] = digit(iYear, 10);
    psz[23] = digit(iYear, 1);
    psz[24] = '\n';
    psz[25] = '\0';
    return psz;
}

char *asctime(const struct tm *ptm)
{
    return asctime_r(ptm, __libc_threadCurrent()->szAscTimeAndCTimeBuf);
}

char *ctime_r(const time_t *pt, char *psz)
{
    struct tm tm;
    return localtime_r(pt, &tm) ? asctime_r(&tm, psz) : nullptr;
}

char *ctime(const time_t *pt)
{
    return ctime_r(pt, __libc_threadCurrent()->szAscTimeAndCTimeBuf);
}
