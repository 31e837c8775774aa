// The wait family and process exit between real processes: how children
// end, which statuses a wait selects, concurrent waiters, interrupted
// waits, fork children, the native waits and the exit status.

#include "../sys/run_program.h"

using diag::number;

namespace {

// The child program prints each result as a number, and the checks compare in unsigned long. A
// return of -1 therefore shows up as the 32-bit pattern 0xFFFFFFFF, never as a negative value.
constexpr unsigned long kECHILD = 10, kEINVAL = 22, kEINTR = 4;
constexpr unsigned long kMinus1 = 0xFFFFFFFF;
constexpr unsigned long kExited = 0x80006001, kKilled = 0x80006002, kDumped = 0x80006003, kStopped = 0x80006005;

// Hands back the output alone. Tests that look at the process's result codes or its error output
// call diag::run themselves.
std::string run(const std::string &command)
{
    return diag::runClean("wait_calls", command).out;
}

}  // namespace

TEST(Wait, HowAChildEndedBecomesItsStatus)
{
    struct Case {
        const char *key;
        // code and status are what waitid reports, word is the packed wait status. An exit keeps
        // its value in the second byte, so 5 gives 0x500, while a killing signal sits in the low
        // bits, so 15 stays 15.
        unsigned long code, status, word;
    };
    std::string out = run("map");
    for (const Case &c : {Case{"exit5", kExited, 5, 0x500}, Case{"kill", kKilled, 15, 15},
                          Case{"fault", kKilled, 11, 11}, Case{"signal15", kKilled, 15, 15},
                          Case{"panic", kKilled, 9, 9}}) {
        SCOPED_TRACE(c.key);
        std::string k = c.key;
        EXPECT_EQ(number(out, k + "_waitid"), 0u) << out;
        EXPECT_EQ(number(out, k + "_code"), c.code);
        EXPECT_EQ(number(out, k + "_status"), c.status);
        // This is SIGCHLD, the same for every ending; the signal that killed the child is in the
        // status instead.
        EXPECT_EQ(number(out, k + "_signo"), 20u);
        EXPECT_EQ(number(out, k + "_pid_ok"), 1u);
        EXPECT_EQ(number(out, k + "_word"), c.word);
    }
}

TEST(Wait, AStoppedStatusComesOnlyWithWSTOPPED)
{
    std::string out = run("stopped");
    EXPECT_EQ(number(out, "exited_rc"), kMinus1) << out;
    EXPECT_EQ(number(out, "exited_errno"), kECHILD);
    EXPECT_EQ(number(out, "untraced_pid"), 0x4321u);
    // The low byte 0x7F marks a stop and the byte above it holds the signal: 0x13, which is 19.
    EXPECT_EQ(number(out, "untraced_word"), 0x137Fu);
    EXPECT_EQ(number(out, "stopped"), 1u);
    // The stop is handed out once, so asking again finds nothing to wait for.
    EXPECT_EQ(number(out, "again"), kMinus1);
    EXPECT_EQ(number(out, "again_errno"), kECHILD);
    (void)kStopped;
}

TEST(Wait, WhatAWaitSelects)
{
    std::string out = run("select");
    EXPECT_EQ(number(out, "none"), kMinus1) << out;
    EXPECT_EQ(number(out, "none_errno"), kECHILD);
    EXPECT_EQ(number(out, "stranger"), kMinus1);
    EXPECT_EQ(number(out, "stranger_errno"), kECHILD);
    // Zero means that children exist but none has ended, unlike the -1 with ECHILD for no matching
    // child.
    EXPECT_EQ(number(out, "nohang"), 0u);
    EXPECT_EQ(number(out, "nohang_word"), 0u);
    // waitid returns 0 whether or not it found a child, so only the zero si_pid tells that nothing
    // was collected.
    EXPECT_EQ(number(out, "nohang_waitid"), 0u);
    EXPECT_EQ(number(out, "nohang_si_pid"), 0u);
    EXPECT_EQ(number(out, "killed_ok"), 1u);
    // A look that leaves the status queued must match the wait that then takes it; after that the
    // child is gone.
    EXPECT_EQ(number(out, "nowait_same"), 1u);
    EXPECT_EQ(number(out, "nowait_then"), 1u);
    EXPECT_EQ(number(out, "nowait_gone"), kMinus1);
    EXPECT_EQ(number(out, "nowait_gone_errno"), kECHILD);
    EXPECT_EQ(number(out, "order_ok"), 1u);
    EXPECT_EQ(number(out, "group0_ok"), 1u);
    EXPECT_EQ(number(out, "group_neg_ok"), 1u);
    EXPECT_EQ(number(out, "pgid_ok"), 1u);
    EXPECT_EQ(number(out, "other_group"), kMinus1);
    EXPECT_EQ(number(out, "other_group_errno"), kECHILD);
}

