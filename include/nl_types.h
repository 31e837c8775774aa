/* Message catalogs of numbered messages in sets. */
#ifndef _NL_TYPES_H_
#define _NL_TYPES_H_

#include <sys/cdefs.h>

#define NL_SETD       1  /* the default set */
#define NL_CAT_LOCALE 1  /* catopen: the language of LC_MESSAGES, not LANG */

typedef void *nl_catd;

__BEGIN_DECLS

/* A catalog descriptor, or (nl_catd)-1 with errno set. */
__LIBC_STD(nl_catd, catopen, (const char *, int));
/* The text of message msg_id of set set_id, or dflt. */
__LIBC_STD(char *, catgets, (nl_catd, int, int, const char *));
/* 0, or -1 with errno set. */
__LIBC_STD(int, catclose, (nl_catd));

__END_DECLS

#endif
