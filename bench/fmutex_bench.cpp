// The uncontended fast-mutex request/release pair beside the host's
// pthread mutex. The pair is the inline code of <sys/fmutex.h>, written
// out here for the host side; it reaches the library only for the
// caller's process id.
#include <benchmark/benchmark.h>
#include <pthread.h>

extern "C" {
struct LibFmutex {
    volatile unsigned long hev;
    volatile signed char fs;
    unsigned char flags;
    unsigned char padding[2];
    volatile unsigned long Owner;
    const char *pszDesc;
};
unsigned _fmutex_create2(LibFmutex *, unsigned, const char *);
unsigned _fmutex_close(LibFmutex *);
unsigned _fmutex_request_internal(LibFmutex *, unsigned, signed char);
unsigned _fmutex_request_internal_must_complete(LibFmutex *, unsigned);
unsigned _fmutex_release_internal(LibFmutex *);
unsigned _fmutex_release_internal_must_complete(LibFmutex *);
// The local information segment; its first word is pidCurrent.
extern volatile unsigned short *__libc_GpFIBLIS;
}

namespace {

inline unsigned long ownerSelf()
{
    unsigned long *ptib2;
    __asm__ __volatile__("movl %%fs:12, %0" : "=r"(ptib2));
    return (unsigned long)__libc_GpFIBLIS[0] << 16 | (*ptib2 & 0xFFFF);
}

inline unsigned request(LibFmutex *m)
{
    if (m->flags & 2)
        return _fmutex_request_internal_must_complete(m, 0);
    signed char old = __atomic_exchange_n(&m->fs, (signed char)2, __ATOMIC_ACQUIRE);
    if (old == 1) {
        __atomic_exchange_n(&m->Owner, ownerSelf(), __ATOMIC_RELAXED);
        return 0;
    }
    return _fmutex_request_internal(m, 0, old);
}

inline unsigned release(LibFmutex *m)
{
    if (m->flags & 2)
        return _fmutex_release_internal_must_complete(m);
    __atomic_exchange_n(&m->Owner, 0UL, __ATOMIC_RELAXED);
    if (__atomic_exchange_n(&m->fs, (signed char)1, __ATOMIC_RELEASE) == 3)
        return _fmutex_release_internal(m);
    return 0;
}

void BM_fmutex_pair(benchmark::State &state)
{
    LibFmutex m;
    _fmutex_create2(&m, 0, "bench");
    for (auto _ : state) {
        request(&m);
        release(&m);
        benchmark::ClobberMemory();
    }
    _fmutex_close(&m);
}
BENCHMARK(BM_fmutex_pair);

void BM_fmutex_must_complete_pair(benchmark::State &state)
{
    LibFmutex m;
    _fmutex_create2(&m, 2, "bench must complete");
    for (auto _ : state) {
        request(&m);
        release(&m);
        benchmark::ClobberMemory();
    }
    _fmutex_close(&m);
}
BENCHMARK(BM_fmutex_must_complete_pair);

void BM_host_pthread_mutex_pair(benchmark::State &state)
{
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    for (auto _ : state) {
        pthread_mutex_lock(&m);
        pthread_mutex_unlock(&m);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_host_pthread_mutex_pair);

}  // namespace

BENCHMARK_MAIN();
