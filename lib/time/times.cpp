// times: the processor time of the process is the time since the library
// started (the system keeps no separate account); no system time and no
// children's times are known.
#include <os2/sysinfo.h>
#include <sys/times.h>
#include <time.h>

clock_t times(struct tms *buf)
{
    ULONG ulSeconds;
    if (DosQuerySysInfo(QSV_TIME_LOW, QSV_TIME_LOW, &ulSeconds, sizeof(ulSeconds)) != 0)
        return -1;
    buf->tms_utime = clock();
    buf->tms_stime = 0;
    buf->tms_cutime = 0;
    buf->tms_cstime = 0;
    return static_cast<clock_t>(ulSeconds * 100u);
}
