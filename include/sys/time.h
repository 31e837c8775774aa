/* The time of day with microseconds, and setting it. */
#ifndef _SYS_TIME_H_
#define _SYS_TIME_H_

#include <sys/cdefs.h>

#ifndef _TIME_T_DECLARED
typedef long time_t;
#define _TIME_T_DECLARED
#endif

#ifndef _STRUCT_TIMEVAL_DECLARED
#define _STRUCT_TIMEVAL_DECLARED
struct timeval {
    long tv_sec;    /* seconds since 1970 UTC */
    long tv_usec;   /* microseconds */
};
#endif

struct timezone {
    int tz_minuteswest;  /* minutes west of UTC */
    int tz_dsttime;      /* 1 during daylight time */
};

/* The interval timers: only the real-time one exists; times are rounded
   up to 16 ms. */
struct itimerval {
    struct timeval it_interval;     /* period after the first expiry; 0: none */
    struct timeval it_value;        /* time to the next expiry; 0: disarmed */
};
#define ITIMER_REAL     0
#define ITIMER_VIRTUAL  1
#define ITIMER_PROF     2

__BEGIN_DECLS
/* The timer's new value and the old one (either may be NULL, not both):
   0, or -1 with errno (EINVAL, EFAULT, ENOSYS for the virtual and
   profiling timers, EAGAIN when the system has no timer left). */
__LIBC_STD(int, setitimer, (int, const struct itimerval *, struct itimerval *));
__LIBC_STD(int, getitimer, (int, struct itimerval *));
__LIBC_STD(int, gettimeofday, (struct timeval *, struct timezone *));
__LIBC_STD(int, settimeofday, (const struct timeval *, const struct timezone *));
/* The access and modification times of a file, of a symbolic link itself
   or of a descriptor's file (seconds; NULL: now); 0, or -1 with errno. */
__LIBC_STD(int, utimes, (const char *, const struct timeval *));
__LIBC_STD(int, lutimes, (const char *, const struct timeval *));
__LIBC_STD(int, futimes, (int, const struct timeval *));
/* Nanoseconds of a clock that never goes back. */
typedef long long hrtime_t;
__LIBC_EXPORT hrtime_t gethrtime(void);
__END_DECLS

#endif
