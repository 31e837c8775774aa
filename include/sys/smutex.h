/* Spin mutexes: one byte, 0 free and 1 taken, for very short sections.
   The request is one atomic exchange inline; only a taken lock reaches the
   slow path, which sleeps 1 ms between attempts. */
#ifndef _SYS_SMUTEX_H_
#define _SYS_SMUTEX_H_

#include <sys/cdefs.h>

typedef volatile unsigned char _smutex;

__BEGIN_DECLS

/* Returns when the caller holds the lock. */
__LIBC_EXPORT void _smutex_request_internal(_smutex *sem);
__LIBC_EXPORT void __smutex_request_internal(_smutex *sem);

__END_DECLS

static inline void _smutex_request(_smutex *sem)
{
    if (__atomic_exchange_n(sem, 1, __ATOMIC_ACQUIRE) != 0)
        _smutex_request_internal(sem);
}

/* 1 when the lock was free and is now the caller's, else 0. */
static inline int _smutex_try_request(_smutex *sem)
{
    return __atomic_exchange_n(sem, 1, __ATOMIC_ACQUIRE) == 0;
}

static inline void _smutex_release(_smutex *sem)
{
    __atomic_store_n(sem, 0, __ATOMIC_RELEASE);
}

static inline int _smutex_available(const _smutex *sem)
{
    return *sem == 0;
}

#endif
