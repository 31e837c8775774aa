/* Search trees of the caller's keys. */
#ifndef _SEARCH_H_
#define _SEARCH_H_

#include <sys/cdefs.h>

__BEGIN_DECLS

/* The node of an equal key, else a new node for vkey (null when vrootp is
   null or memory runs out); a node points at its key. */
__LIBC_STD(void *, tsearch, (const void *, void **, int (*)(const void *, const void *)));
/* The node of an equal key, or null. */
__LIBC_STD(void *, tfind, (const void *, void *const *, int (*)(const void *, const void *)));

__END_DECLS

#endif
