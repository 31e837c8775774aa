/* DOS-style descriptor services. */
#ifndef _IO_H_
#define _IO_H_

#include <sys/cdefs.h>
#include <sys/types.h>

__BEGIN_DECLS

/* 1 when the descriptor is at the end of its file, 0 before it, -1 with
   errno. */
__LIBC_STD(int, eof, (int));
/* Removes each CR before an LF in place and stores the new length; 1 when
   the buffer ends with a CR, which is not counted then, else 0. */
__LIBC_EXPORT int _crlf(char *, size_t, size_t *);
/* Core dumps are not supported: always -1. */
__LIBC_EXPORT int _core(int);

__END_DECLS

#endif
