// The byte string and memory routines of corvx0 against the host's C
// library: memcpy, memset, memcmp, strlen, strchr and memchr, and the
// locale-aware stricmp, strcoll, strxfrm and strlwr in the C locale
// (against strcasecmp, strcoll, strxfrm and a tolower loop), at sizes from
// 8 bytes to 1 MiB, on aligned and misaligned buffers. After the usual
// report the program prints, per case, the ratio of the library's time to
// the host's (below 1: the library is faster).
#include <benchmark/benchmark.h>

#include "run_times.h"

#include <cctype>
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
int corvx0_stricmp(const char *, const char *) __asm__("_std_stricmp");
int corvx0_strcoll(const char *, const char *) __asm__("_std_strcoll");
size_t corvx0_strxfrm(char *, const char *, size_t) __asm__("_std_strxfrm");
char *corvx0_strlwr(char *) __asm__("_std_strlwr");

void *host_memcpy(void *, const void *, size_t) __asm__("memcpy");
void *host_memset(void *, int, size_t) __asm__("memset");
int host_memcmp(const void *, const void *, size_t) __asm__("memcmp");
size_t host_strlen(const char *) __asm__("strlen");
char *host_strchr(const char *, int) __asm__("strchr");
void *host_memchr(const void *, int, size_t) __asm__("memchr");
int host_strcasecmp(const char *, const char *) __asm__("strcasecmp");
int host_strcoll(const char *, const char *) __asm__("strcoll");
size_t host_strxfrm(char *, const char *, size_t) __asm__("strxfrm");
}

// The host has no strlwr: its counterpart is a tolower loop.
char *host_strlwr(char *s)
{
    for (char *p = s; *p; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return s;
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
    int (*volatile stricmp)(const char *, const char *);
    int (*volatile strcoll)(const char *, const char *);
    size_t (*volatile strxfrm)(char *, const char *, size_t);
    char *(*volatile strlwr)(char *);
};

Routines gLibrary = {corvx0_memcpy, corvx0_memset, corvx0_memcmp, corvx0_strlen, corvx0_strchr, corvx0_memchr,
                     corvx0_stricmp, corvx0_strcoll, corvx0_strxfrm, corvx0_strlwr};
Routines gHost = {host_memcpy, host_memset, host_memcmp, host_strlen, host_strchr, host_memchr,
                  host_strcasecmp, host_strcoll, host_strxfrm, host_strlwr};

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

// A string of size - 1 characters of c and its terminator.
char *fillString(unsigned char *p, char c, size_t size)
{
    char *s = reinterpret_cast<char *>(p);
    std::memset(s, c, size - 1);
    s[size - 1] = 0;
    return s;
}

// The same letters in the other case: every pair folds.
void benchStricmp(benchmark::State &state, const Routines *r, Case c)
{
    const char *a = fillString(c.first(), 'q', c.size), *b = fillString(c.second(), 'Q', c.size);
    for (auto _ : state)
        benchmark::DoNotOptimize(r->stricmp(a, b));
    finish(state, c.size);
}

// Equal strings: the whole length is collated.
void benchStrcoll(benchmark::State &state, const Routines *r, Case c)
{
    const char *a = fillString(c.first(), 'k', c.size), *b = fillString(c.second(), 'k', c.size);
    for (auto _ : state)
        benchmark::DoNotOptimize(r->strcoll(a, b));
    finish(state, c.size);
}

// The form of the whole string, with room for its terminator.
void benchStrxfrm(benchmark::State &state, const Routines *r, Case c)
{
    char *dst = reinterpret_cast<char *>(c.first());
    const char *src = fillString(c.second(), 'x', c.size);
    for (auto _ : state) {
        benchmark::DoNotOptimize(r->strxfrm(dst, src, c.size));
        benchmark::ClobberMemory();
    }
    finish(state, c.size);
}

// Upper-case letters, lower-cased in place (after the first round they
// stay as they are, but every byte is still mapped and stored).
void benchStrlwr(benchmark::State &state, const Routines *r, Case c)
{
    char *s = fillString(c.first(), 'M', c.size);
    for (auto _ : state) {
        benchmark::DoNotOptimize(r->strlwr(s));
        benchmark::ClobberMemory();
    }
    finish(state, c.size);
}

using Bench = void (*)(benchmark::State &, const Routines *, Case);

struct Function {
    const char *name;
    Bench bench;
} kFunctions[] = {
    {"memcpy", benchMemcpy}, {"memset", benchMemset}, {"memcmp", benchMemcmp},
    {"strlen", benchStrlen}, {"strchr", benchStrchr}, {"memchr", benchMemchr},
    {"stricmp", benchStricmp}, {"strcoll", benchStrcoll}, {"strxfrm", benchStrxfrm},
    {"strlwr", benchStrlwr},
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
