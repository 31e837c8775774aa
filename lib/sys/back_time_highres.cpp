// The monotonic high-resolution clock over the OS/2 timer; its frequency
// is constant, so it is read once.
#include <os2/sysinfo.h>

#include <PellanLIBC/back_time.h>

namespace {

constexpr long long kFailed = 0x7FFFFFFFFFFFFFFFLL;

ULONG gulFrequency;  // 0 until read

}  // namespace

extern "C" long long __libc_Back_timeHighResNano(void)
{
    ULONG ulFreq = __atomic_load_n(&gulFrequency, __ATOMIC_RELAXED);
    if (!ulFreq) {
        if (DosTmrQueryFreq(&ulFreq) != 0 || !ulFreq)
            return kFailed;
        __atomic_store_n(&gulFrequency, ulFreq, __ATOMIC_RELAXED);
    }
    QWORD qw;
    if (DosTmrQueryTime(&qw) != 0)
        return kFailed;
    unsigned long long ullTicks = static_cast<unsigned long long>(qw.ulHi) << 32 | qw.ulLo;
    // Seconds and the remaining ticks apart: exact, and no overflow for
    // any count of the 64-bit timer below 2^64 / 10^9 seconds' worth.
    unsigned long long ullSec = ullTicks / ulFreq, ullRest = ullTicks % ulFreq;
    return static_cast<long long>(ullSec * 1000000000ULL + ullRest * 1000000000ULL / ulFreq);
}
