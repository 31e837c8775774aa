/* The counter of temporary-file numbers and the numbered names.
   Internal to the library. */
#ifndef _PELLANLIBC_TMPIDX_H_
#define _PELLANLIBC_TMPIDX_H_

#include <sys/cdefs.h>
#include <sys/fmutex.h>
#include <sys/types.h>

#define __LIBC_TMPIDX_FIRST 10000000
#define __LIBC_TMPIDX_LAST  99999999

__BEGIN_DECLS

extern __LIBC_EXPORT int _tmpidx;
extern __LIBC_EXPORT _fmutex _tmpidx_fmutex;
__LIBC_EXPORT void _tmpidx_lock(void);
__LIBC_EXPORT void _tmpidx_unlock(void);
__LIBC_EXPORT void _init1_tmp(void);
/* "./" + eight digits + ".tmp" of the next number no file has, into a
   buffer of 260 bytes: the number, or -1 with errno. */
__LIBC_EXPORT int _tmpidxnam(char *string);

/* Steps the counter under its lock until no file has pszName, whose
   file part at pchFile gets the number's eight digits and ".tmp", with the
   first cchPrefix characters of pszPrefix over the leading digits. The
   number, or -1 with errno: EINVAL after a whole cycle, else that of the
   failed test. */
/* "./" + the eight digits of the number + ".tmp" into 16 bytes. */
void __libc_tmpidxName(char *psz, int iNumber);
int __libc_tmpidxFind(char *pchFile, const char *pszName, const char *pszPrefix, size_t cchPrefix);

__END_DECLS

#endif
