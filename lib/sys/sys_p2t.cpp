// _sys_p2t: the time_t of an OS/2 file date and time, which are local
// time; mktime settles the daylight-saving state and normalises the
// fields (a zero date is month -1 of 1980, day 0).
#include <time.h>
#include <PellanLIBC/os2calls.h>

time_t _sys_p2t(USHORT ftime, USHORT fdate)
{
    struct tm tm = {};
    tm.tm_sec = (ftime & 0x1F) * 2;
    tm.tm_min = (ftime >> 5) & 0x3F;
    tm.tm_hour = ftime >> 11;
    tm.tm_mday = fdate & 0x1F;
    tm.tm_mon = ((fdate >> 5) & 0xF) - 1;
    tm.tm_year = (fdate >> 9) + 80;
    tm.tm_isdst = -1;
    return mktime(&tm);
}
