// The library's monotonic high-resolution clock beside the host's
// clock_gettime(CLOCK_MONOTONIC), in one run; after the report the
// program prints the ratio of the medians (below 1: the library is faster).
#include <benchmark/benchmark.h>
#include <time.h>

#include "side_by_side.h"

extern "C" long long __libc_Back_timeHighResNano(void);

namespace {

void readClock(benchmark::State &state, bool fLibrary)
{
    for (auto _ : state) {
        if (fLibrary)
            benchmark::DoNotOptimize(__libc_Back_timeHighResNano());
        else {
            struct timespec ts;
            clock_gettime(CLOCK_MONOTONIC, &ts);
            benchmark::DoNotOptimize(ts);
        }
    }
}

constexpr SideBySideCase<bool> kCases[] = {{"monotonic_ns", readClock, false}};

void print(const RunTimes &times) { printSideBySideRatios(times, kCases); }

}  // namespace

int main(int argc, char **argv)
{
    registerSideBySide(kCases, true, false);
    return runAndPrint(argc, argv, print);
}
