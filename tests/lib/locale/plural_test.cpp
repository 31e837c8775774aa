// Plural rules of message catalogs, in a program of the runtime.
#include <gtest/gtest.h>
#include <os2.h>

#include "../sys/run_program.h"

TEST(PluralRules, HeadersGiveRulesFormsAndTheDefault)
{
    diag::ChildRun r = diag::run("locale_plural", "rules", {});
    EXPECT_EQ(r.result.codeTerminate, ULONG(TC_EXIT)) << r.err;
    EXPECT_EQ(r.result.codeResult, 0u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}
