// A thread killed while it runs a platform call: the kill waits until the
// call has ended, so no lock of the service (nor of the host heap) stays
// taken by a thread that is gone, and the calls keep working.
#pragma once

#include <gtest/gtest.h>
#include <os2.h>
#include <signal.h>
#include <unistd.h>

namespace os2test {

// What a round of calls after a kill reports. The waiting side polls the
// flag with DosSleep, so that it needs none of the services under test.
struct CallsAfterKill {
    void *subject;             // the argument of the looping thread
    volatile bool done;
    APIRET rc;
};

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

// Kills `loop` (which calls until it is killed, with `subject` as its
// argument) round after round, a few milliseconds into its work, and runs
// `once` (one round of the same calls on a CallsAfterKill, its result in
// rc, then done) after each kill. `afterKill` may put back what the killed
// thread left behind.
inline void expectCallsWorkAfterKills(PFNTHREAD loop, PFNTHREAD once, void *subject, void (*afterKill)(void *) = nullptr)
{
    KillTestWatchdog watchdog(30);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        TID tid;
        ASSERT_EQ(DosCreateThread(&tid, loop, ULONG(subject), 0, 0x10000), NO_ERROR);
        DosSleep(1 + round % 3);
        ASSERT_EQ(DosKillThread(tid), NO_ERROR);
        TID wait = tid;
        DosWaitThread(&wait, DCWW_WAIT);
        if (afterKill)
            afterKill(subject);

        CallsAfterKill check{subject, false, ~APIRET(0)};
        ASSERT_EQ(DosCreateThread(&tid, once, ULONG(&check), 0, 0x10000), NO_ERROR);
        for (int ms = 0; ms < 5000 && !check.done; ++ms)
            DosSleep(1);
        ASSERT_TRUE(check.done) << "the calls hang";
        EXPECT_EQ(check.rc, NO_ERROR);
        wait = tid;
        DosWaitThread(&wait, DCWW_WAIT);
    }
}

}  // namespace os2test
