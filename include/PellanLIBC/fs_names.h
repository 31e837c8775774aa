/* Changing names in the file system: the back ends of rename, unlink,
   remove, mkdir and rmdir. Internal to the library; exported for its tests. Each returns 0
   or a negative errno value. */
#ifndef _PELLANLIBC_FS_NAMES_H_
#define _PELLANLIBC_FS_NAMES_H_

#include <sys/cdefs.h>
#include <sys/types.h>

__BEGIN_DECLS

/* Moves pszPathOld to pszPathNew, replacing an existing file or empty
   directory there; a symbolic link is moved itself. */
__LIBC_EXPORT int __libc_Back_fsRename(const char *pszPathOld, const char *pszPathNew);

/* Deletes a file (a symbolic link itself), read-only ones too; a directory
   gives -EISDIR. */
__LIBC_EXPORT int __libc_Back_fsUnlink(const char *pszPath);

/* Creates a directory with the mode (less the file-creation mask) in its
   Unix attributes where the drive keeps them. */
__LIBC_EXPORT int __libc_Back_fsDirCreate(const char *pszPath, mode_t Mode);

/* Removes an empty directory. */
__LIBC_EXPORT int __libc_Back_fsDirRemove(const char *pszPath);

/* Deletes a file at a native path the way this process deletes files:
   into the recovery folders when DELDIR is set, else for good. */
__LIBC_EXPORT unsigned __libc_back_fsNativeDelete(const char *pszNativePath);

__END_DECLS

#endif
