/* Path rewriting: fixed path prefixes mapped to other paths before any
   other processing of a path. Internal to the library; the three entry
   points are exported, also to hook libraries. */
#ifndef _PELLANLIBC_PATHREWRITE_H_
#define _PELLANLIBC_PATHREWRITE_H_

#include <sys/cdefs.h>

#define __LIBC_PRWF_TYPE_FILE       0x01    /* exactly this path */
#define __LIBC_PRWF_TYPE_DIR        0x02    /* this directory and everything below it */
#define __LIBC_PRWF_CASE_SENSITIVE  0x10

/* One rule; callers pass arrays of them. The tree refers to the records
   and their strings, which must stay while the rule is in force. */
typedef struct __libc_PathRewrite {
    unsigned fFlags;
    const char *pszFrom;
    unsigned cchFrom;
    const char *pszTo;
    unsigned cchTo;
    unsigned uReserved0;
    unsigned uReserved1;
    unsigned uReserved2;
} __LIBC_PATHREWRITE, *__LIBC_PPATHREWRITE;

__BEGIN_DECLS

/* 0, or -1 (errno EINVAL for a rule that fails validation, nothing added
   then; errno untouched when memory runs out). */
__LIBC_EXPORT int __libc_PathRewriteAdd(const __LIBC_PATHREWRITE *paRules, unsigned cRules);
/* 0, or -1 with EINVAL; rules that are not in force are skipped. */
__LIBC_EXPORT int __libc_PathRewriteRemove(const __LIBC_PATHREWRITE *paRules, unsigned cRules);
/* 0 when no rule applies, -1 on error, else the size of the rewritten
   path with its terminator (written to pszBuf unless it is NULL). */
__LIBC_EXPORT int __libc_PathRewrite(const char *pszPath, char *pszBuf, unsigned cchBuf);

__END_DECLS

#endif
