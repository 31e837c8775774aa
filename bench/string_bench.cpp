// The byte string and memory routines of corvx0 against the host's C
// library: copies, fills, comparisons and searches, and the locale-aware
// stricmp, strcoll, strxfrm and strlwr (against strcasecmp, strcoll,
// strxfrm and a table loop), at sizes from 8 bytes to 1 MiB, on aligned
// areas and on areas misaligned by 1 (destination, first operand) and 3
// bytes (source, second operand). strcoll and strxfrm also run in a
// national locale: de_DE on both sides (the library's table ranked by the
// platform's de_DE collation, the host's de_DE.ISO-8859-1 when the host
// has it).
//
// Each case runs three times, the side that runs first alternates from
// case to case, and the runs of all cases are interleaved in a random
// order (--benchmark_enable_random_interleaving=false keeps them apart).
// After the usual report the program prints, per case, the ratio of the
// library's median time to the host's (below 1: the library is faster).
#include <benchmark/benchmark.h>
#include <os2.h>
#include <os2/unicode.h>

#include "run_times.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

// Both sides by their symbols: the library's exports and the host C
// library's plain names.
extern "C" {
void *corvx0_memcpy(void *, const void *, size_t) __asm__("_std_memcpy");
void *corvx0_memmove(void *, const void *, size_t) __asm__("_std_memmove");
void *corvx0_memset(void *, int, size_t) __asm__("_std_memset");
int corvx0_memcmp(const void *, const void *, size_t) __asm__("_std_memcmp");
void *corvx0_memchr(const void *, int, size_t) __asm__("_std_memchr");
size_t corvx0_strlen(const char *) __asm__("_std_strlen");
char *corvx0_strchr(const char *, int) __asm__("_std_strchr");
char *corvx0_strrchr(const char *, int) __asm__("_std_strrchr");
int corvx0_strcmp(const char *, const char *) __asm__("_std_strcmp");
int corvx0_strncmp(const char *, const char *, size_t) __asm__("_std_strncmp");
char *corvx0_strcpy(char *, const char *) __asm__("_std_strcpy");
char *corvx0_strncpy(char *, const char *, size_t) __asm__("_std_strncpy");
int corvx0_stricmp(const char *, const char *) __asm__("_std_stricmp");
int corvx0_strcoll(const char *, const char *) __asm__("_std_strcoll");
size_t corvx0_strxfrm(char *, const char *, size_t) __asm__("_std_strxfrm");
char *corvx0_strlwr(char *) __asm__("_std_strlwr");

void *host_memcpy(void *, const void *, size_t) __asm__("memcpy");
void *host_memmove(void *, const void *, size_t) __asm__("memmove");
void *host_memset(void *, int, size_t) __asm__("memset");
int host_memcmp(const void *, const void *, size_t) __asm__("memcmp");
void *host_memchr(const void *, int, size_t) __asm__("memchr");
size_t host_strlen(const char *) __asm__("strlen");
char *host_strchr(const char *, int) __asm__("strchr");
char *host_strrchr(const char *, int) __asm__("strrchr");
int host_strcmp(const char *, const char *) __asm__("strcmp");
int host_strncmp(const char *, const char *, size_t) __asm__("strncmp");
char *host_strcpy(char *, const char *) __asm__("strcpy");
char *host_strncpy(char *, const char *, size_t) __asm__("strncpy");
int host_strcasecmp(const char *, const char *) __asm__("strcasecmp");
int host_strcoll(const char *, const char *) __asm__("strcoll");
size_t host_strxfrm(char *, const char *, size_t) __asm__("strxfrm");
}

