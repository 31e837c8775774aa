/* A time in seconds and nanoseconds: two signed 32-bit words. Shared by
   <sys/stat.h>, <time.h> and the headers that take time-outs. */
#ifndef _SYS__TIMESPEC_H_
#define _SYS__TIMESPEC_H_

#ifndef _TIME_T_DECLARED
typedef long time_t;
#define _TIME_T_DECLARED
#endif

#ifndef _STRUCT_TIMESPEC_DECLARED
#define _STRUCT_TIMESPEC_DECLARED
struct timespec {
    time_t tv_sec;
    long tv_nsec;
};
#endif

#endif
