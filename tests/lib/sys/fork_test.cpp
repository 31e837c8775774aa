// fork end to end between real processes.
#include "run_program.h"

using diag::number;

TEST(Fork, ReturnsTwiceWithTheParentsMemory)
{
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        diag::ChildRun r = diag::run("fork_e2e", "", {});
        EXPECT_EQ(r.result.codeResult, 0u) << r.out << r.err;
        EXPECT_NE(number(r.out, "pid"), 0u) << r.out;
        EXPECT_LT(number(r.out, "pid"), 0x10000u);
        EXPECT_EQ(number(r.out, "wait"), 0u);
        EXPECT_EQ(number(r.out, "child_term"), 0u);
        EXPECT_EQ(number(r.out, "child_result"), 0x1Fu) << "data, bss, heap, a local and a 64 KiB array";
        EXPECT_EQ(number(r.out, "data_kept"), 1u) << "the child's writes stay in the child";
        EXPECT_EQ(number(r.out, "check"), 0u);
        EXPECT_EQ(number(r.out, "embryos"), 0u);
    }
}

TEST(Fork, WithoutTheForkFlagItFailsWithENOSYS)
{
    diag::ChildRun r = diag::run("fork_e2e", "noflag", {});
    EXPECT_EQ(number(r.out, "pid"), 0xFFFFFFFFu) << r.out << r.err;
    EXPECT_EQ(number(r.out, "errno"), 78u);
    EXPECT_EQ(number(r.out, "check"), 0u);
    EXPECT_EQ(number(r.out, "embryos"), 0u);
}