namespace {

// The host has no strlwr: its counterpart maps each byte through a table
// of lower-case bytes made once, as the library's does.
struct LowerTable {
    LowerTable()
    {
        for (int c = 0; c < 256; ++c)
            map[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    unsigned char map[256];
} gLower;

char *host_strlwr(char *s)
{
    for (unsigned char *p = reinterpret_cast<unsigned char *>(s); *p; ++p)
        *p = gLower.map[*p];
    return s;
}

// Both sides are called through pointers the compiler cannot see through,
// so neither is expanded inline.
struct Routines {
    void *(*volatile memcpy)(void *, const void *, size_t);
    void *(*volatile memmove)(void *, const void *, size_t);
    void *(*volatile memset)(void *, int, size_t);
    int (*volatile memcmp)(const void *, const void *, size_t);
    void *(*volatile memchr)(const void *, int, size_t);
    size_t (*volatile strlen)(const char *);
    char *(*volatile strchr)(const char *, int);
    char *(*volatile strrchr)(const char *, int);
    int (*volatile strcmp)(const char *, const char *);
    int (*volatile strncmp)(const char *, const char *, size_t);
    char *(*volatile strcpy)(char *, const char *);
    char *(*volatile strncpy)(char *, const char *, size_t);
    int (*volatile stricmp)(const char *, const char *);
    int (*volatile strcoll)(const char *, const char *);
    size_t (*volatile strxfrm)(char *, const char *, size_t);
    char *(*volatile strlwr)(char *);
    // Installs the national collation (true) or the C one.
    void (*national)(bool);
};

// The library's collation record starts with the rank of each byte.
unsigned char *libraryWeights()
{
    static unsigned char *weights = static_cast<unsigned char *>(dlsym(RTLD_DEFAULT, "__libc_gLocaleCollate"));
    return weights;
}

// The library's de_DE table in code page 850, ranked as a locale's table
// is: the bytes sorted by the platform's de_DE collation of their
// characters.
struct GermanWeights {
    GermanWeights()
    {
        static const UniChar locale[] = {'d', 'e', '_', 'D', 'E', 0}, codePage[] = {'I', 'B', 'M', '-', '8', '5', '0', 0};
        LocaleObject lobj;
        UconvObject uobj;
        ok = UniCreateLocaleObject(UNI_UCS_STRING_POINTER, locale, &lobj) == 0 && UniCreateUconvObject(codePage, &uobj) == 0;
        if (!ok)
            return;
        UniChar units[256][2] = {};
        for (int c = 1; c < 256; ++c) {
            char byte = static_cast<char>(c);
            void *in = &byte;
            size_t inBytes = 1, outUnits = 1, subst = 0;
            UniChar *out = units[c];
            UniUconvToUcs(uobj, &in, &inBytes, &out, &outUnits, &subst);
        }
        std::vector<int> order;
        for (int c = 1; c < 256; ++c)
            order.push_back(c);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return UniStrcoll(lobj, units[a], units[b]) < 0; });
        weights[0] = 0;
        unsigned rank = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            if (i == 0 || UniStrcoll(lobj, units[order[i - 1]], units[order[i]]) < 0)
                ++rank;
            weights[order[i]] = static_cast<unsigned char>(rank > 255 ? 255 : rank);
        }
        UniFreeUconvObject(uobj);
        UniFreeLocaleObject(lobj);
    }
    bool ok = false;
    unsigned char weights[256];
};

const char kHostGerman[] = "de_DE.ISO-8859-1";

void libraryNational(bool on)
{
    static GermanWeights german;
    static unsigned char c[256];
    static bool saved = false;
    unsigned char *weights = libraryWeights();
    if (!saved) {
        std::memcpy(c, weights, sizeof c);
        saved = true;
    }
    std::memcpy(weights, on ? german.weights : c, sizeof c);
}

void hostNational(bool on)
{
    std::setlocale(LC_COLLATE, on ? kHostGerman : "C");
}

bool nationalAvailable()
{
    static const bool available = [] {
        bool host = std::setlocale(LC_COLLATE, kHostGerman) != nullptr;
        std::setlocale(LC_COLLATE, "C");
        return host && libraryWeights() && GermanWeights().ok;
    }();
    return available;
}

Routines gLibrary = {corvx0_memcpy, corvx0_memmove, corvx0_memset, corvx0_memcmp, corvx0_memchr, corvx0_strlen,
                     corvx0_strchr, corvx0_strrchr, corvx0_strcmp, corvx0_strncmp, corvx0_strcpy, corvx0_strncpy,
                     corvx0_stricmp, corvx0_strcoll, corvx0_strxfrm, corvx0_strlwr, libraryNational};
