/* Fast mutexes.

   An uncontended request and release are one atomic byte exchange and one
   atomic word exchange each, inline; contention, misuse and dead owners
   go to the out-of-line paths, which wait on an OS/2 event semaphore. A
   must-complete mutex keeps its owner inside an OS/2 must-complete section
   while it holds the mutex. The layout is fixed: a shared mutex may lie in
   memory that several processes map.

   The functions return an OS/2 error code, 0 for success. */
#ifndef _SYS_FMUTEX_H_
#define _SYS_FMUTEX_H_

#include <sys/cdefs.h>

/* States (fs). */
#define _FMS_UNINIT             0       /* never created */
#define _FMS_AVAILABLE          1
#define _FMS_OWNED_SIMPLE       2       /* owned, nobody waits */
#define _FMS_OWNED_HARD         3       /* owned, waiters sleep on hev */
#define _FMS_STATIC_INIT        (-1)    /* statically initialised, set up on the first request */

/* Creation flags (flags). */
#define _FMC_SHARED             0x01    /* shared between processes */
#define _FMC_MUST_COMPLETE      0x02    /* owned inside a must-complete section */
#define _FMC_DUMMY              0x04    /* placeholder for objects only one thread uses */

/* Request flags. */
#define _FMR_IGNINT             0x01    /* do not give up when the wait is interrupted */
#define _FMR_NOWAIT             0x02    /* do not wait */

typedef struct _fmutex {
    volatile unsigned long hev;         /* event semaphore of the waiters; 0 before it exists */
    volatile signed char   fs;          /* state, _FMS_* */
    unsigned char          flags;       /* _FMC_* */
    unsigned char          padding[2];  /* 'f', 'm' once created */
    volatile unsigned long Owner;       /* (pid << 16) | tid of the owner, 0 when free */
    const char            *pszDesc;     /* description for diagnostics, may be NULL */
} _fmutex;

/* A mutex that sets itself up on its first request. */
#define _FMUTEX_INITIALIZER_EX(fFlags, pszDesc) { 0, _FMS_STATIC_INIT, (fFlags), { 'f', 'm' }, 0, (pszDesc) }
#define _FMUTEX_INITIALIZER _FMUTEX_INITIALIZER_EX(0, 0)

struct _LINFOSEG;

__BEGIN_DECLS

/* The process's local information segment (pidCurrent is its first word). */
extern __LIBC_EXPORT struct _LINFOSEG *__libc_GpFIBLIS;

__LIBC_EXPORT unsigned _fmutex_create(_fmutex *sem, unsigned fFlags);
__LIBC_EXPORT unsigned _fmutex_create2(_fmutex *sem, unsigned fFlags, const char *pszDesc);
__LIBC_EXPORT unsigned _fmutex_open(_fmutex *sem);
__LIBC_EXPORT unsigned _fmutex_close(_fmutex *sem);
__LIBC_EXPORT void _fmutex_dummy(_fmutex *sem);

/* As the plain operations, but a failure ends the process. */
__LIBC_EXPORT void _fmutex_checked_create(_fmutex *sem, unsigned fFlags);
__LIBC_EXPORT void _fmutex_checked_create2(_fmutex *sem, unsigned fFlags, const char *pszDesc);
__LIBC_EXPORT void _fmutex_checked_open(_fmutex *sem);
__LIBC_EXPORT void _fmutex_checked_close(_fmutex *sem);

/* Writes "_fmutex operation failed: " with the description and the
   operation to handle 2 and aborts. */
__LIBC_EXPORT void _fmutex_abort(_fmutex *sem, const char *pszOp) __attribute__((__noreturn__));

/* The out-of-line paths of the inline request and release. */
__LIBC_EXPORT unsigned _fmutex_request_internal(_fmutex *sem, unsigned fFlags, signed char fsOld);
__LIBC_EXPORT unsigned _fmutex_request_internal_must_complete(_fmutex *sem, unsigned fFlags);
__LIBC_EXPORT unsigned _fmutex_release_internal(_fmutex *sem);
__LIBC_EXPORT unsigned _fmutex_release_internal_must_complete(_fmutex *sem);
/* The same paths under the names older callers use. */
__LIBC_EXPORT unsigned __fmutex_request_internal(_fmutex *sem, unsigned fFlags, signed char fsOld);
__LIBC_EXPORT unsigned __fmutex_request_internal_must_complete(_fmutex *sem, unsigned fFlags);
__LIBC_EXPORT unsigned __fmutex_release_internal(_fmutex *sem);
__LIBC_EXPORT unsigned __fmutex_release_internal_must_complete(_fmutex *sem);

__END_DECLS

/* The caller's owner value: (pidCurrent << 16) | the thread id, read from
   the local information segment and the thread information block (FS). */
static inline unsigned long _fmutex_owner_self(void)
{
    unsigned long *ptib2;
    __asm__ __volatile__("movl %%fs:12, %0" : "=r"(ptib2));
    return ((unsigned long)*(const volatile unsigned short *)__libc_GpFIBLIS << 16) | (*ptib2 & 0xFFFF);
}

static inline unsigned _fmutex_request(_fmutex *sem, unsigned fFlags)
{
    signed char fsOld;
    if (sem->flags & _FMC_MUST_COMPLETE)
        return _fmutex_request_internal_must_complete(sem, fFlags);
    fsOld = __atomic_exchange_n(&sem->fs, (signed char)_FMS_OWNED_SIMPLE, __ATOMIC_ACQUIRE);
    if (fsOld == _FMS_AVAILABLE) {
        __atomic_exchange_n(&sem->Owner, _fmutex_owner_self(), __ATOMIC_RELAXED);
        return 0;
    }
    return _fmutex_request_internal(sem, fFlags, fsOld);
}

static inline unsigned _fmutex_release(_fmutex *sem)
{
    if (sem->flags & _FMC_MUST_COMPLETE)
        return _fmutex_release_internal_must_complete(sem);
    __atomic_exchange_n(&sem->Owner, 0UL, __ATOMIC_RELAXED);
    if (__atomic_exchange_n(&sem->fs, (signed char)_FMS_AVAILABLE, __ATOMIC_RELEASE) == _FMS_OWNED_HARD)
        return _fmutex_release_internal(sem);
    return 0;
}

/* 1 when nobody owns the mutex. */
static inline int _fmutex_available(const _fmutex *sem)
{
    return sem->fs <= _FMS_AVAILABLE;
}

/* 1 when the calling thread owns the mutex. */
static inline int _fmutex_is_owner(const _fmutex *sem)
{
    return sem->fs >= _FMS_OWNED_SIMPLE && sem->Owner == _fmutex_owner_self();
}

#endif
