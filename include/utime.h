/* utime: the access and modification times of a file. */
#ifndef _UTIME_H_
#define _UTIME_H_

#include <sys/cdefs.h>
#include <sys/types.h>

#ifndef _TIME_T_DECLARED
typedef long time_t;
#define _TIME_T_DECLARED
#endif

struct utimbuf {
    time_t actime;      /* access time, seconds since 1970 UTC */
    time_t modtime;     /* modification time */
};

__BEGIN_DECLS
/* NULL sets both to now; 0, or -1 with errno. */
__LIBC_STD(int, utime, (const char *, const struct utimbuf *));
__END_DECLS

#endif