Routines gHost = {host_memcpy, host_memmove, host_memset, host_memcmp, host_memchr, host_strlen,
                  host_strchr, host_strrchr, host_strcmp, host_strncmp, host_strcpy, host_strncpy,
                  host_strcasecmp, host_strcoll, host_strxfrm, host_strlwr, hostNational};

constexpr size_t kSizes[] = {8, 64, 512, 4096, 65536, 1 << 20};
constexpr size_t kLargest = 1 << 20;

// Two page-aligned areas with room for an overlapping move; misaligned
// cases start 1 byte (destination, first operand) and 3 bytes (source,
// second operand) in.
struct Areas {
    Areas()
    {
        a = static_cast<unsigned char *>(std::aligned_alloc(4096, 2 * kLargest + 4096));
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
    bool national;
    unsigned char *first() const { return areas().a + (misaligned ? 1 : 0); }
    unsigned char *second() const { return areas().b + (misaligned ? 3 : 0); }
};

void finish(benchmark::State &state, size_t size)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// A string of size - 1 characters of c and its terminator.
char *fillString(unsigned char *p, char c, size_t size)
{
    char *s = reinterpret_cast<char *>(p);
    std::memset(s, c, size - 1);
    s[size - 1] = 0;
    return s;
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

// Backwards: the destination lies 13 bytes (or a sixteenth of the size,
// whichever is more) above the source, inside it.
void benchMemmove(benchmark::State &state, const Routines *r, Case c)
{
    unsigned char *src = c.first();
    unsigned char *dst = src + (c.size / 16 > 13 ? c.size / 16 : 13);
    std::memset(src, 'x', c.size + 13 + c.size / 16);
    for (auto _ : state) {
        r->memmove(dst, src, c.size);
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

// A string of size - 1 characters and its terminator.
void benchStrlen(benchmark::State &state, const Routines *r, Case c)
{
    const char *s = fillString(c.first(), 'a', c.size);
    for (auto _ : state)
        benchmark::DoNotOptimize(r->strlen(s));
    finish(state, c.size);
}

// The character sought is the last one before the terminator.
void benchStrchr(benchmark::State &state, const Routines *r, Case c)
{
    char *s = fillString(c.first(), 'a', c.size);
    s[c.size - 2] = 'q';
    for (auto _ : state)
        benchmark::DoNotOptimize(r->strchr(s, 'q'));
    finish(state, c.size);
}

// The character sought is the first one: the whole string is searched.
void benchStrrchr(benchmark::State &state, const Routines *r, Case c)
{
    char *s = fillString(c.first(), 'a', c.size);
    s[0] = 'q';
    for (auto _ : state)
        benchmark::DoNotOptimize(r->strrchr(s, 'q'));
    finish(state, c.size);
}

// Equal strings: the whole length is compared.
void benchStrcmp(benchmark::State &state, const Routines *r, Case c)
{
    const char *a = fillString(c.first(), 'k', c.size), *b = fillString(c.second(), 'k', c.size);
    for (auto _ : state)
        benchmark::DoNotOptimize(r->strcmp(a, b));
    finish(state, c.size);
}

// Equal strings longer than n: n bytes are compared.
void benchStrncmp(benchmark::State &state, const Routines *r, Case c)
{
    const char *a = fillString(c.first(), 'k', c.size + 1), *b = fillString(c.second(), 'k', c.size + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(r->strncmp(a, b, c.size));
    finish(state, c.size);
}

void benchStrcpy(benchmark::State &state, const Routines *r, Case c)
{
    char *dst = reinterpret_cast<char *>(c.first());
    const char *src = fillString(c.second(), 's', c.size);
    for (auto _ : state) {
        benchmark::DoNotOptimize(r->strcpy(dst, src));
        benchmark::ClobberMemory();
    }
    finish(state, c.size);
}

// A string of half the size, padded with NULs to the size.
void benchStrncpy(benchmark::State &state, const Routines *r, Case c)
{
    char *dst = reinterpret_cast<char *>(c.first());
    const char *src = fillString(c.second(), 's', c.size / 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(r->strncpy(dst, src, c.size));
        benchmark::ClobberMemory();
    }
    finish(state, c.size);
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
    r->national(c.national);
    for (auto _ : state)
        benchmark::DoNotOptimize(r->strcoll(a, b));
    r->national(false);
    finish(state, c.size);
}

// The form of the whole string, with room for its terminator.
void benchStrxfrm(benchmark::State &state, const Routines *r, Case c)
{
    char *dst = reinterpret_cast<char *>(c.first());
    const char *src = fillString(c.second(), 'x', c.size);
    r->national(c.national);
    for (auto _ : state) {
        benchmark::DoNotOptimize(r->strxfrm(dst, src, c.size));
        benchmark::ClobberMemory();
    }
    r->national(false);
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
    bool national;
} kFunctions[] = {
    {"memcpy", benchMemcpy, false},   {"memmove", benchMemmove, false}, {"memset", benchMemset, false},
    {"memcmp", benchMemcmp, false},   {"memchr", benchMemchr, false},   {"strlen", benchStrlen, false},
    {"strchr", benchStrchr, false},   {"strrchr", benchStrrchr, false}, {"strcmp", benchStrcmp, false},
    {"strncmp", benchStrncmp, false}, {"strcpy", benchStrcpy, false},   {"strncpy", benchStrncpy, false},
    {"stricmp", benchStricmp, false}, {"strcoll", benchStrcoll, false}, {"strxfrm", benchStrxfrm, false},
    {"strcoll", benchStrcoll, true},  {"strxfrm", benchStrxfrm, true},  {"strlwr", benchStrlwr, false},
};

const char *alignmentName(bool misaligned)
{
    return misaligned ? "misaligned" : "aligned";
}

std::string caseName(const Function &f, const char *side, bool misaligned, size_t size)
{
    return std::string(f.name) + (f.national ? "/de_DE" : "") + "/" + side + "/" + alignmentName(misaligned) + "/" +
           std::to_string(size);
}

void printRatios(const RunTimes &times)
{
    std::printf("\nRatio corvx0 time / host time, medians (below 1: corvx0 is faster)\n");
    std::printf("%-14s %-11s", "routine", "alignment");
    for (size_t size : kSizes)
        std::printf(" %9zu", size);
    std::printf("\n");
    for (const Function &f : kFunctions) {
        for (bool misaligned : {false, true}) {
            std::string name = std::string(f.name) + (f.national ? " de_DE" : "");
            std::printf("%-14s %-11s", name.c_str(), alignmentName(misaligned));
            for (size_t size : kSizes) {
                double r = times.ratio(caseName(f, "corvx0", misaligned, size), caseName(f, "host", misaligned, size));
                if (r >= 0)
                    std::printf(" %9.2f", r);
                else
                    std::printf(" %9s", "-");
            }
            std::printf("\n");
        }
    }
    if (!nationalAvailable())
        std::printf("(no de_DE cases: the host has no %s locale)\n", kHostGerman);
}

}  // namespace

int main(int argc, char **argv)
{
    const std::pair<const char *, Routines *> sides[] = {{"corvx0", &gLibrary}, {"host", &gHost}};
    unsigned order = 0;
    for (const Function &f : kFunctions) {
        if (f.national && !nationalAvailable())
            continue;
        for (bool misaligned : {false, true}) {
            for (size_t size : kSizes) {
                for (unsigned i = 0; i < 2; ++i) {
                    const auto &side = sides[(i + order) % 2];
                    benchmark::RegisterBenchmark(caseName(f, side.first, misaligned, size).c_str(), f.bench,
                                                 side.second, Case{size, misaligned, f.national})
                        ->MinTime(0.2)
                        ->Repetitions(3);
                }
                ++order;
            }
        }
    }
    initializeInterleaved(argc, argv);
    RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    printRatios(times);
    benchmark::Shutdown();
    return 0;
}
