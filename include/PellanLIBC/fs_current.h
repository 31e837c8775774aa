/* The current directory and the current drive of the process, as the
   file-system layer reports them. Internal to the library; exported for
   its front ends and tests. Each returns 0 or a negative errno value. */
#ifndef _PELLANLIBC_FS_CURRENT_H_
#define _PELLANLIBC_FS_CURRENT_H_

#include <stddef.h>
#include <sys/cdefs.h>

/* Flags of __libc_Back_fsDirCurrentGet. */
#define __LIBC_DIRCUR_NO_DRIVE  0x01    /* without the drive letter and colon */
#define __LIBC_DIRCUR_NO_SLASH  0x02    /* also without the leading slash (but the root) */

__BEGIN_DECLS

/* The current directory of chDrive (0: the current drive), in the form the
   process sees: below its Unix root when it is inside the Unix tree, with
   '/' separators unless Unix features are off. */
__LIBC_EXPORT int __libc_Back_fsDirCurrentGet(char *pszPath, size_t cchPath, char chDrive, int fFlags);

/* The current drive's letter ('A' for the first). */
__LIBC_EXPORT int __libc_Back_fsDriveDefaultGet(char *pchDrive);

/* Makes the directory at pszPath (or of the directory descriptor fh) the
   current directory of its drive; with fDrive, or when the move enters or
   leaves the Unix tree of a chroot, its drive becomes the current drive. */
__LIBC_EXPORT int __libc_Back_fsDirCurrentSet(const char *pszPath, int fDrive);
__LIBC_EXPORT int __libc_Back_fsDirCurrentSetFH(int fh, int fDrive);

/* Makes the directory the Unix root (only for the superuser); the process
   is outside the new tree until it changes directory into it. */
__LIBC_EXPORT int __libc_Back_fsDirChangeRoot(const char *pszNewRoot);

/* Makes the drive ('A' or 'a' for the first) the current drive; the
   process leaves the Unix tree. */
__LIBC_EXPORT int __libc_Back_fsDriveDefaultSet(char chDrive);

__END_DECLS

#endif
