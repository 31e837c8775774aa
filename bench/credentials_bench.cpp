// getuid beside the host's, in one run; after the report the program
// prints the ratio of the medians (below 1: the library is faster).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "side_by_side.h"

extern "C" unsigned corvx0_getuid(void) __asm__("_std_getuid");

namespace {

void readUid(benchmark::State &state, bool fLibrary)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fLibrary ? corvx0_getuid() : getuid());
}

constexpr SideBySideCase<bool> kCases[] = {{"getuid", readUid, false}};

void print(const RunTimes &times) { printSideBySideRatios(times, kCases); }

}  // namespace

int main(int argc, char **argv)
{
    registerSideBySide(kCases, true, false);
    return runAndPrint(argc, argv, print);
}
