// Blocking calls that a handled signal interrupts on another thread: they
// fail with EINTR, or go on under SA_RESTART; semop fails either way, and
// fork waiting for the exec lock never does. Run in a real program of the
// runtime per case.

#include "../sys/run_program.h"

using diag::number;

namespace {

std::string run(const std::string &command)
{
    diag::ChildRun r = diag::runClean("signal_restart", command);
    return r.out;
}

}  // namespace

TEST(SignalRestart, AHandledSignalCutsABlockingCallUnlessItsHandlerRestarts)
{
    struct Case {
        const char *pszCall;
        bool fRestartable;
        bool fInternalWait;  // no signal may cut it
    };
    static const Case aCases[] = {
        {"read", true, false},    {"write", true, false},  {"fcntl", true, false},
        {"flock", true, false},   {"waitpid", true, false}, {"semop", false, false},
        {"fork", true, true},
    };
    for (const Case &c : aCases) {
        SCOPED_TRACE(c.pszCall);
        std::string out = run(c.pszCall);
        EXPECT_EQ(number(out, "rounds_ok"), 1u) << out;
        EXPECT_EQ(number(out, "tidy_ok"), 1u) << out;
        EXPECT_EQ(number(out, "cut"), c.fInternalWait ? 0u : 1u) << out;
        // Under SA_RESTART the call goes on to what the release let through.
        out = run(std::string(c.pszCall) + " restart");
        EXPECT_EQ(number(out, "rounds_ok"), 1u) << out;
        EXPECT_EQ(number(out, "tidy_ok"), 1u) << out;
        EXPECT_EQ(number(out, "cut"), c.fRestartable ? 0u : 1u) << out;
        if (c.fRestartable)
            EXPECT_EQ(number(out, "completed"), 5u) << out;
    }
}
