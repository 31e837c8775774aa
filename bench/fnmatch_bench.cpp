// fnmatch beside the host's over a table of common POSIX-style masks and
// names, in one run; then the OS/2 style alone. After the report the
// program prints the ratio of the medians (below 1: the library is faster).
#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include "side_by_side.h"

extern "C" int corvx0_fnmatch(const char *mask, const char *name, int flags) __asm__("_std_fnmatch");

namespace {

// The library's flag values; the host's are taken from its header.
constexpr int kPathname = 0x20, kPeriod = 0x40, kStyleOS2 = 1;

struct Pattern {
    const char *mask, *name;
    bool fPathname, fPeriod;
};

constexpr Pattern kPatterns[] = {
    {"*.c", "fnmatch.c", false, false},
    {"*.c", "fnmatch.h", false, false},
    {"*/*.h", "include/fnmatch.h", true, false},
    {"*/*.h", "include/sys/cdefs.h", true, false},
    {"[a-z]*.txt", "readme.txt", false, false},
    {"[a-z]*.txt", "README.txt", false, false},
    {"a?c*", "abcdefgh", false, false},
    {"a?c*", "axdefgh", false, false},
    {"*", ".profile", false, true},
    {".*rc", ".bashrc", false, true},
};

using Matcher = int (*)(const char *, const char *, int);

struct Side {
    Matcher pfn;
    int fPathname, fPeriod;
};

void matchTable(benchmark::State &state, Side side)
{
    for (auto _ : state)
        for (const Pattern &p : kPatterns)
            benchmark::DoNotOptimize(
                side.pfn(p.mask, p.name, (p.fPathname ? side.fPathname : 0) | (p.fPeriod ? side.fPeriod : 0)));
}

void matchOS2(benchmark::State &state)
{
    for (auto _ : state)
        for (const Pattern &p : kPatterns)
            benchmark::DoNotOptimize(corvx0_fnmatch(p.mask, p.name, kStyleOS2));
}

constexpr SideBySideCase<Side> kCases[] = {{"fnmatch_posix", matchTable, false}};

void print(const RunTimes &times) { printSideBySideRatios(times, kCases); }

}  // namespace

int main(int argc, char **argv)
{
    registerSideBySide(kCases, Side{corvx0_fnmatch, kPathname, kPeriod}, Side{fnmatch, FNM_PATHNAME, FNM_PERIOD});
    benchmark::RegisterBenchmark("fnmatch_os2/corvx0", matchOS2)->MinTime(0.5)->Repetitions(3);
    return runAndPrint(argc, argv, print);
}
