// A thread killed while it runs a platform call: the kill waits until the
// call has ended, so no lock of the service (nor of the host heap) stays
// taken by a thread that is gone, and the calls keep working.
#pragma once

#include <gtest/gtest.h>
#include <os2.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace os2test {

// One round of the calls under test. It may note in *subject what it holds
// between its calls (and clear the note once it has given it back), so
// that what a kill leaves behind can be given back. It calls nothing else
// that takes a lock, the host's heap included: a kill that lands outside
// the calls under test ends the thread where it is.
using KillRound = APIRET (*)(void *subject);

// A looping thread's work and the result of one round after a kill. The
// waiting side polls the flag with DosSleep, so that it needs none of the
// services under test; the flag is set after the result, with release
// order, so that whoever sees it set sees the result too.
struct KillJob {
    KillRound round;
    void *subject;
    std::atomic<bool> done;
    APIRET rc;
};

inline void APIENTRY roundsUntilKilled(ULONG arg)
{
    auto *job = reinterpret_cast<KillJob *>(arg);
    for (;;)
        job->round(job->subject);
}

inline void APIENTRY oneRound(ULONG arg)
{
    auto *job = reinterpret_cast<KillJob *>(arg);
    job->rc = job->round(job->subject);
    job->done.store(true, std::memory_order_release);
}

// Ends the test process when the test outlives its time: a lock that a
// kill left taken may hang the test's own thread too.
class KillTestWatchdog {
public:
    explicit KillTestWatchdog(unsigned seconds)
    {
        struct sigaction sa = {};
        sa.sa_handler = [](int) {
            static const char kMessage[] = "the calls hang: the watchdog ends the test\n";
            ssize_t ignored = write(2, kMessage, sizeof(kMessage) - 1);
            (void)ignored;
            _exit(3);
        };
        sigaction(SIGALRM, &sa, nullptr);
        alarm(seconds);
    }
    ~KillTestWatchdog() { alarm(0); }
    KillTestWatchdog(const KillTestWatchdog &) = delete;
    KillTestWatchdog &operator=(const KillTestWatchdog &) = delete;
};

// Kills a thread that runs `round` over and over, round after round of
// the test, a few milliseconds into its work; `afterKill` may give back
// what the killed thread held (its note in subject). Then one round on a
// fresh thread must end, and succeed, within 5 s.
inline void expectCallsWorkAfterKills(KillRound round, void *subject, void (*afterKill)(void *) = nullptr)
{
    KillTestWatchdog watchdog(30);
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        KillJob loop{round, subject, false, 0};
        TID tid;
        ASSERT_EQ(DosCreateThread(&tid, roundsUntilKilled, ULONG(&loop), 0, 0x10000), NO_ERROR);
        DosSleep(1 + i % 3);
        ASSERT_EQ(DosKillThread(tid), NO_ERROR);
        TID wait = tid;
        DosWaitThread(&wait, DCWW_WAIT);
        if (afterKill)
            afterKill(subject);

        KillJob check{round, subject, false, ~APIRET(0)};
        ASSERT_EQ(DosCreateThread(&tid, oneRound, ULONG(&check), 0, 0x10000), NO_ERROR);
        for (int ms = 0; ms < 5000 && !check.done.load(std::memory_order_acquire); ++ms)
            DosSleep(1);
        ASSERT_TRUE(check.done.load(std::memory_order_acquire)) << "the calls hang";
        EXPECT_EQ(check.rc, NO_ERROR);
        wait = tid;
        DosWaitThread(&wait, DCWW_WAIT);
    }
}

}  // namespace os2test
