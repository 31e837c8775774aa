/* The memory back ends. */
#ifndef _PELLANLIBC_BACK_MMAN_H_
#define _PELLANLIBC_BACK_MMAN_H_

#include <sys/cdefs.h>
#include <sys/types.h>

__BEGIN_DECLS

/* The access of the pages of [pv, pv + cb) (page aligned): the bits read
   1, write 2, execute 4, or 0 to decommit. 0 or a negated errno. */
__LIBC_EXPORT int __libc_Back_mmanProtect(void *pv, size_t cb, unsigned fFlags);

__END_DECLS

#endif
