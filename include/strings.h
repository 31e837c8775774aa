/* BSD memory and bit functions. */
#ifndef _STRINGS_H_
#define _STRINGS_H_

#include <sys/cdefs.h>

#define __need_size_t
#include <stddef.h>

/* Declares the older BSD memory calls under their plain symbols, and ffs under _std_ffs. */
__BEGIN_DECLS

__LIBC_EXPORT void bzero(void *, size_t);
/* The source comes first, the reverse of memcpy. */
__LIBC_EXPORT void bcopy(const void *, void *, size_t);
__LIBC_EXPORT int bcmp(const void *, const void *, size_t);
__LIBC_EXPORT char *index(const char *, int);
__LIBC_EXPORT char *rindex(const char *, int);
__LIBC_STD(int, ffs, (int));

__END_DECLS

#endif
