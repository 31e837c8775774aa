// The nanosleep back end: DosSleep in milliseconds, rounded up, with short
// sleeps at time-critical priority so that they wake on time, and the time
// left when a signal cut the sleep short.
//
// The signal engine stores a time stamp in the thread block's ulSigLastTS
// when it raises a signal for the thread or delivers one after poking it;
// the sleeper clears it first, so a non-zero value afterwards means a
// signal came. A DosSleep that ends early without such a mark (an event
// for the thread that was no signal) sleeps on for the rest of the time.
#include <errno.h>
#include <os2/errors.h>
#include <os2/infoseg.h>
#include <os2/process.h>
#include <os2/thread.h>
#include <PellanLIBC/back_thread.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/thread.h>

#include "sys/tib_selector.h"

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_THREAD;
constexpr unsigned long long kNanosPerMilli = 1000000;
constexpr ULONG kSleepForever = 0xFFFFFFFF;
constexpr ULONG kLargestChunk = 0xFFFFFFF0;
constexpr ULONG kShortSleep = 64;
constexpr ULONG kHighestBelowTimeCritical = 0x2FF;

// Milliseconds, rounded up, without overflowing near 2^64.
unsigned long long toMillis(unsigned long long ullNanos)
{
    return ullNanos / kNanosPerMilli + (ullNanos % kNanosPerMilli != 0);
}

// One sleep of a marked thread: true when a signal marked it.
class Sleeper {
public:
    explicit Sleeper(volatile unsigned *pulMarker) : pulMarker_(pulMarker) {}

    bool sleep(ULONG cMillies)
    {
        __atomic_store_n(pulMarker_, 0, __ATOMIC_SEQ_CST);
        ULONG msStart = os2MsCount();
        ULONG cLeft = cMillies;
        for (;;) {
            APIRET rc = DosSleep(cLeft);
            if (marked())
                return true;
            if (rc != ERROR_INTERRUPT || cLeft == 0)
                return false;
            if (cMillies != kSleepForever) {
                ULONG cElapsed = os2MsCount() - msStart;
                if (cElapsed >= cMillies)
                    return false;
                cLeft = cMillies - cElapsed;
            }
        }
    }

    bool marked() const { return __atomic_load_n(pulMarker_, __ATOMIC_SEQ_CST) != 0; }

private:
    volatile unsigned *pulMarker_;
};

// Runs short sleeps at time-critical priority and puts the priority back.
class TimeCriticalBoost {
public:
    TimeCriticalBoost()
    {
        ulOldPri_ = os2CurrentTib()->tib_ptib2->tib2_ulpri;
        if (ulOldPri_ > kHighestBelowTimeCritical)
            return;
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "__libc_Back_threadSleep",
                      "current priority %#05lx temporarily boosting priority\n", ulOldPri_);
        fBoosted_ = DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, 0, 0) == NO_ERROR;
    }
    ~TimeCriticalBoost()
    {
        if (!fBoosted_)
            return;
        ULONG ulClass = (ulOldPri_ >> 8) & 0xFF, ulLevel = ulOldPri_ & 0xFF;
        APIRET rc = DosSetPriority(PRTYS_THREAD, ulClass, LONG(ulLevel), 0);
        if (rc != NO_ERROR) {
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "__libc_Back_threadSleep",
                          "DosSetPriority(,%lx,%lx,0) failed with rc=%d\n", ulClass, ulLevel, rc);
            DosSetPriority(PRTYS_PROCESS, PRTYC_REGULAR, 0, 0);
        }
    }
    TimeCriticalBoost(const TimeCriticalBoost &) = delete;
    TimeCriticalBoost &operator=(const TimeCriticalBoost &) = delete;

private:
    ULONG ulOldPri_;
    bool fBoosted_ = false;
};

}  // namespace

extern "C" int __libc_Back_threadSleep(unsigned long long ullNanoReq, unsigned long long *pullNanoRem)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "ullNanoReq=%llu pullNanoRem=%p\n", ullNanoReq,
                                   pullNanoRem);
    corvx0::TibSelectorScope fs;
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    // Before start-up made the thread-local word nobody can mark a sleep.
    volatile unsigned ulNoMarker = 0;
    Sleeper sleeper(pThrd ? &pThrd->ulSigLastTS : &ulNoMarker);

    // What is left after the sleep that was cut short, and how long that
    // sleep was meant to be, counted from its own start.
    unsigned long long cMillisAfter = 0;
    ULONG cMillisSlept = 0;
    ULONG msSleepStart = os2MsCount();
    bool fInterrupted;

    if (ullNanoReq == 0) {
        fInterrupted = sleeper.sleep(0);
    } else if (ullNanoReq == ~0ULL) {
        cMillisSlept = kSleepForever;
        fInterrupted = sleeper.sleep(kSleepForever);
    } else if (unsigned long long cMillis = toMillis(ullNanoReq); cMillis > kLargestChunk) {
        do {
            cMillisSlept = cMillis > kLargestChunk ? kLargestChunk : ULONG(cMillis);
            cMillis -= cMillisSlept;
            msSleepStart = os2MsCount();
            __libc_LogMsg(uTS, nullptr, kGroup, __func__, "DosSleep(%ld)\n", cMillisSlept);
            fInterrupted = sleeper.sleep(cMillisSlept);
        } while (!fInterrupted && cMillis);
        cMillisAfter = cMillis;
    } else {
        cMillisSlept = ULONG(cMillis);
        if (cMillisSlept <= kShortSleep) {
            // The system's timer would wake a sleep of 30 to 32 ms early.
            if (cMillisSlept >= 30 && cMillisSlept <= 32)
                cMillisSlept = 33;
            TimeCriticalBoost boost;
            __libc_LogMsg(uTS, nullptr, kGroup, __func__, "DosSleep(%ld)\n", cMillisSlept);
            fInterrupted = sleeper.sleep(cMillisSlept);
        } else {
            __libc_LogMsg(uTS, nullptr, kGroup, __func__, "DosSleep(%ld)\n", cMillisSlept);
            fInterrupted = sleeper.sleep(cMillisSlept);
        }
    }

    if (!fInterrupted) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0\n");
        return 0;
    }
    if (pullNanoRem) {
        ULONG cElapsed = os2MsCount() - msSleepStart;
        unsigned long long cMillisLeft = cMillisAfter + (cMillisSlept > cElapsed ? cMillisSlept - cElapsed : 0);
        unsigned long long ullRem =
            cMillisLeft > ~0ULL / kNanosPerMilli ? ~0ULL : cMillisLeft * kNanosPerMilli;
        // A remainder never reaches the request, which the caller would
        // take as no sleep at all.
        *pullNanoRem = !cMillisLeft ? 0 : ullRem < ullNanoReq ? ullRem : ullNanoReq - 1;
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -%d (interrupted)\n", EINTR);
    return -EINTR;
}
