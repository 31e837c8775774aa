// Signal dispositions and what a spawned child inherits of them.
#include "run_program.h"

using diag::number;

TEST(Signals, DispositionsAreKeptAndTheIgnoredOnesPacked)
{
    diag::ChildRun r = diag::run("signal_calls", "", {});
    // A child that fails is reported here with its output, before its missing numbers could be
    // compared.
    ASSERT_EQ(r.result.codeResult, 0u) << r.out << r.err;
    EXPECT_EQ(number(r.out, "first"), 0u) << r.out;
    EXPECT_EQ(number(r.out, "ign"), 1u);
    EXPECT_EQ(number(r.out, "handler_kept"), 1u);
    EXPECT_EQ(number(r.out, "dfl"), 0u);
    EXPECT_EQ(number(r.out, "refused"), 0x3Fu);
    EXPECT_EQ(number(r.out, "kill_default"), 1u);
    EXPECT_EQ(number(r.out, "pack"), 0u);
    EXPECT_EQ(number(r.out, "cb"), 12u);
    EXPECT_EQ(number(r.out, "rec_cb"), 12u);
    // Signals 1 and 15, but not SIGCHLD (20) nor a caught signal; 33 and 63.
    EXPECT_EQ(number(r.out, "ign0"), (1u << 0) | (1u << 14));
    // The second word starts at signal 33, so signal n is bit n - 33: 33 gives bit 0 and 63 gives
    // bit 30.
    EXPECT_EQ(number(r.out, "ign1"), (1u << 0) | (1u << 30));
}

TEST(Signals, AChildKeepsIgnoringWhatItsParentIgnored)
{
    diag::ChildRun r = diag::run("signal_calls", "parent", {});
    ASSERT_EQ(r.result.codeResult, 0u) << r.out << r.err;
    EXPECT_EQ(number(r.out, "exec"), 0u) << r.out;
    EXPECT_EQ(number(r.out, "child_term"), 0u);
    // 0xB is binary 1011: bits 0, 1 and 3 must be set, and bit 2 and those above 3 clear.
    EXPECT_EQ(number(r.out, "child_result"), 0xBu) << "1, 15 and 63; never SIGCHLD, nor what was not listed";
}
