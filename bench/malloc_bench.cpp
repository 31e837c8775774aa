// The malloc family of corvx0 against the host's allocator: small
// alloc/free pairs, a working set of some thousands of live blocks of mixed
// sizes, realloc growth from 16 bytes to 1 MiB (filled and checked; once
// more with the host's allocator kept off mmap, so that both sides grow
// through their heaps), and four threads allocating and freeing at once
// (their allocation work timed alone). Every case runs in both orders,
// the library first and the host first, and three times; after the usual
// report the program prints, per case, the ratio of the medians of the
// library's runs and the host's (below 1: the library is faster).
//
// Beside them it times the floors that the heap's one mutex imposes: the
// locked exchanges of one fast-mutex request and one release alone, and of
// two of each (what a malloc and a free take), and the four threads' work
// done on one thread.
//
// The threads are OS/2 threads on both sides: the library's code expects
// the thread information block that the platform gives its threads.
#include <benchmark/benchmark.h>

#include "side_by_side.h"
#include "threads_at_once.h"
#include <os2/errors.h>
#include <os2/semaphore.h>
#include <os2/thread.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" {
void *corvx0_malloc(size_t) __asm__("_std_malloc");
void corvx0_free(void *) __asm__("_std_free");
void *corvx0_realloc(void *, size_t) __asm__("_std_realloc");
void corvx0_end_voting(void) __asm__("__libc_HeapEndVoting");

void *host_malloc(size_t) __asm__("malloc");
void host_free(void *) __asm__("free");
void *host_realloc(void *, size_t) __asm__("realloc");
}

namespace {

struct Allocator {
    void *(*volatile malloc)(size_t);
    void (*volatile free)(void *);
    void *(*volatile realloc)(void *, size_t);
};

Allocator gLibrary = {corvx0_malloc, corvx0_free, corvx0_realloc};
Allocator gHost = {host_malloc, host_free, host_realloc};

// Sizes from 16 to 256 bytes, cycled.
void smallPairs(benchmark::State &state, Allocator *a)
{
    size_t cb = 16;
    for (auto _ : state) {
        void *p = a->malloc(cb);
        benchmark::DoNotOptimize(p);
        a->free(p);
        cb = cb >= 256 ? 16 : cb + 16;
    }
}

// A working set of 4096 live blocks of 8 to 2048 bytes; every step frees
// one at random and allocates another size in its place.
void workingSet(benchmark::State &state, Allocator *a)
{
    constexpr size_t kLive = 4096;
    std::mt19937 rnd(1);
    std::vector<size_t> sizes(1 << 16), slots(1 << 16);
    for (size_t i = 0; i < sizes.size(); i++) {
        sizes[i] = 8 + rnd() % (rnd() % 4 == 0 ? 2041 : 249);
        slots[i] = rnd() % kLive;
    }
    std::vector<void *> live(kLive);
    for (size_t i = 0; i < kLive; i++)
        live[i] = a->malloc(sizes[i]);
    size_t k = 0;
    for (auto _ : state) {
        size_t slot = slots[k];
        a->free(live[slot]);
        live[slot] = a->malloc(sizes[k]);
        benchmark::DoNotOptimize(live[slot]);
        k = (k + 1) & (sizes.size() - 1);
    }
    for (void *p : live)
        a->free(p);
}

// The bytes that a grown block holds: the pattern from its start.
constexpr size_t kGrowthEnd = 1 << 20;
const std::vector<unsigned char> &growthPattern()
{
    static const std::vector<unsigned char> pattern = [] {
        std::vector<unsigned char> v(kGrowthEnd + kGrowthEnd / 2);
        std::mt19937 rnd(3);
        for (unsigned char &b : v)
            b = static_cast<unsigned char>(rnd());
        return v;
    }();
    return pattern;
}

// One block grown by half of its size at a time from 16 bytes to 1 MiB;
// after each step the bytes it held are checked and the new ones filled.
void reallocGrowth(benchmark::State &state, Allocator *a)
{
    const unsigned char *pattern = growthPattern().data();
    for (auto _ : state) {
        size_t cb = 16;
        auto *p = static_cast<unsigned char *>(a->malloc(cb));
        std::memcpy(p, pattern, cb);
        while (cb < kGrowthEnd) {
            size_t cbOld = cb;
            cb += cb / 2;
            p = static_cast<unsigned char *>(a->realloc(p, cb));
            if (!p || std::memcmp(p, pattern, cbOld) != 0) {
                state.SkipWithError("realloc lost the contents");
                return;
            }
            std::memcpy(p + cbOld, pattern + cbOld, cb - cbOld);
        }
        a->free(p);
    }
}

// The same with the host's allocator kept off mmap (and from trimming its
// heap), so that it grows and shrinks its heap as the library does.
void reallocGrowthOffMmap(benchmark::State &state, Allocator *a)
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    reallocGrowth(state, a);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
    mallopt(M_MMAP_MAX, 65536);
}

// Four threads, each with 20000 frees and allocations over 64 live
// blocks. The threads are made before the clock starts and wait for one
// event; each times its own work, and the round lasts from the first
// start to the last end. The main thread waits for them in DosWaitThread.

constexpr int kThreadRounds = 20000;

