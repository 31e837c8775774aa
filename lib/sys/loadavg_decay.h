// One step of the load averages: each of the three moves towards the
// number of runnable threads by the part of its window that has passed.
// The values are fixed point with 11 fraction bits (2048 is 1.0).
#pragma once

namespace corvx0::loadavg {

constexpr unsigned kFractionBits = 11;
constexpr unsigned kOne = 1u << kFractionBits;
constexpr unsigned kWindowsMs[3] = {60000, 300000, 900000};

// The average of window cWindowMs after dtMs milliseconds with uLoad
// (fixed point) runnable threads; fStale when there was no earlier sample.
inline unsigned decayStep(unsigned uAverage, unsigned uLoad, unsigned dtMs, unsigned cWindowMs, bool fStale)
{
    if (fStale || dtMs >= cWindowMs)
        return uLoad;
    unsigned e = unsigned(double(kOne) * __builtin_exp(-double(dtMs) / double(cWindowMs)));
    return unsigned((static_cast<unsigned long long>(uAverage) * e +
                     static_cast<unsigned long long>(uLoad) * (kOne - e)) >> kFractionBits);
}

}  // namespace corvx0::loadavg
