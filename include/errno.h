/* Error numbers.

   The numbering is the library's own; every errno value the library
   reports, and every text of sys_errlist, follows it. */
#ifndef _ERRNO_H_
#define _ERRNO_H_

#include <sys/cdefs.h>

#define EPERM           1       /* Operation not permitted */
#define ENOENT          2       /* No such file or directory */
#define ESRCH           3       /* No such process */
#define EINTR           4       /* Interrupted system call */
#define EIO             5       /* I/O error */
#define ENXIO           6       /* No such device or address */
#define E2BIG           7       /* Arguments or environment too big */
#define ENOEXEC         8       /* Invalid executable file format */
#define EBADF           9       /* Bad file number */
#define ECHILD          10      /* No children */
#define EDEADLK         11      /* Resource deadlock avoided */
#define ENOMEM          12      /* Not enough memory */
#define EACCES          13      /* Permission denied */
#define EFAULT          14      /* Bad address */
#define ENOTBLK         15      /* Block device required */
#define EBUSY           16      /* Resource busy */
#define EEXIST          17      /* File exists */
#define EXDEV           18      /* Cross-device link */
#define ENODEV          19      /* No such device */
#define ENOTDIR         20      /* Not a directory */
#define EISDIR          21      /* Is a directory */
#define EINVAL          22      /* Invalid argument */
#define ENFILE          23      /* Too many open files in system */
#define EMFILE          24      /* Too many open files */
#define ENOTTY          25      /* Inappropriate ioctl */
#define ETXTBSY         26      /* Text file busy */
#define EFBIG           27      /* File too large */
#define ENOSPC          28      /* Disk full */
#define ESPIPE          29      /* Invalid seek */
#define EROFS           30      /* Read-only file system */
#define EMLINK          31      /* Too many links */
#define EPIPE           32      /* Broken pipe */
#define EDOM            33      /* Domain error */
#define ERANGE          34      /* Result too large */
#define EAGAIN          35      /* Resource temporarily unavailable */
#define EWOULDBLOCK     EAGAIN
#define EINPROGRESS     36      /* Operation now in progress */
#define EALREADY        37      /* Operation already in progress */
#define ENOTSOCK        38      /* Socket operation on non-socket */
#define EDESTADDRREQ    39      /* Destination address required */
#define EMSGSIZE        40      /* Message too long */
#define EPROTOTYPE      41      /* Protocol wrong type for socket */
#define ENOPROTOOPT     42      /* Option not supported by protocol */
#define EPROTONOSUPPORT 43      /* Protocol not supported */
#define ESOCKTNOSUPPORT 44      /* Socket type not supported */
#define EOPNOTSUPP      45      /* Operation not supported on socket */
#define ENOTSUP         EOPNOTSUPP
#define EPFNOSUPPORT    46      /* Protocol family not supported */
#define EAFNOSUPPORT    47      /* Address family not supported by protocol family */
#define EADDRINUSE      48      /* Address already in use */
#define EADDRNOTAVAIL   49      /* Can't assign requested address */
#define ENETDOWN        50      /* Network is down */
#define ENETUNREACH     51      /* Network is unreachable */
#define ENETRESET       52      /* Network dropped connection on reset */
#define ECONNABORTED    53      /* Software caused connection abort */
#define ECONNRESET      54      /* Connection reset by peer */
#define ENOBUFS         55      /* No buffer space available */
#define EISCONN         56      /* Socket is already connected */
#define ENOTCONN        57      /* Socket is not connected */
#define ESHUTDOWN       58      /* Can't send after socket shutdown */
#define ETOOMANYREFS    59      /* Too many references: can't splice */
#define ETIMEDOUT       60      /* Connection timed out */
#define ECONNREFUSED    61      /* Connection refused */
#define ELOOP           62      /* Too many levels of symbolic links */
#define ENAMETOOLONG    63      /* File name too long */
#define EHOSTDOWN       64      /* Host is down */
#define EHOSTUNREACH    65      /* No route to host */
#define ENOTEMPTY       66      /* Directory not empty */
/* 67 to 76 are not used. */
#define ENOLCK          77      /* No locks available */
#define ENOSYS          78      /* Function not implemented */
/* Numbers beyond the text table: strerror calls them unknown. */
#define EFTYPE          79      /* Inappropriate file type or format */
#define EIDRM           82      /* Identifier removed */
#define EOVERFLOW       84      /* Value too large to be stored in data type */
#define EILSEQ          86      /* Illegal byte sequence */

__BEGIN_DECLS

/* The address of the calling thread's errno. */
__LIBC_EXPORT int *_errno(void);

/* The error texts, indexed by errno value, and their count. */
extern __LIBC_EXPORT const char *const sys_errlist[] __asm__("_std_sys_errlist");
extern __LIBC_EXPORT const int sys_nerr __asm__("_std_sys_nerr");

__END_DECLS

#define errno (*_errno())

#endif
