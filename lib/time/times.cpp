// times: the time of day in hundredths of a second (wrapping in 32 bits);
// the process's user time is its clock, the time since the library started
// in it (the system keeps no separate account of system or children's time).
#include <sys/time.h>
#include <sys/times.h>
#include <time.h>

clock_t times(struct tms *buf)
{
    if (buf) {
        buf->tms_utime = clock();
        buf->tms_stime = 0;
        buf->tms_cutime = 0;
        buf->tms_cstime = 0;
    }
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return clock_t((unsigned long)tv.tv_sec * 100u + (unsigned long)tv.tv_usec / 10000u);
}
