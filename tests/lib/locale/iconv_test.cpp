// iconv: each group of checks in a process of its own.
#include <gtest/gtest.h>
#include <os2.h>

#include "../sys/run_program.h"

namespace {

void expectGroup(const char *word)
{
    diag::ChildRun r = diag::run("locale_iconv", word, {});
    EXPECT_EQ(r.result.codeTerminate, ULONG(TC_EXIT)) << r.err;
    EXPECT_EQ(r.result.codeResult, 0u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

}  // namespace

TEST(Iconv, PiecesJoinToTheOneCallTextAndErrorsStopAtTheCharacter) { expectGroup("convert"); }
TEST(Iconv, ForkedChildConvertsWithItsParentsDescriptor) { expectGroup("fork"); }
