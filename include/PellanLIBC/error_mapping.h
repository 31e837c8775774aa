/* OS/2 error codes and errno values: the one translation every back end
   uses, the reverse mapping for OS/2-style callers, and the hard-error
   pop-up switch. Internal to the library. */
#ifndef _PELLANLIBC_ERROR_MAPPING_H_
#define _PELLANLIBC_ERROR_MAPPING_H_

#include <sys/cdefs.h>

__BEGIN_DECLS

/* The errno value of an OS/2 error code; EINVAL for codes it does not
   know. Back ends return its negation. */
__LIBC_EXPORT int __libc_native2errno(unsigned long rc);

/* Stores the translation of rc in the calling thread's errno and logs it. */
void _sys_set_errno(unsigned long rc);

/* The OS/2 error code that stands for an errno value. */
unsigned long __libc_back_errno2native(int iErrNo);

/* The hard-error pop-ups (DosError): set, set after saving the current
   setting, and restore a saved one. Each returns DosError's code; the
   remembered setting changes only when DosError succeeds. */
__LIBC_EXPORT unsigned long __libc_OS2ErrorSet(unsigned long fError);
__LIBC_EXPORT unsigned long __libc_OS2ErrorPush(unsigned long *pfPushVar, unsigned long fError);
__LIBC_EXPORT unsigned long __libc_OS2ErrorPop(unsigned long fPopVar);

__END_DECLS

#endif
