/* Whole-file locks. */
#ifndef _SYS_FILE_H_
#define _SYS_FILE_H_

#include <sys/cdefs.h>
#include <fcntl.h>
#include <unistd.h>

#define LOCK_SH         1       /* shared */
#define LOCK_EX         2       /* exclusive */
#define LOCK_NB         4       /* fail at once instead of waiting */
#define LOCK_UN         8       /* unlock */

__BEGIN_DECLS

/* 0, or -1 with errno. */
__LIBC_STD(int, flock, (int, int));

__END_DECLS

#endif
