/* One extended attribute between a file and memory. The file is a native
   OS/2 path, used as given, or, when the path is NULL, an OS/2 handle. */
#ifndef _SYS_EA_H_
#define _SYS_EA_H_

#include <sys/cdefs.h>

struct _ea {
    int flags;      /* 0, or 0x80 for a critical attribute */
    int size;       /* the value's length */
    void *value;    /* malloc'ed; NULL when size is 0 */
};

__BEGIN_DECLS
/* 0 and *dst filled (size 0, value NULL for a missing name), or -1. */
__LIBC_EXPORT int _ea_get(struct _ea *dst, const char *path, int handle, const char *name);
/* 0 or -1; a size of 0 removes the attribute. */
__LIBC_EXPORT int _ea_put(struct _ea *src, const char *path, int handle, const char *name);
__LIBC_EXPORT int _ea_remove(const char *path, int handle, const char *name);
/* Frees the value and sets it to NULL. */
__LIBC_EXPORT void _ea_free(struct _ea *ptr);
__END_DECLS

#endif
