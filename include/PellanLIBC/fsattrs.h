/* Changing the mode, owner and times of files: back ends of chmod,
   chown, utimes and their l and f forms. 0 or a negative errno value.
   Internal to the library; exported for the front ends and tests. */
#ifndef _PELLANLIBC_FSATTRS_H_
#define _PELLANLIBC_FSATTRS_H_

#include <sys/cdefs.h>
#include <sys/types.h>

struct timeval;

__BEGIN_DECLS
__LIBC_EXPORT int __libc_Back_fsFileModeSet(const char *pszPath, mode_t Mode);
__LIBC_EXPORT int __libc_Back_fsSymlinkModeSet(const char *pszPath, mode_t Mode);
__LIBC_EXPORT int __libc_Back_fsFileModeSetFH(int fh, mode_t Mode);
__LIBC_EXPORT int __libc_back_fsNativeFileModeSet(const char *pszNativePath, mode_t Mode);

__LIBC_EXPORT int __libc_Back_fsFileOwnerSet(const char *pszPath, uid_t uid, gid_t gid);
__LIBC_EXPORT int __libc_Back_fsSymlinkOwnerSet(const char *pszPath, uid_t uid, gid_t gid);
__LIBC_EXPORT int __libc_Back_fsFileOwnerSetFH(int fh, uid_t uid, gid_t gid);
__LIBC_EXPORT int __libc_back_fsNativeFileOwnerSet(const char *pszNativePath, uid_t uid, gid_t gid);
__LIBC_EXPORT int __libc_back_fsNativeFileOwnerSetCommon(int hNative, const char *pszNativePath, int fUnixEAs,
                                                         uid_t uid, gid_t gid);

__LIBC_EXPORT int __libc_Back_fsFileTimesSet(const char *pszPath, const struct timeval *paTimes);
__LIBC_EXPORT int __libc_Back_fsSymlinkTimesSet(const char *pszPath, const struct timeval *paTimes);
__LIBC_EXPORT int __libc_Back_fsFileTimesSetFH(int fh, const struct timeval *paTimes);
__LIBC_EXPORT int __libc_back_fsNativeFileTimesSet(const char *pszNativePath, const struct timeval *paTimes);

/* The raw OS/2 attributes of a path (flag 0: read them; 1: set them to
   attr), with the rewrite rules applied and nothing else: the attributes,
   0, or -1 with errno. */
__LIBC_EXPORT int __chmod(const char *pszPath, int flag, int attr);
__END_DECLS

#endif
