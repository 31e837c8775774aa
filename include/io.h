/* DOS-style descriptor services. */
#ifndef _IO_H_
#define _IO_H_

#include <sys/cdefs.h>
#include <sys/types.h>

__BEGIN_DECLS

/* 1 when the descriptor is at the end of its file, 0 before it, -1 with
   errno. */
__LIBC_STD(int, eof, (int));
/* open with a sharing mode of <share.h>. */
__LIBC_STD(int, sopen, (const char *, int, int, ...));
/* The position and the size of a descriptor's file; -1 with errno. */
__LIBC_STD(off_t, tell, (int));
__LIBC_STD(off_t, filelength, (int));
/* Sets the size, zero filling growth; 0, or -1 with errno. */
__LIBC_STD(int, chsize, (int, off_t));
/* O_BINARY or O_TEXT: the mode the descriptor had; -1 with errno. */
__LIBC_STD(int, setmode, (int, int));
/* Makes an OS/2 handle from a direct system call a descriptor: the
   handle, or -1 with errno. */
__LIBC_EXPORT int _imphandle(int);
/* Removes each CR before an LF in place and stores the new length; 1 when
   the buffer ends with a CR, which is not counted then, else 0. */
__LIBC_EXPORT int _crlf(char *, size_t, size_t *);
/* Core dumps are not supported: always -1. */
__LIBC_EXPORT int _core(int);
/* 1 when the descriptor is a character device, else 0. */
__LIBC_EXPORT int _isterm(int);
/* The screen's width and height into dst[0] and dst[1]. */
__LIBC_EXPORT void _scrsize(int *);
/* Does the path of len bytes end with a separator (mode 1: one that
   follows a name; mode 0: a separator or a drive colon) that is no trail
   byte of a double-byte character? 1 or 0. */
__LIBC_EXPORT int _trslash(const char *, size_t, int);

__END_DECLS

#endif
