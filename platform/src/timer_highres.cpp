// DosTmrQueryFreq and DosTmrQueryTime: the high-resolution timer. OS/2
// counts the ticks of the PC's interval timer at 1193182 Hz; the count
// here is the host's monotonic clock expressed in ticks of that frequency,
// so the two calls agree with what OS/2 programs expect of them.
#include <os2/errors.h>
#include <os2/sysinfo.h>
#include <stdint.h>
#include <time.h>

namespace {

constexpr uint32_t kTimerHz = 1193182;

}  // namespace

extern "C" OS2API APIRET APIENTRY DosTmrQueryFreq(PULONG pulFreq)
{
    if (!pulFreq)
        return ERROR_INVALID_PARAMETER;
    *pulFreq = kTimerHz;
    return NO_ERROR;
}

extern "C" OS2API APIRET APIENTRY DosTmrQueryTime(PQWORD pqwTime)
{
    if (!pqwTime)
        return ERROR_INVALID_PARAMETER;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole seconds and the fraction apart: neither product overflows.
    uint64_t ticks = uint64_t(ts.tv_sec) * kTimerHz + uint64_t(ts.tv_nsec) * kTimerHz / 1000000000u;
    pqwTime->ulLo = ULONG(ticks);
    pqwTime->ulHi = ULONG(ticks >> 32);
    return NO_ERROR;
}
