/* Symbolic links: files whose Unix attributes say 0120777 and whose
   SYMLINK attribute (and contents) hold the target as written. Internal to
   the library; exported for its front ends and tests. */
#ifndef _PELLANLIBC_FSSYMLINK_H_
#define _PELLANLIBC_FSSYMLINK_H_

#include <sys/cdefs.h>

__BEGIN_DECLS
/* Creates the link pszSymlink (a user path, its directories resolved)
   or pszNativePath with the target text: 0 or a negative errno value. */
__LIBC_EXPORT int __libc_Back_fsSymlinkCreate(const char *pszTarget, const char *pszSymlink);
__LIBC_EXPORT int __libc_back_fsNativeSymlinkCreate(const char *pszTarget, const char *pszNativePath);
/* The target of the link at the user path, cut to cchBuf bytes and not
   terminated: the bytes stored, or a negative errno value. */
__LIBC_EXPORT int __libc_Back_fsSymlinkRead(const char *pszPath, char *pachBuf, unsigned cchBuf);
__END_DECLS

#endif
