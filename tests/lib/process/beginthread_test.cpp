// Threads of the library and the nanosleep back end, run in a program of
// the runtime: stack sizes, an interrupted sleep and its remainder, the
// time-critical boost of short sleeps and the lengths of sleeps.
#include "../sys/run_program.h"

extern "C" {
int _beginthread(void (*)(void *), void *, unsigned, void *);
int *_errno(void);
}

using diag::number;

namespace {

diag::ChildRun runCalls(const char *command, const std::vector<std::string> &env = {})
{
    diag::ChildRun r = diag::run("thread_calls", command, env);
    EXPECT_EQ(r.result.codeTerminate, 0u) << r.out << r.err;
    return r;
}

constexpr unsigned long kHostReserve = 0x10000;  // what the platform adds above each thread's stack

// The stack a thread reports is its request, rounded to pages, and the
// platform's room for the host above it.
void expectStack(const std::string &out, const char *key, unsigned long want)
{
    unsigned long got = number(out, key);
    EXPECT_GE(got, want) << key << "\n" << out;
    EXPECT_LE(got, want + kHostReserve) << key << "\n" << out;
}

}  // namespace

TEST(LibraryThreads, StackSizesOfProgramAndInternalThreads)
{
    struct Case {
        std::vector<std::string> env;
        unsigned long zero, small, internal;
    } cases[] = {
        {{}, 0x80000, 65536, 16384},
        {{"LIBC_THREAD_MIN_STACK_SIZE=1M"}, 0x100000, 0x100000, 16384},
        {{"LIBC_THREAD_MIN_STACK_SIZE=0x20000"}, 0x80000, 0x20000, 16384},
        {{"LIBC_THREAD_MIN_STACK_SIZE=lots"}, 0x80000, 65536, 16384},  // malformed: the default minimum
    };
    for (const Case &c : cases) {
        diag::ChildRun r = runCalls("stacks", c.env);
        SCOPED_TRACE(c.env.empty() ? "no minimum" : c.env[0]);
        expectStack(r.out, "zero", c.zero);
        expectStack(r.out, "small", c.small);
        expectStack(r.out, "internal", c.internal);
    }
}

TEST(LibraryThreads, AnInterruptedNanosleepReturnsEINTRWithTheTimeLeft)
{
    diag::ChildRun r = runCalls("sleep-interrupt");
    EXPECT_EQ(number(r.out, "kill"), 0u) << r.out;
    EXPECT_EQ(number(r.out, "rc"), static_cast<unsigned long>(-4)) << r.out;
    // Milliseconds from the sleeper's start: when the signal was sent, and
    // when the sleep had ended.
    unsigned long killAt = number(r.out, "kill_at"), elapsed = number(r.out, "elapsed");
    EXPECT_GE(elapsed, killAt) << "the sleep lasts until the signal\n" << r.out;
    unsigned long long rem = (static_cast<unsigned long long>(number(r.out, "rem_hi")) << 32) |
                             number(r.out, "rem_lo");
    constexpr long long kRequestMs = 10000;
    EXPECT_LT(rem, kRequestMs * 1000000ULL) << "never the whole request";
    // The remainder is what the sleep had left when it ended: no less than
    // what the sleeper saw left after it, and no more than that by the
    // moments between the sleeper's readings of the clock and the sleep's
    // own (a bound that a loaded machine meets).
    long long remMs = static_cast<long long>(rem / 1000000), leftMs = kRequestMs - static_cast<long long>(elapsed);
    EXPECT_GE(remMs, leftMs) << r.out;
    EXPECT_LE(remMs, leftMs + 250) << r.out;
}

TEST(LibraryThreads, AShortSleepIsTimeCriticalOnlyWhileItSleeps)
{
    diag::ChildRun r = runCalls("sleep-priority");
    EXPECT_EQ(number(r.out, "short_before"), 0x205u) << r.out;
    EXPECT_EQ(number(r.out, "short_during"), 0x300u) << r.out;
    EXPECT_EQ(number(r.out, "short_after"), 0x205u) << r.out;
    EXPECT_EQ(number(r.out, "long_during"), 0x205u) << "above 64 ms there is no boost\n" << r.out;
    EXPECT_EQ(number(r.out, "long_after"), 0x205u) << r.out;
    EXPECT_EQ(number(r.out, "critical_before"), 0x307u) << r.out;
    EXPECT_EQ(number(r.out, "critical_during"), 0x307u) << "already time-critical: left alone\n" << r.out;
    EXPECT_EQ(number(r.out, "critical_after"), 0x307u) << r.out;
}

TEST(LibraryThreads, SleepLengthsRoundUpAndAvoidTheEarlyTimer)
{
    diag::ChildRun r = runCalls("sleep-lengths");
    for (const char *key : {"zero_rc", "one_ns_rc", "ms31_rc", "sleep2_rc"})
        EXPECT_EQ(number(r.out, key), 0u) << key << "\n" << r.out;
    // The lower bounds are the rules; the upper ones only catch a sleep
    // that does not end, with margins a loaded machine meets.
    EXPECT_LT(number(r.out, "zero"), 2000u) << "a yield\n" << r.out;
    EXPECT_GE(number(r.out, "one_ns"), 1u) << "rounded up to a millisecond\n" << r.out;
    EXPECT_GE(number(r.out, "ms31"), 33u) << "31 ms sleeps 33\n" << r.out;
    EXPECT_LT(number(r.out, "ms31"), 2000u) << r.out;
    EXPECT_GE(number(r.out, "sleep2"), 20u) << r.out;
}

TEST(LibraryThreads, ThreadsThatCannotBeMadeFailWithErrno)
{
    struct Case {
        void (*fn)(void *);
        unsigned cbStack;
        int err;
    } cases[] = {
        {nullptr, 0, 22},                       // EINVAL: no thread function
        {[](void *) {}, 0x7FFFFFFFu, 12},       // ENOMEM: no such stack
    };
    for (const Case &c : cases) {
        *_errno() = 0;
        EXPECT_EQ(_beginthread(c.fn, nullptr, c.cbStack, nullptr), -1) << c.cbStack;
        EXPECT_EQ(*_errno(), c.err) << c.cbStack;
    }
}
