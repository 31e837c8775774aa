// The console report of a benchmark program that also keeps each run's
// real time per iteration, so that the program can print the ratio of the
// library's time to the host's for the same case.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RunTimes : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }

    // The library's time over the host's, or a negative value when either
    // case did not run.
    double ratio(const std::string &library, const std::string &host) const
    {
        auto lib = times_.find(library);
        auto ref = times_.find(host);
        if (lib == times_.end() || ref == times_.end() || ref->second <= 0)
            return -1;
        return lib->second / ref->second;
    }

private:
    std::map<std::string, double> times_;
};
