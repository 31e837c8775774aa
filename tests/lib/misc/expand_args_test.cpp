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

void writeFile(const char *name, const std::string &text)
{
    std::ofstream(name, std::ios::binary) << text;
}

}  // namespace

TEST(ExpandArgs, ResponseFilesGiveALineEach)
{
    writeFile("resp", "a b\n\n@resp\nlast");
    EXPECT_EQ(expand({"response", "@missing", "@resp", "x"}),
              "80 response\n80 @missing\n82 a b\n82 \n82 @resp\n82 last\n80 x\n");
    writeFile("re sp", "quoted");
    EXPECT_EQ(expand({"response", "@re sp"}), "80 response\n81 @re sp\n");
    writeFile("empty", "");
    EXPECT_EQ(expand({"response", "@empty", "y"}), "80 response\n80 y\n");
}

TEST(ExpandArgs, LongResponseLinesArePiecesOfTheBuffer)
{
    std::string exact(8191, 'e'), longer(9000, 'l');
    writeFile("resp", exact + "\n" + longer + "\nz\n");
    EXPECT_EQ(expand({"response", "@resp"}),
              "80 response\n82 " + exact + "\n82 " + std::string(8191, 'l') + "\n82 " + std::string(809, 'l') +
                  "\n82 z\n");
}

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
