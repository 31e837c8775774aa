// The argument expansion calls in a program that os2run starts with real
// arguments, as a shell would.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "os2test.h"

namespace {

// The vector the program printed after the call: "flags text" lines,
// argv[0] left out.
std::string expand(const std::vector<std::string> &args, const std::vector<std::pair<std::string, std::string>> &env = {})
{
    os2test::Os2runResult r = os2test::runThroughOs2run("expand_args", args, env);
    EXPECT_EQ(r.status, 0);
    size_t eol = r.out.find('\n');
    return eol == std::string::npos ? r.out : r.out.substr(eol + 1);
}

}  // namespace

TEST(ExpandArgs, EnvironmentArgumentsFollowTheProgramName)
{
    EXPECT_EQ(expand({"envargs", "a"}, {{"EXPARGS", "-x \"y z\""}}), "88 -x\n88 y z\n80 envargs\n80 a\n");
    EXPECT_EQ(expand({"envargs", "a"}, {{"EXPARGS", ""}}), "80 envargs\n80 a\n");
    EXPECT_EQ(expand({"envargs", "a"}, {{"EXPARGS", "   "}}), "80 envargs\n80 a\n");
    EXPECT_EQ(expand({"envargs"}), "80 envargs\n");
}

TEST(ExpandArgs, SplitArgsTable)
{
    os2test::Os2runResult r = os2test::runThroughOs2run("expand_args", {"split"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
}
