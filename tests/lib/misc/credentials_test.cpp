// The credential and process-group front ends in programs of the runtime.
#include <gtest/gtest.h>

#include "../sys/run_program.h"

TEST(Credentials, RootAndAChildThatGaveItUp)
{
    diag::ChildRun r = diag::run("credentials", "root", {});
    EXPECT_EQ(r.result.codeTerminate, 0u) << r.err;
    EXPECT_EQ(r.result.codeResult, 0u);
    EXPECT_EQ(r.out, "");
}
