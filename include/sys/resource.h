/* Scheduling priority, resource limits and resource usage. */
#ifndef _SYS_RESOURCE_H_
#define _SYS_RESOURCE_H_

#include <sys/cdefs.h>
#include <sys/types.h>

/* The value -1 lies inside this range, so a getpriority caller clears errno first and checks it
   afterwards to tell a priority of -1 from a failure. */
#define PRIO_MIN        (-20)
#define PRIO_MAX        20
#define PRIO_PROCESS    0
#define PRIO_PGRP       1
#define PRIO_USER       2

typedef long long id_t;
typedef unsigned long long rlim_t;

#define RLIMIT_CPU      0
#define RLIMIT_FSIZE    1
#define RLIMIT_DATA     2
#define RLIMIT_STACK    3
#define RLIMIT_CORE     4
#define RLIMIT_RSS      5
#define RLIMIT_MEMLOCK  6
#define RLIMIT_NPROC    7
#define RLIMIT_NOFILE   8
#define RLIMIT_AS       10
/* One more than the highest code, so an array of this size can be indexed by resource; 9 has no
   name here. */
#define RLIM_NLIMITS    11
/* The cast comes before the shift because an int cannot be shifted by 63; the result is 2^63 - 1,
   which also fits a signed 64-bit integer. */
#define RLIM_INFINITY   (((rlim_t)1 << 63) - 1)

struct rlimit {
    /* The soft limit is the one enforced; it may be moved up to rlim_max, the hard limit. */
    rlim_t rlim_cur;
    rlim_t rlim_max;
};

#ifndef _STRUCT_TIMEVAL_DECLARED
#define _STRUCT_TIMEVAL_DECLARED
struct timeval {
    long tv_sec;
    long tv_usec;
};
#endif

#define RUSAGE_SELF     0
#define RUSAGE_CHILDREN (-1)

struct rusage {
    struct timeval ru_utime;    /* user time */
    struct timeval ru_stime;    /* system time */
    long ru_maxrss;
    long ru_ixrss;
    long ru_idrss;
    long ru_isrss;
    long ru_minflt;
    long ru_majflt;
    long ru_nswap;
    long ru_inblock;
    long ru_oublock;
    long ru_msgsnd;
    long ru_msgrcv;
    long ru_nsignals;
    long ru_nvcsw;
    long ru_nivcsw;
};

__BEGIN_DECLS

__LIBC_STD(int, getpriority, (int, id_t));
__LIBC_STD(int, setpriority, (int, id_t, int));
__LIBC_STD(int, getrlimit, (int, struct rlimit *));
__LIBC_STD(int, setrlimit, (int, const struct rlimit *));
__LIBC_STD(int, getrusage, (int, struct rusage *));

__END_DECLS

#endif
