// clock: hundredths of a second since library start-up, from the system's
// millisecond counter (wrapping with it).
#include <time.h>

#include <PellanLIBC/initterm.h>

clock_t clock(void)
{
    unsigned long ulMs;
    _sys_get_clock(&ulMs);
    return static_cast<clock_t>((ulMs - _sys_clock0_ms) / 10);
}
