/* Thread-local storage: a process-wide pool of 128 indexes, each with one
   pointer-sized value per thread (kept in the thread's __libc_thread) and
   an optional destructor that runs for a thread's non-NULL value when the
   thread ends. The base of the thread-specific-data interfaces.

   On failure the functions set errno and return -1, or NULL where the
   result is a pointer. A newly allocated index reads NULL in every
   thread, whatever an earlier owner of the same index left in it. */
#ifndef _PELLANLIBC_TLS_H_
#define _PELLANLIBC_TLS_H_

#include <sys/cdefs.h>

/* The number of indexes. */
#define __LIBC_TLS_MAX 128

/* A destructor: the thread's value, the index and the termination flags. */
typedef void (*__LIBC_PFNTLSDESTRUCTOR)(void *pvValue, int iTLSIndex, unsigned fFlags);

struct __libc_ThreadTermCbRegRec;

__BEGIN_DECLS

/* A free index 0-127 with no destructor; -1 with ENOMEM when all are taken. */
__LIBC_EXPORT int __libc_TLSAlloc(void);
/* Frees an allocated index and its destructor: 0, or -1 with EINVAL. */
__LIBC_EXPORT int __libc_TLSFree(int iIndex);
/* The calling thread's value; NULL with EINVAL for a bad index. */
__LIBC_EXPORT void *__libc_TLSGet(int iIndex);
/* Stores the calling thread's value: 0, or -1 with EINVAL. */
__LIBC_EXPORT int __libc_TLSSet(int iIndex, void *pvValue);
/* Sets (NULL: removes) the index's destructor; fFlags must be 0. 0, or -1
   with EINVAL. */
__LIBC_EXPORT int __libc_TLSDestructor(int iIndex, __LIBC_PFNTLSDESTRUCTOR pfnDestructor, unsigned fFlags);
/* The index's destructor, storing 0 in *pfFlags when given; NULL with
   EINVAL for a bad index. */
__LIBC_EXPORT __LIBC_PFNTLSDESTRUCTOR __libc_TLSGetDestructor(int iIndex, unsigned *pfFlags);
/* The thread-termination callback that runs the ending thread's destructors. */
__LIBC_EXPORT void __libc_tlsThreadDestructor(struct __libc_ThreadTermCbRegRec *pRegRec, unsigned fFlags);

__END_DECLS

#endif
