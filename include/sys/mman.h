/* Memory protection. */
#ifndef _SYS_MMAN_H_
#define _SYS_MMAN_H_

#include <sys/cdefs.h>
#include <sys/types.h>

#define PROT_NONE  0x00
#define PROT_READ  0x01
#define PROT_WRITE 0x02
#define PROT_EXEC  0x04

__BEGIN_DECLS

/* Sets the access of every page the range touches; PROT_NONE gives the
   pages back (they read as zeros when made accessible again). 0, or -1
   with errno: EINVAL for other bits, ENOMEM when the range holds pages
   that belong to no object (nothing is changed then). */
__LIBC_STD(int, mprotect, (void *, size_t, int));

__END_DECLS

#endif
