// The malloc family of corvx0 against the host's allocator: small
// alloc/free pairs, a working set of some thousands of live blocks of mixed
// sizes, realloc growth from 16 bytes to 1 MiB, and four threads
// allocating and freeing at once. After the usual report the program
// prints, per case, the ratio of the library's time to the host's (below
// 1: the library is faster).
//
// The threads are OS/2 threads on both sides: the library's code expects
// the thread information block that the platform gives its threads.
#include <benchmark/benchmark.h>

#include "run_times.h"
#include <os2/thread.h>

#include <atomic>
#include <cstdio>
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

// One block grown by half of its size at a time from 16 bytes to 1 MiB.
void reallocGrowth(benchmark::State &state, Allocator *a)
{
    for (auto _ : state) {
        size_t cb = 16;
        char *p = static_cast<char *>(a->malloc(cb));
        while (cb < (1 << 20)) {
            cb += cb / 2;
            p = static_cast<char *>(a->realloc(p, cb));
            p[cb - 1] = 1;
        }
        a->free(p);
    }
}

struct ThreadWork {
    Allocator *a;
    unsigned seed;
    std::atomic<int> *pcDone;
};

void APIENTRY churn(ULONG ulArg)
{
    ThreadWork *w = reinterpret_cast<ThreadWork *>(ulArg);
    std::mt19937 rnd(w->seed);
    void *live[64] = {};
    for (int i = 0; i < 20000; i++) {
        unsigned slot = rnd() % 64;
        w->a->free(live[slot]);
        live[slot] = w->a->malloc(16 + rnd() % 500);
    }
    for (void *p : live)
        w->a->free(p);
    (*w->pcDone)++;
}

// Four threads, each with 20000 frees and allocations over 64 live blocks.
void fourThreads(benchmark::State &state, Allocator *a)
{
    for (auto _ : state) {
        std::atomic<int> cDone{0};
        ThreadWork work[4];
        for (unsigned i = 0; i < 4; i++) {
            work[i] = {a, i + 1, &cDone};
            TID tid;
            DosCreateThread(&tid, churn, reinterpret_cast<ULONG>(&work[i]), 0, 256 * 1024);
        }
        while (cDone.load() < 4)
            DosSleep(0);
    }
}

struct Case {
    const char *name;
    void (*bench)(benchmark::State &, Allocator *);
};

constexpr Case kCases[] = {
    {"small_pairs", smallPairs},
    {"working_set", workingSet},
    {"realloc_growth", reallocGrowth},
    {"four_threads", fourThreads},
};

std::string caseName(const char *name, const char *side) { return std::string(name) + "/" + side; }

void printRatios(const RunTimes &times)
{
    std::printf("\nRatio corvx0 time / host time (below 1: corvx0 is faster)\n");
    for (const Case &c : kCases) {
        double r = times.ratio(caseName(c.name, "corvx0"), caseName(c.name, "host"));
        if (r >= 0)
            std::printf("%-16s %6.2f\n", c.name, r);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // As a program's start-up does: the default heap is chosen now.
    corvx0_end_voting();
    for (const Case &c : kCases)
        for (auto side : {std::make_pair("corvx0", &gLibrary), std::make_pair("host", &gHost)})
            benchmark::RegisterBenchmark(caseName(c.name, side.first).c_str(), c.bench, side.second)
                ->MinTime(0.2)
                ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    printRatios(times);
    benchmark::Shutdown();
    return 0;
}
