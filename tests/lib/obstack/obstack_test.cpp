// Obstacks in a program of the runtime: each group of its checks runs in a
// process of its own; the exhausted heap and the free to a foreign address
// end that process.
#include <gtest/gtest.h>
#include <os2.h>

#include "../sys/run_program.h"

namespace {

constexpr ULONG kAborted = 127;

// Runs one group and expects how the program ends and what it wrote to
// standard error; a failed check prints its line on standard output.
void expectGroup(const char *word, ULONG status, const std::string &err)
{
    diag::ChildRun r = diag::run("obstack_checks", word, {});
    if (status == kAborted) {
        EXPECT_EQ(r.out, "");
        os2test::expectAborted(r, err);
        return;
    }
    EXPECT_EQ(r.result.codeTerminate, ULONG(TC_EXIT));
    EXPECT_EQ(r.result.codeResult, status) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, err);
}

}  // namespace

TEST(Obstack, ObjectsGrowAcrossChunks)
{
    expectGroup("chunks", 0, "");
}

TEST(Obstack, FreeingBackToAnObjectReleasesTheNewerChunks)
{
    expectGroup("free", 0, "");
}

TEST(Obstack, SizesThatWouldOverflowAreRefusedThroughTheHandler)
{
    expectGroup("overflow", 0, "");
}

TEST(Obstack, TheDefaultHandlerEndsTheProgramWithObstackExitFailure)
{
    expectGroup("exhausted", 9, "memory exhausted\n");
}

TEST(Obstack, FreeingToAnAddressOutsideTheObstackAborts)
{
    // abort ends the program with 3.
    expectGroup("outside", kAborted, "");
}
