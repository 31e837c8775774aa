/* Path names taken apart: the last component and the rest. */
#ifndef _LIBGEN_H_
#define _LIBGEN_H_

#include <sys/cdefs.h>

__BEGIN_DECLS

/* Both return a static buffer of 260 bytes, shared by every call; null
   with ENAMETOOLONG for a longer result. */
__LIBC_EXPORT char *basename(const char *__path);
__LIBC_EXPORT char *dirname(const char *__path);

__END_DECLS

#endif
