/* POSIX process services. */
#ifndef _UNISTD_H_
#define _UNISTD_H_

#include <sys/cdefs.h>

__BEGIN_DECLS

/* A child that continues from this call with a copy of the caller's
   memory: its pid in the parent, 0 in the child, -1 with errno. */
__LIBC_STD(int, fork, (void));

__END_DECLS

#endif
