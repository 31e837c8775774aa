/* The malloc family and the library's heap relatives: the tiled (below
   512 MB, no 64 KiB crossing), low-memory and high-memory variants, and
   the checks of the default heaps. The heaps themselves are in
   <umalloc.h>. */
#ifndef _MALLOC_H_
#define _MALLOC_H_

#include <sys/cdefs.h>
#include <stdlib.h>

__BEGIN_DECLS

__LIBC_STD(void *, memalign, (size_t, size_t));

/* Resizes in place only: the same block, or NULL with ENOMEM. */
__LIBC_EXPORT void *_expand(void *, size_t);
/* The size last asked for a block; 0 for NULL. */
__LIBC_EXPORT size_t _msize(const void *);

/* The default heaps: checks (a walk code of <umalloc.h>), giving memory
   back, filling free memory, and walking. */
__LIBC_EXPORT int _heapchk(void);
__LIBC_EXPORT int _heapmin(void);
__LIBC_EXPORT int _heapset(unsigned);
__LIBC_EXPORT int _heap_walk(int (*)(const void *, size_t, int, int, const char *, size_t));

/* The high-memory heap. */
__LIBC_EXPORT void *_hmalloc(size_t);
__LIBC_EXPORT void *_hcalloc(size_t, size_t);
__LIBC_EXPORT void *_hrealloc(void *, size_t);
__LIBC_EXPORT char *_hstrdup(const char *);

/* The low-memory heap. */
__LIBC_EXPORT void *_lmalloc(size_t);
__LIBC_EXPORT void *_lcalloc(size_t, size_t);
__LIBC_EXPORT void *_lrealloc(void *, size_t);

/* The tiled default heap: blocks obey the tile rule. */
__LIBC_EXPORT void *_tmalloc(size_t);
__LIBC_EXPORT void *_tcalloc(size_t, size_t);
__LIBC_EXPORT void *_trealloc(void *, size_t);
__LIBC_EXPORT void _tfree(void *);
__LIBC_EXPORT int _theapmin(void);

__END_DECLS

#endif
