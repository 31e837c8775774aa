/* The SVID limits of a process. */
#ifndef _ULIMIT_H_
#define _ULIMIT_H_

#include <sys/cdefs.h>

#define UL_GETFSIZE  1      /* the file-size limit in 512-byte blocks */
#define UL_SETFSIZE  2      /* accepted; file sizes are not limited */
#define UL_GMEMLIM   3      /* the end of the topmost heap object */
#define UL_GDESLIM   4      /* the number of descriptors */
#define UL_HEAPROOM  81     /* the room above the break of the topmost heap object */

__BEGIN_DECLS

__LIBC_STD(long, ulimit, (int, ...));
__LIBC_EXPORT long __ulimit(int __cmd, long __newlimit);

__END_DECLS

#endif
