// __ftime: the local clock of the global information segment, seconds and
// hundredths from one reading, held so that no reading goes back.
#include <os2.h>
#include <os2/infoseg.h>

#include "ftime.h"

namespace {

unsigned long long gullLastMs;  // the latest reading handed out, in ms

}  // namespace

void __ftime(struct timeb *ptb)
{
    const PGINFOSEG g = os2RefreshGlobalTime();
    unsigned long long ull = (unsigned long long)g->SIS_BigTime * 1000 + g->SIS_HunTime * 10u;
    unsigned long long ullLast = __atomic_load_n(&gullLastMs, __ATOMIC_RELAXED);
    while (ull > ullLast && !__atomic_compare_exchange_n(&gullLastMs, &ullLast, ull, true, __ATOMIC_RELAXED,
                                                         __ATOMIC_RELAXED))
        ;
    if (ull < ullLast)
        ull = ullLast;
    ptb->time = time_t(ull / 1000);
    ptb->millitm = (unsigned short)(ull % 1000);
    ptb->timezone = 0;
    ptb->dstflag = 0;
}
