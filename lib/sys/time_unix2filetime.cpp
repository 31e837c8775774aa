// A Unix time as the date and time words of OS/2 file times.
#include <time.h>
#include <PellanLIBC/findfirst.h>

extern "C" void __libc_back_timeUnix2FileTime(time_t Time, unsigned short *pTime, unsigned short *pDate)
{
    if (!__atomic_load_n(&_tzset_flag, __ATOMIC_ACQUIRE))
        tzset();
    struct tm Tm;
    if (!gmtime_r(&Time, &Tm) || Tm.tm_year < 80) {
        *pTime = 0;
        *pDate = 1 | (1 << 5);      // 1 January 1980
        return;
    }
    *pTime = (unsigned short)(Tm.tm_sec / 2 | Tm.tm_min << 5 | Tm.tm_hour << 11);
    *pDate = (unsigned short)(Tm.tm_mday | (Tm.tm_mon + 1) << 5 | (Tm.tm_year - 80) << 9);
}
