// The interval timer in real child programs: its granularity, expiries,
// refused values, re-arming, fork and the end of a process with a timer.

#include "../sys/run_program.h"

using diag::number;

namespace {

constexpr unsigned long kEINVAL = 22, kEINTR = 4, kEFAULT = 14, kENOSYS = 78, kMinus1 = 0xFFFFFFFF;

// Same contract as in the other signal tests: a normal end with result 0 is expected, and the
// output is returned even when that fails.
std::string run(const std::string &command)
{
    diag::ChildRun r = diag::run("signal_timer", command, {});
    EXPECT_EQ(r.result.codeTerminate, 0u) << r.out << r.err;
    EXPECT_EQ(r.result.codeResult, 0u) << r.out << r.err;
    return r.out;
}

}  // namespace

TEST(IntervalTimer, GranularityTimeLeftAndRefusedValues)
{
    std::string out = run("rounding");
    // Intervals are rounded up to whole steps of 16 ms. 1 us becomes one step, 16000 us, and 17 ms
    // needs two steps, 32000 us. Rounding down would turn the first into 0, which means no
    // repetition.
    EXPECT_EQ(number(out, "interval_1us"), 16000u) << out;
    EXPECT_EQ(number(out, "interval_17ms"), 32000u);
    // The upper limit is 5 s plus one step of 16 ms, as rounding up may lengthen the time; the
    // lower one leaves 200 ms for a slow machine.
    EXPECT_GT(number(out, "left"), 4800000u);
    EXPECT_LE(number(out, "left"), 5016000u);
    EXPECT_EQ(number(out, "left_interval"), 0u);
    EXPECT_GT(number(out, "old"), 4800000u);
    EXPECT_LE(number(out, "old"), 5016000u);
    EXPECT_GT(number(out, "old2"), 6800000u);
    EXPECT_EQ(number(out, "disarmed"), 0u);
    struct Case {
        const char *pszKey;
        unsigned long ulErrno;
    };
    // Each key stands for a refused call that prints -1 under the key and its error under the key
    // with "_errno" added. The profiling and virtual timers give ENOSYS, a null pointer EFAULT,
    // and values out of range EINVAL.
    const Case aCases[] = {{"which3", kEINVAL},  {"sec_over", kEINVAL}, {"usec_neg", kEINVAL},
                           {"isec_neg", kEINVAL}, {"prof", kENOSYS},     {"virtual", kENOSYS},
                           {"null", kEFAULT}};
    for (const Case &c : aCases) {
        EXPECT_EQ(number(out, c.pszKey), kMinus1) << c.pszKey;
        EXPECT_EQ(number(out, std::string(c.pszKey) + "_errno"), c.ulErrno) << c.pszKey;
    }
    // The counterpart of sec_over: the largest time is still accepted.
    EXPECT_EQ(number(out, "max"), 0u);
}

TEST(IntervalTimer, AFirstExpiryThenOnePerInterval)
{
    std::string out = run("periodic");
    const struct {
        const char *pszKey;
        unsigned long ms;
    } aAt[] = {{"first", 2000}, {"second", 3000}, {"third", 4000}};
    // The times count from one common start, so the second expiry must fall between 2984 and 3400
    // ms. One step of 16 ms early is allowed, and 400 ms late. As the allowance doesn't grow from
    // one expiry to the next, a delay that added up would show.
    for (const auto &at : aAt) {
        EXPECT_GE(number(out, at.pszKey), at.ms - 16) << at.pszKey << out;
        EXPECT_LE(number(out, at.pszKey), at.ms + 400) << at.pszKey << out;
    }
}

TEST(IntervalTimer, ExpiriesWhileBlockedEachRunAfterUnblocking)
{
    std::string out = run("blocked");
    EXPECT_EQ(number(out, "while_blocked"), 0u) << out;
    // Expiries during the block are kept singly, not merged into one pending signal, which would
    // give a single run. The exact number depends on timing, hence a range.
    EXPECT_GE(number(out, "after_unblock"), 7u) << out;
    EXPECT_LE(number(out, "after_unblock"), 11u) << out;
}

TEST(IntervalTimer, ReArmingAtTheExpiryNeverFails)
{
    std::string out = run("rearm");
    // Counts the failed attempts to arm the timer again around its expiry; afterwards the timer
    // must still work.
    EXPECT_EQ(number(out, "failed"), 0u) << out;
    EXPECT_EQ(number(out, "still_fires"), 1u);
}

TEST(IntervalTimer, AHandledAlarmCutsNanosleepWithTheTimeLeft)
{
    std::string out = run("nanosleep");
    EXPECT_EQ(number(out, "nanosleep"), kMinus1) << out;
    EXPECT_EQ(number(out, "nanosleep_errno"), kEINTR);
    // The remaining time is given in whole seconds and nanoseconds, so 8 or 9 seconds are both
    // right, depending on how soon the alarm came.
    EXPECT_GE(number(out, "rem_sec"), 8u);
    EXPECT_LE(number(out, "rem_sec"), 9u);
    EXPECT_EQ(number(out, "rem_nsec_ok"), 1u);
    EXPECT_GE(number(out, "runs"), 1u);
}

TEST(IntervalTimer, AForkChildStartsWithoutTimerAndArmsItsOwn)
{
    std::string out = run("fork");
    EXPECT_EQ(number(out, "waited"), 1u) << out;
    EXPECT_EQ(number(out, "child_code"), 0u);
    // The fork child has no timer of its own at first, but the parent's goes on running.
    EXPECT_EQ(number(out, "parent_left"), 1u);
}

TEST(IntervalTimer, AProcessEndsWithItsTimerArmed)
{
    std::string out = run("exitarmed");
    // The main check is in run(): a normal end with result 0 despite the armed timer. The text
    // only proves that the child got as far as arming it.
    EXPECT_NE(out.find("armed"), std::string::npos) << out;
}
