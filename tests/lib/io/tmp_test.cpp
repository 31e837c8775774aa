// Temporary names across real processes: each group of checks of the
// program runs in a child of its own, in the test's scratch folder.
#include <unistd.h>

#include "../sys/run_program.h"

namespace {

void expectGroup(const char *pszGroup, const std::vector<std::string> &env = {})
{
    os2test::ChildRun r = diag::runClean("tmp_calls", pszGroup, env);
    EXPECT_EQ(r.out, "") << pszGroup;
}

TEST(TempNames, NumberedNamesSkipFilesAndWrap) { expectGroup("numbered"); }
TEST(TempNames, TwoThreadsNeverGetOneName) { expectGroup("threads"); }
TEST(TempNames, TemplatesFillTheirXs) { expectGroup("templates"); }
TEST(TempNames, KeyStreamVaries) { expectGroup("random"); }
TEST(TempNames, TemporaryFilesGoWithTheirStreams) { expectGroup("tmpfile"); }

TEST(TempNames, ATemporaryFileOpenAtExitOrExecIsRemoved)
{
    expectGroup("tmpfile-exit");
    EXPECT_NE(access("10000001.tmp", F_OK), 0);
    expectGroup("tmpfile-exec");
    EXPECT_NE(access("10000001.tmp", F_OK), 0);
}

}  // namespace
