// __ftime: the local clock with milliseconds, from the global information
// segment. The segment gives the seconds and the hundredths of the wall
// clock, and a millisecond counter since system start; the milliseconds
// handed out are the counter plus an offset (uDiff) that lines its
// remainder modulo 1000 up with the wall clock's sub-second, calibrated on
// the first call and nudged whenever the two drift apart, so that no result
// is earlier than the one before.
#include <os2.h>
#include <os2/infoseg.h>

#include "../time/ftime.h"

namespace {

// Fields of the global information segment, by offset.
constexpr unsigned kOffSeconds = 0;    // seconds since 1970, local time
constexpr unsigned kOffMsCount = 4;    // milliseconds since system start
constexpr unsigned kOffHundredths = 11;

ULONG uGIS;         // the segment's flat address, 0 before the first call
unsigned uDiff;         // added to the counter, kept within 0..999
unsigned LastStatic;    // the seconds of the previous result
unsigned uLastMsCount;  // its raw counter
unsigned uLastMillitm;  // and its milliseconds

// The live fields are brought up to date before they are read.
template <typename T>
T field(unsigned off)
{
    return *reinterpret_cast<volatile T *>(uGIS + off);
}

void refresh()
{
    os2RefreshGlobalTime();
}

void calibrate()
{
    uGIS = ULONG(OS2_SEL_TO_FLAT(ULONG(Dos16GlobalInfo)));
    refresh();
    unsigned uMs = field<ULONG>(kOffMsCount);
    unsigned uHun = field<UCHAR>(kOffHundredths);
    // A counter on a multiple of ten may have ticked between the two
    // reads; a millisecond later both come from the same tick.
    for (int i = 0; i < 2 && uMs % 10 == 0; i++) {
        DosSleep(1);
        refresh();
        uMs = field<ULONG>(kOffMsCount);
        uHun = field<UCHAR>(kOffHundredths);
    }
    int iDiff = int(uHun * 10) - int(uMs % 1000);
    if (iDiff < 0)
        iDiff += 1000;
    uDiff = unsigned(iDiff + 9) / 10 * 10 % 1000;
}

}  // namespace

void __ftime(struct timeb *ptb)
{
    if (!uGIS)
        calibrate();
    refresh();
    unsigned uSeconds = field<ULONG>(kOffSeconds);
    unsigned uMs = field<ULONG>(kOffMsCount);
    unsigned uMillitm = (uMs + uDiff) % 1000;

    if (uSeconds == LastStatic && uMillitm < uLastMillitm) {
        // The counter's estimate wrapped into the next second before the
        // wall clock did: hold the previous result and pull the estimate
        // back to just below it.
        uDiff = (uDiff + 2000 - (uMillitm + 1000 - uLastMillitm + 1)) % 1000;
        uSeconds = LastStatic;
        uMillitm = uLastMillitm;
        uMs = uLastMsCount;
    } else if (uSeconds == LastStatic + 1 && uMillitm + 1000 - uLastMillitm > uMs - uLastMsCount + 500) {
        // The wall clock entered the next second while the estimate is
        // still far inside the previous one: start the second at 0.
        uDiff = (uDiff + 1000 - uMillitm) % 1000;
        uMillitm = 0;
    }

    ptb->time = time_t(uSeconds);
    ptb->millitm = uMillitm;
    ptb->timezone = 0;
    ptb->dstflag = 0;
    LastStatic = uSeconds;
    uLastMsCount = uMs;
    uLastMillitm = uMillitm;
}
