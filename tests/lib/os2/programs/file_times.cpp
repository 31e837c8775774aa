// File times and broken-down times under the TZ of the environment:
// _sys_p2t of OS/2 date and time words, and gmtime_r of a few values.
#include <time.h>
#include <PellanLIBC/os2calls.h>

#include "../../../platform/programs/mem_args.h"

namespace {

void outPair(const char *key, ULONG v)
{
    out(key);
    out("=");
    outHex(v);
    out("\n");
}

void outBrokenDown(const char *key, time_t t)
{
    struct tm tm;
    struct tm *ptm = gmtime_r(&t, &tm);
    out(key);
    out("=");
    if (!ptm) {
        out("null\n");
        return;
    }
    const int fields[] = {tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday, tm.tm_yday};
    for (int v : fields) {
        outHex(ULONG(v));
        out(" ");
    }
    out("\n");
}

}  // namespace

int main()
{
    outPair("zero", ULONG(_sys_p2t(0, 0)));
    outPair("newyear2009", ULONG(_sys_p2t((23 << 11) | (59 << 5) | 29, (29 << 9) | (1 << 5) | 1)));
    // 31 February 2000 is 2 March; 29 February 2000 exists.
    outPair("feb31", ULONG(_sys_p2t(0, (20 << 9) | (2 << 5) | 31)));
    outPair("mar2", ULONG(_sys_p2t(0, (20 << 9) | (3 << 5) | 2)));
    outBrokenDown("epoch", 0);
    outBrokenDown("beforeEpoch", -1);
    outBrokenDown("last32", 0x7FFFFFFF);
    return 0;
}
