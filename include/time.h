/* Time: the broken-down time and its conversions. The C locale's part of
   it: the time zone is the standard name and offset of TZ (UTC when TZ is
   unset), without daylight-saving rules. */
#ifndef _TIME_H_
#define _TIME_H_

#include <sys/cdefs.h>
#include <sys/_tm.h>

#ifndef _TIME_T_DECLARED
typedef long time_t;
#define _TIME_T_DECLARED
#endif
#ifndef _CLOCK_T_DECLARED
typedef long clock_t;
#define _CLOCK_T_DECLARED
#endif

/* clock counts hundredths of a second of the program's run. */
#define CLOCKS_PER_SEC  100

__BEGIN_DECLS

__LIBC_STD(time_t, mktime, (struct tm *));
__LIBC_STD(struct tm *, gmtime_r, (const time_t *, struct tm *));
__LIBC_STD(void, tzset, (void));
__LIBC_STD(clock_t, clock, (void));

/* Non-zero once tzset has read TZ; the environment functions clear it. */
__LIBC_EXPORT extern int _tzset_flag;
/* Seconds west of UTC of the standard time of TZ. */
__LIBC_EXPORT extern long _timezone;

__END_DECLS

#endif
