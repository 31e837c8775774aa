// Signal waits in real child programs: the time limits of sigtimedwait and
// nanosleep, sigwait between threads and processes, sigsuspend and pause;
// the other styles of the signal interface.

#include "../sys/run_program.h"

using diag::number;

namespace {

constexpr unsigned long kEINVAL = 22, kEAGAIN = 35, kEINTR = 4, kEDEADLK = 11, kMinus1 = 0xFFFFFFFF;

// Runs a scenario that must end with result 0. The two SignalStyles groups that follow further
// down use diag::runClean instead.
std::string run(const std::string &command)
{
    diag::ChildRun r = diag::run("signal_waits", command, {});
    EXPECT_EQ(r.result.codeTerminate, 0u) << r.out << r.err;
    EXPECT_EQ(r.result.codeResult, 0u) << r.out << r.err;
    return r.out;
}

}  // namespace

TEST(SignalWaits, TimeLimits)
{
    std::string out = run("timed");
    // ulErrno is the error expected with the return value -1; msMin and msMax bound the time the
    // call took, in milliseconds, both included.
    struct Case {
        const char *pszKey;
        unsigned long ulErrno;
        unsigned long msMin, msMax;
    };
    // Bad limits fail at once; the others end by time-out after about their time.
    const Case aCases[] = {{"zero", kEAGAIN, 0, 50},      {"one_ns", kEAGAIN, 1, 100},
                           {"half", kEAGAIN, 490, 1500},  {"ns_over", kEINVAL, 0, 50},
                           {"sec_over", kEINVAL, 0, 50},  {"sec_neg", kEINVAL, 0, 50},
                           {"ns_neg", kEINVAL, 0, 50}};
    for (const Case &c : aCases) {
        std::string key = c.pszKey;
        EXPECT_EQ(number(out, key), kMinus1) << key << out;
        EXPECT_EQ(number(out, key + "_errno"), c.ulErrno) << key;
        // The lower bound catches a wait that ends too soon. For one_ns it is 1 ms: a limit
        // smaller than the clock can measure is rounded up and must not become the immediate
        // return of "zero". For "half" 490 allows the clock to read 10 ms short of 500.
        EXPECT_GE(number(out, key + "_ms"), c.msMin) << key;
        EXPECT_LE(number(out, key + "_ms"), c.msMax) << key;
    }
    // SIGKILL can't be waited for. The call fails at once with EINVAL, and the place for the
    // signal number holds 0.
    EXPECT_EQ(number(out, "sigwait_kill"), kMinus1);
    EXPECT_EQ(number(out, "sigwait_kill_errno"), kEINVAL);
    EXPECT_EQ(number(out, "sigwait_kill_signo"), 0u);
    // Nanosleep checks its time like the timed wait above: a negative time and bad nanoseconds are
    // refused.
    EXPECT_EQ(number(out, "nanosleep_neg"), kMinus1);
    EXPECT_EQ(number(out, "nanosleep_neg_errno"), kEINVAL);
    EXPECT_EQ(number(out, "nanosleep_ns"), kMinus1);
    EXPECT_EQ(number(out, "nanosleep_ns_errno"), kEINVAL);
}

TEST(SignalWaits, SigwaitTakesSignalsFromThreadsAndProcesses)
{
    std::string out = run("sigwait");
    // Handed over with the sender's information; no handler runs.
    EXPECT_EQ(number(out, "handover"), 30u) << out;
    EXPECT_EQ(number(out, "handover_pid"), 1u);
    // The thread that sent the signal is reported as well as the process, so a waiter can tell
    // which thread of its own program woke it.
    EXPECT_EQ(number(out, "handover_tid"), 1u);
    EXPECT_EQ(number(out, "handover_code"), 0x10001u);
    EXPECT_EQ(number(out, "handover_runs"), 0u);
    // Another signal's handler ends it with EINTR.
    EXPECT_EQ(number(out, "other"), kMinus1);
    EXPECT_EQ(number(out, "other_errno"), kEINTR);
    // An interrupted wait took no signal, so the number is 0, although the handler did run for
    // signal 31.
    EXPECT_EQ(number(out, "other_signo"), 0u);
    EXPECT_EQ(number(out, "other_runs"), 1u);
    EXPECT_EQ(number(out, "other_last"), 31u);
    // Sent by another process while blocked, before the wait.
    EXPECT_EQ(number(out, "child_sent"), 1u);
    EXPECT_EQ(number(out, "from_child"), 30u);
    EXPECT_EQ(number(out, "from_child_pid"), 1u);
    EXPECT_EQ(number(out, "from_child_runs"), 1u);
}

// The handler runs while its thread is still within sigsuspend, and waiting there a second time is
// refused with EDEADLK rather than left to hang. The refusal harms only the inner call: the
// handler returns, and the outer sigsuspend ends in its usual way with -1 and EINTR.
TEST(SignalWaits, SigwaitInsideAHandlerDuringSigsuspendIsADeadlock)
{
    std::string out = run("deadlock");
    EXPECT_EQ(number(out, "inner"), kMinus1) << out;
    EXPECT_EQ(number(out, "inner_errno2"), kEDEADLK);
    EXPECT_EQ(number(out, "suspend"), kMinus1);
    EXPECT_EQ(number(out, "suspend_errno"), kEINTR);
    EXPECT_EQ(number(out, "usr1_runs"), 1u);
}

