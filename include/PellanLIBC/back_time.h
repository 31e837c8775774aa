/* The time back ends. */
#ifndef _PELLANLIBC_BACK_TIME_H_
#define _PELLANLIBC_BACK_TIME_H_

#include <sys/cdefs.h>

__BEGIN_DECLS

/* Nanoseconds of a monotonic clock; 0x7FFFFFFFFFFFFFFF when the timer
   cannot be read. */
__LIBC_EXPORT long long __libc_Back_timeHighResNano(void);

__END_DECLS

#endif
