// The byte string and memory routines of corvx0 against the host's C
// library: memcpy, memset, memcmp, strlen, strchr and memchr at sizes from
// 8 bytes to 1 MiB, on aligned and misaligned buffers. After the usual
// report the program prints, per case, the ratio of the library's time to
// the host's (below 1: the library is faster).
#include <benchmark/benchmark.h>

#include "run_times.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Both sides by their symbols: the library's exports and the host C
// library's plain names.
extern "C" {
void *corvx0_memcpy(void *, const void *, size_t) __asm__("_std_memcpy");
void *corvx0_memset(void *, int, size_t) __asm__("_std_memset");
int corvx0_memcmp(const void *, const void *, size_t) __asm__("_std_memcmp");
size_t corvx0_strlen(const char *) __asm__("_std_strlen");
char *corvx0_strchr(const char *, int) __asm__("_std_strchr");
void *corvx0_memchr(const void *, int, size_t) __asm__("_std_memchr");

void *host_memcpy(void *, const void *, size_t) __asm__("memcpy");
void *host_memset(void *, int, size_t) __asm__("memset");
int host_memcmp(const void *, const void *, size_t) __asm__("memcmp");
size_t host_strlen(const char *) __asm__("strlen");
char *host_strchr(const char *, int) __asm__("strchr");
void *host_memchr(const void *, int, size_t) __asm__("memchr");
}

namespace {

// Both sides are called through pointers the compiler cannot see through,
// so neither is expanded inline.
struct Routines {
    void *(*volatile memcpy)(void *, const void *, size_t);
    void *(*volatile memset)(void *, int, size_t);
    int (*volatile memcmp)(const void *, const void *, size_t);
    size_t (*volatile strlen)(const char *);
    char *(*volatile strchr)(const char *, int);
    void *(*volatile memchr)(const void *, int, size_t);
};

Routines gLibrary = {corvx0_memcpy, corvx0_memset, corvx0_memcmp, corvx0_strlen, corvx0_strchr, corvx0_memchr};
Routines gHost = {host_memcpy, host_memset, host_memcmp, host_strlen, host_strchr, host_memchr};

constexpr size_t kSizes[] = {8, 64, 512, 4096, 65536, 1 << 20};
constexpr size_t kLargest = 1 << 20;

// Two page-aligned areas; misaligned cases start 1 byte (destination,
// first operand) and 3 bytes (source, second operand) in.
struct Areas {
    Areas()
    {
        a = static_cast<unsigned char *>(std::aligned_alloc(4096, kLargest + 4096));
        b = static_cast<unsigned char *>(std::aligned_alloc(4096, kLargest + 4096));
    }
    unsigned char *a, *b;
};

Areas &areas()
{
    static Areas instance;
    return instance;
}

struct Case {
    size_t size;
    bool misaligned;
    unsigned char *first() const { return areas().a + (misaligned ? 1 : 0); }
    unsigned char *second() const { return areas().b + (misaligned ? 3 : 0); }
};

void finish(benchmark::State &state, size_t size)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void benchMemcpy(benchmark::State &state, const Routines *r, Case c)
{
    unsigned char *dst = c.first(), *src = c.second();
    std::memset(src, 'x', c.size);
    for (auto _ : state) {
        r->memcpy(dst, src, c.size);
        benchmark::ClobberMemory();
    }
    finish(state, c.size);
}

void benchMemset(benchmark::State &state, const Routines *r, Case c)
{
    unsigned char *dst = c.first();
    for (auto _ : state) {
        r->memset(dst, 'y', c.size);
        benchmark::ClobberMemory();
    }
    finish(state, c.size);
}

// Equal areas: the whole size is compared.
void benchMemcmp(benchmark::State &state, const Routines *r, Case c)
{
    unsigned char *a = c.first(), *b = c.second();
    std::memset(a, 'z', c.size);
    std::memset(b, 'z', c.size);
    for (auto _ : state)
        benchmark::DoNotOptimize(r->memcmp(a, b, c.size));
    finish(state, c.size);
}

// A string of size - 1 characters and its terminator.
void benchStrlen(benchmark::State &state, const Routines *r, Case c)
{
    char *s = reinterpret_cast<char *>(c.first());
    std::memset(s, 'a', c.size - 1);
    s[c.size - 1] = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(r->strlen(s));
    finish(state, c.size);
}

// The character sought is the last one before the terminator.
void benchStrchr(benchmark::State &state, const Routines *r, Case c)
{
    char *s = reinterpret_cast<char *>(c.first());
    std::memset(s, 'a', c.size - 1);
    s[c.size - 2] = 'q';
    s[c.size - 1] = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(r->strchr(s, 'q'));
    finish(state, c.size);
}

// The byte sought is the last of the area.
void benchMemchr(benchmark::State &state, const Routines *r, Case c)
{
    unsigned char *p = c.first();
    std::memset(p, 'a', c.size);
    p[c.size - 1] = 'q';
    for (auto _ : state)
        benchmark::DoNotOptimize(r->memchr(p, 'q', c.size));
    finish(state, c.size);
}

using Bench = void (*)(benchmark::State &, const Routines *, Case);

struct Function {
    const char *name;
    Bench bench;
} kFunctions[] = {
    {"memcpy", benchMemcpy}, {"memset", benchMemset}, {"memcmp", benchMemcmp},
    {"strlen", benchStrlen}, {"strchr", benchStrchr}, {"memchr", benchMemchr},
};

std::string caseName(const char *function, const char *side, bool misaligned, size_t size)
{
    return std::string(function) + "/" + side + "/" + (misaligned ? "misaligned" : "aligned") + "/" + std::to_string(size);
}

void printRatios(const RunTimes &times)
{
    std::printf("\nRatio corvx0 time / host time (below 1: corvx0 is faster)\n");
    std::printf("%-8s %-11s", "routine", "alignment");
    for (size_t size : kSizes)
        std::printf(" %9zu", size);
    std::printf("\n");
    for (const Function &f : kFunctions) {
        for (bool misaligned : {false, true}) {
            std::printf("%-8s %-11s", f.name, misaligned ? "misaligned" : "aligned");
            for (size_t size : kSizes) {
                double r = times.ratio(caseName(f.name, "corvx0", misaligned, size),
                                       caseName(f.name, "host", misaligned, size));
                if (r >= 0)
                    std::printf(" %9.2f", r);
                else
                    std::printf(" %9s", "-");
            }
            std::printf("\n");
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    for (const Function &f : kFunctions) {
        for (bool misaligned : {false, true}) {
            for (size_t size : kSizes) {
                for (auto side : {std::make_pair("corvx0", &gLibrary), std::make_pair("host", &gHost)}) {
                    benchmark::RegisterBenchmark(caseName(f.name, side.first, misaligned, size).c_str(), f.bench,
                                                 side.second, Case{size, misaligned})
                        ->MinTime(0.1);
                }
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    printRatios(times);
    benchmark::Shutdown();
    return 0;
}