TEST(SignalWaits, SigsuspendAndPause)
{
    std::string out = run("suspend");
    // A blocked pending signal the new mask lets through ends it at once.
    EXPECT_EQ(number(out, "pending"), kMinus1) << out;
    EXPECT_EQ(number(out, "pending_errno"), kEINTR);
    EXPECT_EQ(number(out, "pending_runs"), 1u);
    // The mask given to sigsuspend holds only for the call. The handler runs under it, and the
    // caller's own mask must be back on return; otherwise the signal would stay unblocked. The
    // cont and pause cases check the same.
    EXPECT_EQ(number(out, "pending_mask_back"), 1u);
    EXPECT_EQ(number(out, "cont"), kMinus1);
    EXPECT_EQ(number(out, "cont_errno"), kEINTR);
    EXPECT_EQ(number(out, "cont_mask_back"), 1u);
    EXPECT_EQ(number(out, "pause"), kMinus1);
    EXPECT_EQ(number(out, "pause_errno"), kEINTR);
    EXPECT_EQ(number(out, "pause_runs"), 1u);
    EXPECT_EQ(number(out, "pause_last"), 14u);
    EXPECT_EQ(number(out, "pause_mask_back"), 1u);
}

TEST(SignalStyles, HandlersMasksAndMessages)
{
    // The whole result is kept because psignal writes to standard error, which is checked at the
    // end along with the output.
    diag::ChildRun r = diag::runClean("signal_waits", "styles");
    const std::string &out = r.out;
    // These keys are yes-or-no answers, where 1 means that the style behaved as expected.
    for (const char *key : {"os2_stays", "os2_blocked", "os2_ack", "os2_unblocked", "os2_ack_kill", "os2_hold",
                            "sysv_reset", "sysv_ack", "sigset_hold", "sigset_held", "sigset_released",
                            "sigset_kill", "sigvec_restart", "sigvec_interrupt", "siginterrupt_restart",
                            "siginterrupt_plain", "sigignore"})
        EXPECT_EQ(number(out, key), 1u) << key << out;
    EXPECT_EQ(number(out, "sysv_runs"), 1u);
    EXPECT_EQ(number(out, "sigvec_old_flags"), 0u);
    // In the old style a mask is one word with signal n at bit n - 1, so 5 (bits 0 and 2) is
    // signals 1 and 3.
    EXPECT_EQ(number(out, "sigvec_old_mask"), 5u);
    EXPECT_EQ(number(out, "sigvec_kill"), kMinus1);
    // Each call returns the mask it found, so the values lag one step behind: 0 at first, then bit
    // 29 for signal 30, then 3 << 29, bits 29 and 30, for signals 30 and 31. This shows that
    // sigblock adds to the mask and doesn't replace it.
    EXPECT_EQ(number(out, "sigblock_old"), 0u);
    EXPECT_EQ(number(out, "sigblock_old2"), 1u << 29);
    EXPECT_EQ(number(out, "sigsetmask_old"), 3u << 29);
    EXPECT_EQ(number(out, "sighold"), 0x10u);
    EXPECT_EQ(number(out, "sigrelse"), 0u);
    EXPECT_EQ(number(out, "sighold_bad"), kMinus1);
    // psignal writes each piece on its own.
    EXPECT_NE(r.err.find("x: Unknown signal no.70\n"), std::string::npos) << r.err;
    // The leading line end matters: the name must start its line, with no prefix and no colon
    // before it.
    EXPECT_NE(r.err.find("\nInterrupt\n"), std::string::npos) << r.err;
}

TEST(SignalStyles, SiglongjmpRestoresTheSavedMask)
{
    std::string out = diag::runClean("signal_waits", "jump").out;
    // A jump with the value 0 arrives as 1, since 0 is kept for the direct return of the setting
    // call.
    EXPECT_EQ(number(out, "zero_gives"), 1u) << out;
    EXPECT_EQ(number(out, "mask_back"), 1u);
    // Inside a handler its signal is blocked, and a jump skips the handler's return that would
    // unblock it. The saved mask must do that instead. The plain form saves no mask, so there the
    // mask in force at the jump stays.
    EXPECT_EQ(number(out, "handler_gives"), 7u);
    EXPECT_EQ(number(out, "handler_mask_back"), 1u);
    EXPECT_EQ(number(out, "plain_gives"), 3u);
    EXPECT_EQ(number(out, "plain_mask_kept"), 1u);
}

TEST(SignalStyles, AJumpOutOfAHandlerOnTheAlternateStackLeavesIt)
{
    std::string out = diag::runClean("signal_waits", "altjump").out;
    EXPECT_EQ(number(out, "alt_gives"), 1u) << out;
    EXPECT_EQ(number(out, "alt_first_on"), 1u);
    EXPECT_EQ(number(out, "alt_unblocked"), 1u);
    // After the jump the stack must no longer count as in use. If it did, the flags would not be
    // 0, the change would be refused as it is inside a handler, and a second signal could not
    // start on it afresh.
    EXPECT_EQ(number(out, "alt_flags"), 0u);
    EXPECT_EQ(number(out, "alt_change"), 0u);
    EXPECT_EQ(number(out, "alt_second_on"), 1u);
}
