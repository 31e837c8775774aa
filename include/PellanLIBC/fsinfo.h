/* File-system information objects: one per drive, referenced by the
   descriptors of its files. Internal to the library. */
#ifndef _PELLANLIBC_FSINFO_H_
#define _PELLANLIBC_FSINFO_H_

#include <sys/cdefs.h>

struct __libc_FileSystemInfo;

__BEGIN_DECLS

/* Drops one reference of an object. */
__LIBC_EXPORT void __libc_back_fsInfoObjRelease(struct __libc_FileSystemInfo *pFsInfo);

__END_DECLS

#endif