TEST(Wait, BadOptionsAndIdsAreRefused)
{
    std::string out = run("invalid");
    EXPECT_EQ(number(out, "waitid_refused"), 0xFu) << out;
    EXPECT_EQ(number(out, "waitpid_options"), kMinus1);
    EXPECT_EQ(number(out, "waitpid_options_errno"), kEINVAL);
    // These results carry the negative error number itself instead of -1 and errno. The mask cuts
    // the negated value to 32 bits, 0xFFFFFFEA, also where unsigned long is wider.
    EXPECT_EQ(number(out, "back_pid0"), -kEINVAL & kMinus1);
    EXPECT_EQ(number(out, "back_nosi"), -kEINVAL & kMinus1);
    EXPECT_EQ(number(out, "back_pgid"), -kEINVAL & kMinus1);
}

// With one event for every waiter, the waiter that woke last must not
// sleep over a status that is already queued for it.
TEST(Wait, TwoWaitersOfChildrenThatEndAtOnceBothReturn)
{
    std::string out = run("two-waiters");
    EXPECT_EQ(number(out, "statuses"), 1u) << out;
    EXPECT_LT(number(out, "worst_ms"), 1000u);
}

TEST(Wait, AnInterruptedWaitFailsWithEINTR)
{
    std::string out = run("interrupted");
    EXPECT_EQ(number(out, "interrupted"), kMinus1) << out;
    EXPECT_EQ(number(out, "interrupted_errno"), kEINTR);
    EXPECT_EQ(number(out, "handler_ran"), 1u);
    EXPECT_EQ(number(out, "then_ok"), 1u) << out;
}

TEST(Wait, AForkChildHasNoChildrenWhileTheParentKeepsItsOwn)
{
    std::string out = run("fork-child");
    EXPECT_EQ(number(out, "a_ok"), 1u) << out;
    EXPECT_EQ(number(out, "b_word"), 21u << 8);
}

TEST(Wait, TheProcessEndsCleanlyWhileTheWaitThreadWaits)
{
    // The end of the process races with the waiting thread, so one good round proves little. The
    // ASSERTs stop at the first bad round, and the trace names it.
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        diag::ChildRun r = diag::run("wait_calls", "idle-exit", {});
        ASSERT_EQ(r.result.codeTerminate, 0u) << r.out << r.err;
        ASSERT_EQ(r.result.codeResult, 0u) << r.out << r.err;
        ASSERT_EQ(number(r.out, "collected"), 1u) << r.out;
        ASSERT_EQ(r.err, "");
    }
}

TEST(Wait, TheNativeWaitsGiveTheirOwnStatuses)
{
    std::string out = run("native");
    // A result code is multiplied by 256: 3 gives 0x300 and 127 gives 0x7F00. A plain 15 has
    // nothing in the second byte and so means death by a signal.
    EXPECT_EQ(number(out, "wait_exit"), 0x300u) << out;
    EXPECT_EQ(number(out, "wait_kill"), 0x7F00u) << "SIGTERM's default ends by DosExit(127)";
    EXPECT_EQ(number(out, "wait_trap"), 15u) << "a library program ends a fault as its SIGSEGV: by the panic's kill";
    EXPECT_EQ(number(out, "waitpid_nohang"), 0u);
    EXPECT_EQ(number(out, "waitpid_kill"), 0x7F00u) << "SIGTERM's default ends by DosExit(127): the result code times 256";
    EXPECT_EQ(number(out, "waitpid_exit"), 0x400u);
    EXPECT_EQ(number(out, "waitpid_none"), kMinus1);
}

TEST(Exit, AStatusOutside0To255EndsWith255)
{
    // Cut to its low byte, 256 would become 0 and look like success. The 7 shows that a value in
    // range passes unchanged.
    for (const char *command : {"exit 256", "exit-minus", "exit 7"}) {
        SCOPED_TRACE(command);
        diag::ChildRun r = diag::run("wait_calls", command, {});
        EXPECT_EQ(r.result.codeTerminate, 0u);
        // The std::string makes this compare the text, not two pointers.
        EXPECT_EQ(r.result.codeResult, std::string(command) == "exit 7" ? 7u : 255u);
    }
}
