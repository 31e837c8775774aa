/* Path resolution: user paths turned into native OS/2 paths with every
   component spelled as stored, "." and ".." folded and symbolic links
   followed; and the back end of realpath. Internal to the library;
   exported for its tests and the back ends. */
#ifndef _PELLANLIBC_FSRESOLVE_H_
#define _PELLANLIBC_FSRESOLVE_H_

#include <sys/cdefs.h>

/* Flags of __libc_back_fsResolve. Without FOLLOW_LAST and NOFOLLOW_LAST
   the last component is not looked at. */
#define FSRES_FOLLOW_LAST     0x01  /* resolve the last component, following a link there */
#define FSRES_NOFOLLOW_LAST   0x02  /* resolve the last component, not following a link there */
#define FSRES_LAST_MAY_MISS   0x08  /* a missing last component is no error */
#define FSRES_DIR_OK          0x10  /* the result may be a directory (must be, without FILE_OK) */
#define FSRES_FILE_OK         0x80  /* the result may be something other than a directory */

/* The symbolic links one resolution follows at most. */
#define FSRES_MAX_SYMLINKS    8

/* Flags of __libc_Back_fsPathResolve. */
#define FSPATH_LAST_MAY_MISS  0x0001
#define FSPATH_KEEP_NATIVE    0x0010  /* keep the Unix root in front of the result */
#define FSPATH_DIRECT         0x8000  /* resolve into the caller's buffer (260 bytes at least) */

__BEGIN_DECLS

/* Resolves pszUserPath into the 260-byte pszNativePath; 0 or a negative
   errno value. *pfInUnixTree (when given) tells whether the result lies
   under the Unix root of a chroot. On failure the buffer holds what was
   built so far. */
__LIBC_EXPORT int __libc_back_fsResolve(const char *pszUserPath, unsigned fFlags, char *pszNativePath,
                                        int *pfInUnixTree);

/* Cleans a path in place (separators, "." components, a trailing slash
   under FSRES_DIR_OK or FSRES_NOFOLLOW_LAST, reported through *pfFlags);
   returns the new length. */
__LIBC_EXPORT unsigned fsCleanPath(char *pszPath, unsigned fFlags, unsigned *pfFlags);

/* Resolves under the FS mutex into pszBuf, without the Unix root in front
   unless FSPATH_KEEP_NATIVE; 0 or a negative errno value (-ERANGE when
   the result does not fit). */
__LIBC_EXPORT int __libc_Back_fsPathResolve(const char *pszPath, char *pszBuf, unsigned cchBuf, unsigned fFlags);

/* Reads the target of the symbolic link at a native path into pachBuf
   (no terminator, cut to cchBuf bytes); the number of bytes stored, or a
   negative errno value (-EINVAL for no link, -EFTYPE for a malformed
   one). */
__LIBC_EXPORT int __libc_back_fsNativeSymlinkRead(const char *pszNativePath, char *pachBuf, unsigned cchBuf);

__END_DECLS

#endif
