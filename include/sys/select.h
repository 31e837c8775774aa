/* select: waiting until descriptors are ready. The sets are bitmaps of
   32-bit words: descriptor n is bit n % 32 of word n / 32. */
#ifndef _SYS_SELECT_H_
#define _SYS_SELECT_H_

#include <sys/cdefs.h>
#include <sys/time.h>

#ifndef FD_SETSIZE
#define FD_SETSIZE 2048
#endif
#define __NFDBITS 32

typedef struct fd_set {
    unsigned long fds_bits[(FD_SETSIZE + __NFDBITS - 1) / __NFDBITS];
} fd_set;

#define FD_SET(n, p)    ((p)->fds_bits[(unsigned)(n) / __NFDBITS] |= 1UL << ((unsigned)(n) % __NFDBITS))
#define FD_CLR(n, p)    ((p)->fds_bits[(unsigned)(n) / __NFDBITS] &= ~(1UL << ((unsigned)(n) % __NFDBITS)))
#define FD_ISSET(n, p)  (((p)->fds_bits[(unsigned)(n) / __NFDBITS] >> ((unsigned)(n) % __NFDBITS)) & 1UL)
#define FD_ZERO(p)      __builtin_memset((p), 0, sizeof(*(p)))

__BEGIN_DECLS
__LIBC_STD(int, select, (int, fd_set *, fd_set *, fd_set *, struct timeval *));
/* The same below its own name. */
__LIBC_EXPORT int __select(int, fd_set *, fd_set *, fd_set *, struct timeval *);
__END_DECLS

#endif
