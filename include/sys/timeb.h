/* ftime: the time with milliseconds and the zone. */
#ifndef _SYS_TIMEB_H_
#define _SYS_TIMEB_H_

#include <sys/cdefs.h>

#ifndef _TIME_T_DECLARED
typedef long time_t;
#define _TIME_T_DECLARED
#endif

struct timeb {
    time_t time;             /* seconds since 1970 UTC */
    unsigned millitm;        /* milliseconds, 0-999 */
    int timezone;            /* minutes west of UTC */
    int dstflag;             /* 1 during daylight time */
};

__BEGIN_DECLS
__LIBC_STD(void, ftime, (struct timeb *));
__END_DECLS

#endif
