/* Vector I/O: one transfer gathered from or scattered over up to IOV_MAX
   buffers. */
#ifndef _SYS_UIO_H_
#define _SYS_UIO_H_

#include <sys/cdefs.h>
#include <sys/types.h>

#define IOV_MAX 16

struct iovec {
    void *iov_base;
    size_t iov_len;
};

__BEGIN_DECLS
__LIBC_STD(ssize_t, readv, (int, const struct iovec *, int));
__LIBC_STD(ssize_t, writev, (int, const struct iovec *, int));
__END_DECLS

#endif
