// The cases of a benchmark program that measures the library and the host
// side by side: each case runs under "<name>/corvx0" and "<name>/host",
// registered in both orders (the library first, then the host first) with
// three runs of each, and after the report the program prints the ratio of
// the medians of the library's runs and the host's.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "run_times.h"

template <class Side>
struct SideBySideCase {
    const char *name;
    void (*bench)(benchmark::State &, Side);
    bool fManualTime;  // the case times its iterations itself
};

inline std::string sideName(const char *name, const char *side)
{
    return std::string(name) + "/" + side;
}

template <class Side, size_t N>
void registerSideBySide(const SideBySideCase<Side> (&cases)[N], Side library, Side host)
{
    for (const SideBySideCase<Side> &c : cases)
        for (bool fLibraryFirst : {true, false})
            for (bool fLibrary : {fLibraryFirst, !fLibraryFirst}) {
                auto *b = benchmark::RegisterBenchmark(sideName(c.name, fLibrary ? "corvx0" : "host").c_str(), c.bench,
                                                       fLibrary ? library : host);
                b->MinTime(0.5)->Repetitions(3);
                if (c.fManualTime)
                    b->UseManualTime();
                else
                    b->UseRealTime();
            }
}

template <class Side, size_t N>
void printSideBySideRatios(const RunTimes &times, const SideBySideCase<Side> (&cases)[N])
{
    std::printf("\nRatio of the medians, corvx0 time / host time (below 1: corvx0 is faster)\n");
    for (const SideBySideCase<Side> &c : cases) {
        double r = times.ratio(sideName(c.name, "corvx0"), sideName(c.name, "host"));
        if (r >= 0)
            std::printf("%-30s %6.2f\n", c.name, r);
    }
}

// Runs the registered benchmarks with the report that keeps the runs, then
// prints what print makes of them; the result of main.
inline int runAndPrint(int argc, char **argv, void (*print)(const RunTimes &))
{
    benchmark::Initialize(&argc, argv);
    RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    print(times);
    benchmark::Shutdown();
    return 0;
}

// The whole run of a program whose cases all compare the library (true)
// with the host (false): registration, the report and the ratios.
template <size_t N>
int runSideBySide(int argc, char **argv, const SideBySideCase<bool> (&cases)[N])
{
    registerSideBySide(cases, true, false);
    benchmark::Initialize(&argc, argv);
    RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    printSideBySideRatios(times, cases);
    benchmark::Shutdown();
    return 0;
}
