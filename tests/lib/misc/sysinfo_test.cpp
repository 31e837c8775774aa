// The system-information calls in programs of the runtime.
#include <gtest/gtest.h>

#include "../sys/run_program.h"

namespace {

void expectClean(const char *words, const std::vector<std::string> &env = {})
{
    diag::ChildRun r = diag::run("sysinfo", words, env);
    EXPECT_EQ(r.result.codeTerminate, 0u) << r.err;
    EXPECT_EQ(r.result.codeResult, 0u);
    EXPECT_EQ(r.out, "");
}

}  // namespace

TEST(SysInfo, UnameNamesTheSystemAndTheHost)
{
    expectClean("uname 2.45");
    expectClean("uname 2.45", {"HOSTNAME=abcdefghijklmnopqrst"});
}

// The instance of this case is made with OS2_VERSION=20.40 (CMakeLists.txt).
TEST(SysInfo, UnameOfAnInstanceOfVersion2040) { expectClean("uname 2.40"); }

TEST(SysInfo, LimitsAndFileSystems) { expectClean("limits"); }
