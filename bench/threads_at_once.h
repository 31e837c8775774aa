// Work that several OS/2 threads do at once, timed alone: the threads are
// made first and let go together, and the time of an iteration is the span
// from the first thread's start to the last one's end, so that making and
// waiting for the threads is not counted. The threads are OS/2 threads on
// both sides of a comparison: the library's code expects the thread
// information block that the platform gives its threads.
#pragma once

#include <benchmark/benchmark.h>
#include <os2/errors.h>
#include <os2/semaphore.h>
#include <os2/thread.h>

#include <algorithm>
#include <chrono>

// What each thread's work item begins with; the thread calls begin() when
// it is ready to work and end() when it is done.
struct ThreadTiming {
    using Clock = std::chrono::steady_clock;
    HEV hevStart;
    Clock::time_point start, finish;

    void begin()
    {
        DosWaitEventSem(hevStart, SEM_INDEFINITE_WAIT);
        start = Clock::now();
    }
    void end() { finish = Clock::now(); }
};

// Runs pfn on a thread for each of the cThreads items (each has a member
// timing), and sets the iteration's time. False, with the error on the
// state, when a thread could not be made or waited for.
template <class Item>
bool runThreadsAtOnce(benchmark::State &state, void(APIENTRY *pfn)(ULONG), Item *items, unsigned cThreads)
{
    constexpr unsigned kMaxThreads = 16;
    HEV hevStart = 0;
    if (cThreads > kMaxThreads || DosCreateEventSem(nullptr, &hevStart, 0, FALSE) != 0) {
        state.SkipWithError("DosCreateEventSem failed");
        return false;
    }
    TID tids[kMaxThreads];
    unsigned cStarted = 0;
    for (; cStarted < cThreads; cStarted++) {
        items[cStarted].timing.hevStart = hevStart;
        if (DosCreateThread(&tids[cStarted], pfn, reinterpret_cast<ULONG>(&items[cStarted]), 0, 256 * 1024) != 0)
            break;
    }
    DosPostEventSem(hevStart);
    bool fOk = cStarted == cThreads;
    for (unsigned i = 0; i < cStarted; i++) {
        APIRET rc = DosWaitThread(&tids[i], DCWW_WAIT);
        fOk = fOk && (rc == 0 || rc == ERROR_INVALID_THREADID);  // one that ended already cannot be waited for
    }
    DosCloseEventSem(hevStart);
    if (!fOk) {
        state.SkipWithError(cStarted == cThreads ? "DosWaitThread failed" : "DosCreateThread failed");
        return false;
    }
    auto first = items[0].timing.start, last = items[0].timing.finish;
    for (unsigned i = 1; i < cThreads; i++) {
        first = std::min(first, items[i].timing.start);
        last = std::max(last, items[i].timing.finish);
    }
    state.SetIterationTime(std::chrono::duration<double>(last - first).count());
    return true;
}
