/* Signal-safe semaphores: a mutex over an OS/2 mutex semaphore whose
   holder stays inside a must-complete section (no signal handler runs and
   the thread cannot be killed while it holds it), and an event bound to
   such a mutex with condition-variable behaviour, whose sleep ends early
   with EINTR when a signal arrives. Both may lie in shared memory and be
   shared between processes (fShared). Internal to the library; the entry
   points are exported back ends: 0 or a negated errno value. */
#ifndef _PELLANLIBC_SAFESEM_H_
#define _PELLANLIBC_SAFESEM_H_

#include <sys/cdefs.h>

typedef struct __LIBC_SAFESEMMTX {
    volatile unsigned long hmtx;            /* OS/2 mutex semaphore; replaced in place when its owner died */
    unsigned long fShared;                  /* non-zero: shared between processes */
} __LIBC_SAFESEMMTX, *__LIBC_PSAFESEMMTX;

typedef struct __LIBC_SAFESEMEV {
    unsigned long hev;                      /* OS/2 event semaphore */
    volatile unsigned long cWaiters;        /* threads sleeping on it; changed by locked add only */
    __LIBC_PSAFESEMMTX pmtx;                /* the mutex that guards the condition */
    unsigned long fShared;                  /* non-zero: shared between processes */
} __LIBC_SAFESEMEV, *__LIBC_PSAFESEMEV;

__BEGIN_DECLS

__LIBC_EXPORT int __libc_Back_safesemMtxCreate(__LIBC_PSAFESEMMTX pmtx, int fShared);
/* Opens in the calling process the shared semaphore that hmtx names. */
__LIBC_EXPORT int __libc_Back_safesemMtxOpen(__LIBC_PSAFESEMMTX pmtx);
__LIBC_EXPORT int __libc_Back_safesemMtxClose(__LIBC_PSAFESEMMTX pmtx);
/* Takes the mutex and leaves the caller inside a must-complete section;
   -EDEADLK when the process is ending. A semaphore whose owner died is
   replaced by a new one that the caller owns. */
__LIBC_EXPORT int __libc_Back_safesemMtxLock(__LIBC_PSAFESEMMTX pmtx);
__LIBC_EXPORT int __libc_Back_safesemMtxUnlock(__LIBC_PSAFESEMMTX pmtx);

__LIBC_EXPORT int __libc_Back_safesemEvCreate(__LIBC_PSAFESEMEV pev, __LIBC_PSAFESEMMTX pmtx, int fShared);
__LIBC_EXPORT int __libc_Back_safesemEvOpen(__LIBC_PSAFESEMEV pev);
__LIBC_EXPORT int __libc_Back_safesemEvClose(__LIBC_PSAFESEMEV pev);
/* With the bound mutex held: sleeps until woken (0) or interrupted by a
   signal (-EINTR) and returns with the mutex held again; -ENOSYS for a
   thread without a thread block. pfnComplete(pvUser) runs exactly once in
   every case, before a signal handler would. */
__LIBC_EXPORT int __libc_Back_safesemEvSleep(__LIBC_PSAFESEMEV pev, void (*pfnComplete)(void *pvUser), void *pvUser);
/* With the bound mutex held: wakes every sleeper. */
__LIBC_EXPORT int __libc_Back_safesemEvWakeup(__LIBC_PSAFESEMEV pev);

__END_DECLS

#endif
