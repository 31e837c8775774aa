// The console report of a benchmark program that also keeps each real run's
// time per iteration, so that the program can print the ratio of the
// library's time to the host's for the same case. With repetitions the
// ratio is that of the medians of the runs; the summary rows that the
// library of benchmarks adds (mean, median, deviation) are never counted.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class RunTimes : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    }

    // The median of a case's runs, or a negative value when it did not run.
    double median(const std::string &name) const
    {
        auto found = times_.find(name);
        if (found == times_.end() || found->second.empty())
            return -1;
        std::vector<double> t = found->second;
        std::sort(t.begin(), t.end());
        size_t n = t.size();
        return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
    }

    // The library's median time over the host's, or a negative value when
    // either case did not run.
    double ratio(const std::string &library, const std::string &host) const
    {
        double lib = median(library), ref = median(host);
        if (lib < 0 || ref <= 0)
            return -1;
        return lib / ref;
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

// Initializes the benchmark library with the repetitions of all cases run
// in a shuffled order, so that a change in the machine's load falls on
// both sides alike (--benchmark_enable_random_interleaving=false on the
// command line keeps them apart).
inline void initializeInterleaved(int argc, char **argv)
{
    std::vector<char *> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
}
