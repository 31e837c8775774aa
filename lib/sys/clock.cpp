// The millisecond counter of the global information segment.
#include <os2/infoseg.h>
#include <PellanLIBC/initterm.h>

extern "C" void _sys_get_clock(unsigned long *pms)
{
    // The segment's own copy cannot run here: read the live counter.
    *pms = os2MsCount();
}
