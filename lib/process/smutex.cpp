// Spin mutexes: the slow path of a request that found the lock taken.
#include <os2/thread.h>
#include <PellanLIBC/fib.h>
#include <sys/smutex.h>

#include "process/fmutex_internal.h"

extern "C" {

void _smutex_request_internal(_smutex *sem)
{
    for (;;) {
        {
            corvx0::TibSelectorScope fs;
            DosSleep(1);
        }
        if (__atomic_exchange_n(sem, 1, __ATOMIC_ACQUIRE) == 0)
            return;
        // The holder may be gone for good once the process is ending.
        if (__libc_back_fibIsInExit())
            __libc_Back_panic(0, nullptr, "smutex deadlock: %p\n", sem);
    }
}

void __smutex_request_internal(_smutex *sem) __attribute__((alias("_smutex_request_internal")));

}  // extern "C"
