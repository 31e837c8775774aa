/* Time: the broken-down time, the time zone of TZ with its daylight-saving
   rule, the conversions between seconds and fields, and the date and time
   texts. */
#ifndef _TIME_H_
#define _TIME_H_

#include <sys/cdefs.h>
#include <sys/_tm.h>
#include <sys/_timespec.h>

#define __need_size_t
#define __need_NULL
#include <stddef.h>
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

/* The time-zone rule: the names, the offset of standard time and the
   start (sm, sw, sd, st, in standard time) and end (em, ew, ed, et, in
   daylight time) of daylight time as month, week (1-4, -1..-4 from the end,
   0: sd is a day of the month), day and seconds of the day. */
struct _tzinfo {
    char _std_tzname[16];
    char dstzname[16];
    int tz;             /* seconds west of UTC of standard time */
    int dst;            /* 1 when a daylight-saving rule is in force */
    int shift;          /* seconds daylight time is ahead of standard time */
    int sm, sw, sd, st;
    int em, ew, ed, et;
};

__BEGIN_DECLS

__LIBC_EXPORT extern struct _tzinfo _tzi;
__LIBC_EXPORT extern char *tzname[2] __asm__("_std_tzname");
__LIBC_EXPORT extern long timezone __asm__("_std_timezone");
__LIBC_EXPORT extern int daylight __asm__("_std_daylight");
/* Non-zero once tzset has read TZ; the environment functions clear it. */
__LIBC_EXPORT extern int _tzset_flag;

__LIBC_STD(void, tzset, (void));
__LIBC_STD(clock_t, clock, (void));
__LIBC_STD(time_t, time, (time_t *));
__LIBC_STD(double, difftime, (time_t, time_t));
__LIBC_STD(time_t, mktime, (struct tm *));
__LIBC_STD(struct tm *, gmtime, (const time_t *));
__LIBC_STD(struct tm *, gmtime_r, (const time_t *, struct tm *));
__LIBC_STD(struct tm *, localtime, (const time_t *));
__LIBC_STD(struct tm *, localtime_r, (const time_t *, struct tm *));
__LIBC_STD(char *, asctime, (const struct tm *));
__LIBC_STD(char *, asctime_r, (const struct tm *, char *));
__LIBC_STD(char *, ctime, (const time_t *));
__LIBC_STD(char *, ctime_r, (const time_t *, char *));
__LIBC_STD(size_t, strftime, (char *, size_t, const char *, const struct tm *));
__LIBC_STD(char *, strptime, (const char *, const char *, struct tm *));
/* Sleeps the time unless a handled signal comes first: 0, or -1 with
   errno (EINTR with the time left in the second record when given). */
__LIBC_STD(int, nanosleep, (const struct timespec *, struct timespec *));

/* The library's own forms: 64-bit times, the conversions between UTC and
   local seconds in place (1 daylight time, 0 standard time, -1 overflow or
   an impossible local time), the day number of a date (1970-01-01 is
   719528) and the UTC seconds of fields without zone or normalisation. */
__LIBC_EXPORT struct tm *_gmtime64_r(const long long *, struct tm *);
__LIBC_EXPORT struct tm *_localtime64_r(const long long *, struct tm *);
__LIBC_EXPORT long long _mktime64(struct tm *);
__LIBC_EXPORT long long __mktime64(struct tm *);
__LIBC_EXPORT unsigned long _mktime(struct tm *);
__LIBC_EXPORT int _gmt2loc(time_t *);
__LIBC_EXPORT int _gmt2loc64(long long *);
__LIBC_EXPORT int _loc2gmt(time_t *, int);
__LIBC_EXPORT int _loc2gmt64(long long *, int);
__LIBC_EXPORT int _day(int, int, int);

__END_DECLS

#endif
