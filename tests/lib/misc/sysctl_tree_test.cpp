// sysctl in programs of the runtime.
#include "misc_program.h"

TEST(Sysctl, UserConstants) { misc::expectChecksPass("sysctl_tree", "user"); }

TEST(Sysctl, TheTreeTable) { misc::expectChecksPass("sysctl_tree", "tree"); }

TEST(Sysctl, NamesAndNumbers) { misc::expectChecksPass("sysctl_tree", "names"); }

TEST(Sysctl, TheNextWalkMeetsEachLeafOnce) { misc::expectChecksPass("sysctl_tree", "next"); }

// Two processes compute the boot time on their own and agree.
TEST(Sysctl, SystemLeaves)
{
    diag::ChildRun first = diag::runClean("sysctl_tree", "os2");
    diag::ChildRun second = diag::runClean("sysctl_tree", "os2");
    EXPECT_EQ(first.out.rfind("boottime=", 0), 0u) << first.out;
    EXPECT_EQ(first.out, second.out);
}
