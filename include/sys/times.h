/* Process times in hundredths of a second. */
#ifndef _SYS_TIMES_H_
#define _SYS_TIMES_H_

#include <sys/cdefs.h>

#ifndef _CLOCK_T_DECLARED
typedef long clock_t;
#define _CLOCK_T_DECLARED
#endif

struct tms {
    clock_t tms_utime;   /* user time of the process */
    clock_t tms_stime;   /* system time of the process */
    clock_t tms_cutime;  /* user time of ended children */
    clock_t tms_cstime;  /* system time of ended children */
};

__BEGIN_DECLS

/* Fills *buf when it is not null and returns the time of day (UTC) in
   hundredths of a second since 1970, wrapping in 32 bits. */
__LIBC_STD(clock_t, times, (struct tms *));

__END_DECLS

#endif