struct ThreadWork {
    ThreadTiming timing;
    Allocator *a;
    unsigned seed;
    int cRounds;
};

void APIENTRY churn(ULONG ulArg)
{
    ThreadWork *w = reinterpret_cast<ThreadWork *>(ulArg);
    std::mt19937 rnd(w->seed);
    unsigned sizes[256], slots[256];
    for (unsigned i = 0; i < 256; i++) {
        sizes[i] = 16 + rnd() % 500;
        slots[i] = rnd() % 64;
    }
    void *live[64] = {};
    w->timing.begin();
    for (int i = 0; i < w->cRounds; i++) {
        unsigned slot = slots[i & 255];
        w->a->free(live[slot]);
        live[slot] = w->a->malloc(sizes[(i + (i >> 8)) & 255]);
    }
    for (void *p : live)
        w->a->free(p);
    w->timing.end();
}

// cThreads threads, each with cRounds frees and allocations.
void threadsAtOnce(benchmark::State &state, Allocator *a, unsigned cThreads, int cRounds)
{
    for (auto _ : state) {
        ThreadWork work[4];
        for (unsigned i = 0; i < cThreads; i++)
            work[i] = {{}, a, i + 1, cRounds};
        if (!runThreadsAtOnce(state, churn, work, cThreads))
            return;
    }
}

void fourThreads(benchmark::State &state, Allocator *a)
{
    threadsAtOnce(state, a, 4, kThreadRounds);
}

// The work of the four threads done by one: with one heap mutex for all
// threads, the least time the library's side of four threads can take.
void fourThreadsWorkOnOne(benchmark::State &state, Allocator *a)
{
    threadsAtOnce(state, a, 1, 4 * kThreadRounds);
}

// The locked exchanges of an uncontended fast-mutex request and release,
// on a record of the mutex's layout: the state byte and the owner word
// when taking it, the owner word and the state byte when letting it go.
struct MutexWords {
    volatile unsigned long hev;
    volatile signed char fs;
    unsigned char flags, padding[2];
    volatile unsigned long Owner;
};

inline void requestAndRelease(MutexWords *m, unsigned long *pOwner)
{
    if (__atomic_exchange_n(&m->fs, (signed char)2, __ATOMIC_ACQUIRE) == 1)
        __atomic_exchange_n(&m->Owner, *pOwner, __ATOMIC_RELAXED);
    __atomic_exchange_n(&m->Owner, 0UL, __ATOMIC_RELAXED);
    if (__atomic_exchange_n(&m->fs, (signed char)1, __ATOMIC_RELEASE) == 3)
        ++*pOwner;
}

// One request and one release.
void lockFloor(benchmark::State &state)
{
    MutexWords m = {0, 1, 0, {'f', 'm'}, 0};
    unsigned long owner = 0x10001;
    for (auto _ : state)
        requestAndRelease(&m, &owner);
    benchmark::DoNotOptimize(owner);
}

// Two of each, as a malloc and a free take the heap's mutex.
void lockFloorOfAPair(benchmark::State &state)
{
    MutexWords m = {0, 1, 0, {'f', 'm'}, 0};
    unsigned long owner = 0x10001;
    for (auto _ : state) {
        requestAndRelease(&m, &owner);
        requestAndRelease(&m, &owner);
    }
    benchmark::DoNotOptimize(owner);
}

constexpr SideBySideCase<Allocator *> kCases[] = {
    {"small_pairs", smallPairs, false},
    {"working_set", workingSet, false},
    {"realloc_growth", reallocGrowth, false},
    {"realloc_growth_host_off_mmap", reallocGrowthOffMmap, false},
    {"four_threads", fourThreads, true},
    {"four_threads_work_on_one", fourThreadsWorkOnOne, true},
};

void printRatios(const RunTimes &times)
{
    printSideBySideRatios(times, kCases);
    double floor = times.median("lock_floor");
    double pairFloor = times.median("lock_floor_of_a_pair");
    double lib = times.median(sideName("small_pairs", "corvx0"));
    double host = times.median(sideName("small_pairs", "host"));
    if (floor >= 0 && pairFloor >= 0 && lib >= 0 && host >= 0)
        std::printf("\nLock floor: one request and one release %.1f ns, two of each (a malloc and a free) %.1f ns\n"
                    "small_pairs: corvx0 %.1f ns, host %.1f ns; corvx0 beyond the floor of a pair %.1f ns\n",
                    floor, pairFloor, lib, host, lib - pairFloor);
    double one = times.median(sideName("four_threads_work_on_one", "corvx0"));
    double four = times.median(sideName("four_threads", "host"));
    if (one >= 0 && four > 0)
        std::printf("four_threads: the work on one thread of corvx0 over four threads of the host %.2f\n", one / four);
}

}  // namespace

int main(int argc, char **argv)
{
    // As a program's start-up does: the default heap is chosen now.
    corvx0_end_voting();
    benchmark::RegisterBenchmark("lock_floor", lockFloor)->MinTime(0.5)->Repetitions(3);
    benchmark::RegisterBenchmark("lock_floor_of_a_pair", lockFloorOfAPair)->MinTime(0.5)->Repetitions(3);
    registerSideBySide(kCases, &gLibrary, &gHost);
    return runAndPrint(argc, argv, printRatios);
}
