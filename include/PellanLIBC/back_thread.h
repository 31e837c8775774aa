/* The back end of threads: creation of the library's threads, the
   exception registration of a thread's start and end, and sleeping.
   Internal to the library; the Back entry points are exported. Back ends
   return 0 or a non-negative value, or a negated errno value. */
#ifndef _PELLANLIBC_BACK_THREAD_H_
#define _PELLANLIBC_BACK_THREAD_H_

#include <sys/cdefs.h>

struct _EXCEPTIONREGISTRATIONRECORD;

__BEGIN_DECLS

/* Starts a thread that runs pfnStart(pvArg) through the thread wrapper.
   A program's thread (fInternal 0) gets 512 KiB for a cbStack of 0 and at
   least the process's minimum (LIBC_THREAD_MIN_STACK_SIZE, default 4096);
   an internal thread gets cbStack as it is. Returns the thread id, or
   -ENOMEM, -EAGAIN or -EINVAL. */
__LIBC_EXPORT int __libc_back_threadCreate(void (*pfnStart)(void *pvArg), unsigned cbStack, void *pvArg, int fInternal);

/* Registers the library's exception handler with a two-word registration
   record that the caller keeps in place for the life of the thread, and
   removes it again. */
__LIBC_EXPORT void __libc_Back_threadStartup(struct _EXCEPTIONREGISTRATIONRECORD *pRegRec);
__LIBC_EXPORT void __libc_Back_threadEnd(struct _EXCEPTIONREGISTRATIONRECORD *pRegRec);

/* Sleeps ullNanoReq nanoseconds: 0 after the whole sleep, or -EINTR when a
   signal cut it short, with the time left in *pullNanoRem when given. */
__LIBC_EXPORT int __libc_Back_threadSleep(unsigned long long ullNanoReq, unsigned long long *pullNanoRem);

__END_DECLS

#endif
