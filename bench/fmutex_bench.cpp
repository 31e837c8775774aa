// The fast mutexes beside the host's pthread mutex, in one run:
//   pair                an uncontended request and release
//   must_complete_pair  the same for a must-complete mutex; the host's peer
//                       holds signals off as well: its mutex is taken and
//                       let go between a signal-mask change and its undoing
//   contended           four threads taking the mutex in turns around a
//                       short section (their work timed alone)
// and the floor the lock protocol imposes: the locked exchanges of one
// request and one release, timed alone. The pair is the inline code of
// <sys/fmutex.h>, written out here for the host side. Every case runs in
// both orders, the library first and the host first, three times; after
// the usual report the program prints the ratio of the medians of the
// library's runs and the host's (below 1: the library is faster).
//
// The threads are OS/2 threads on both sides: the library's code expects
// the thread information block that the platform gives its threads.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>

#include "side_by_side.h"
#include "threads_at_once.h"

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

// One side's lock: the library's fast mutex (plain or must-complete), or
// the host's mutex (alone, or inside a signal-mask change).
struct Lock {
    virtual ~Lock() = default;
    virtual void take() = 0;
    virtual void give() = 0;
};

struct FastMutex : Lock {
    explicit FastMutex(unsigned fFlags) { _fmutex_create2(&m, fFlags, "bench"); }
    ~FastMutex() override { _fmutex_close(&m); }
    void take() override { request(&m); }
    void give() override { release(&m); }
    LibFmutex m;
};

struct HostMutex : Lock {
    explicit HostMutex(bool fMaskSignals) : fMask(fMaskSignals) { sigfillset(&all); }
    void take() override
    {
        if (fMask)
            pthread_sigmask(SIG_BLOCK, &all, &saved);
        pthread_mutex_lock(&m);
    }
    void give() override
    {
        pthread_mutex_unlock(&m);
        if (fMask)
            pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    bool fMask;
    sigset_t all, saved;
};

// The sides, each made afresh for a run so that no run inherits another's
// lock word in its cache line.
enum class Side { Library, Host };

Lock *makeLock(Side side, bool fMustComplete)
{
    if (side == Side::Library)
        return new FastMutex(fMustComplete ? 2 : 0);
    return new HostMutex(fMustComplete);
}

void pairs(benchmark::State &state, Side side, bool fMustComplete)
{
    Lock *lock = makeLock(side, fMustComplete);
    for (auto _ : state) {
        lock->take();
        lock->give();
        benchmark::ClobberMemory();
    }
    delete lock;
}

void pair(benchmark::State &state, Side side) { pairs(state, side, false); }
void mustCompletePair(benchmark::State &state, Side side) { pairs(state, side, true); }

// Four threads, each taking the lock kRounds times around an increment.
constexpr unsigned kThreads = 4;
constexpr int kRounds = 20000;

struct ThreadWork {
    ThreadTiming timing;
    Lock *lock;
    volatile unsigned long *counter;
};

void APIENTRY churn(ULONG arg)
{
    auto *w = reinterpret_cast<ThreadWork *>(arg);
    w->timing.begin();
    for (int i = 0; i < kRounds; ++i) {
        w->lock->take();
        *w->counter = *w->counter + 1;
        w->lock->give();
    }
    w->timing.end();
}

void contended(benchmark::State &state, Side side)
{
    for (auto _ : state) {
        Lock *lock = makeLock(side, false);
        volatile unsigned long counter = 0;
        ThreadWork work[kThreads];
        for (ThreadWork &w : work)
            w = {{}, lock, &counter};
        bool fRan = runThreadsAtOnce(state, churn, work, kThreads);
        delete lock;
        if (!fRan)
            return;
        if (counter != kThreads * kRounds) {
            state.SkipWithError("the lock let two in");
            return;
        }
    }
}

// The locked exchanges of an uncontended request and release alone: the
// state byte and the owner word when taking the mutex, the owner word and
// the state byte when letting it go.
void exchangeFloor(benchmark::State &state)
{
    LibFmutex m = {0, 1, 0, {'f', 'm'}, 0, nullptr};
    unsigned long owner = 0x10001;
    for (auto _ : state) {
        if (__atomic_exchange_n(&m.fs, (signed char)2, __ATOMIC_ACQUIRE) == 1)
            __atomic_exchange_n(&m.Owner, owner, __ATOMIC_RELAXED);
        __atomic_exchange_n(&m.Owner, 0UL, __ATOMIC_RELAXED);
        if (__atomic_exchange_n(&m.fs, (signed char)1, __ATOMIC_RELEASE) == 3)
            ++owner;
    }
    benchmark::DoNotOptimize(owner);
}

constexpr SideBySideCase<Side> kCases[] = {
    {"pair", pair, false},
    {"must_complete_pair", mustCompletePair, false},
    {"contended", contended, true},
};

void printRatios(const RunTimes &times)
{
    printSideBySideRatios(times, kCases);
    double floor = times.median("exchange_floor");
    double lib = times.median(sideName("pair", "corvx0"));
    double host = times.median(sideName("pair", "host"));
    if (floor >= 0 && lib >= 0 && host > 0)
        std::printf("\nThe four locked exchanges of a request and a release alone: %.1f ns (%.2f of the host's pair)\n"
                    "pair: corvx0 %.1f ns, host %.1f ns\n",
                    floor, floor / host, lib, host);
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::RegisterBenchmark("exchange_floor", exchangeFloor)->MinTime(0.5)->Repetitions(3)->UseRealTime();
    registerSideBySide(kCases, Side::Library, Side::Host);
    return runAndPrint(argc, argv, printRatios);
}
