/* Conversion of text between character sets. */
#ifndef _ICONV_H_
#define _ICONV_H_

#include <sys/cdefs.h>

#define __need_size_t
#include <stddef.h>

/* A conversion descriptor; (iconv_t)-1 is the failure of iconv_open. */
typedef void *iconv_t;

__BEGIN_DECLS

__LIBC_STD(iconv_t, iconv_open, (const char *, const char *));
__LIBC_STD(size_t, iconv, (iconv_t, char **__restrict, size_t *__restrict, char **__restrict, size_t *__restrict));
__LIBC_STD(int, iconv_close, (iconv_t));

__END_DECLS

#endif
