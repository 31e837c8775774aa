// __libc_locale_charset under a Unix root of the test's own, with and
// without an alias file.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "../sys/run_program.h"

namespace {

// Writes usr/lib/charset.alias under a new Unix root (none when text is
// null) and runs the group there.
void expectGroup(const char *word, const char *text)
{
    char sz[PATH_MAX];
    ASSERT_NE(getcwd(sz, sizeof sz), nullptr);
    const std::string root = std::string(sz) + "/root-" + word;
    mkdir(root.c_str(), 0755);
    mkdir((root + "/usr").c_str(), 0755);
    mkdir((root + "/usr/lib").c_str(), 0755);
    if (text)
        std::ofstream(root + "/usr/lib/charset.alias") << text;
    diag::ChildRun r = diag::run("locale_charset", word, {"UNIXROOT=C:" + root});
    EXPECT_EQ(r.result.codeTerminate, ULONG(TC_EXIT)) << r.err;
    EXPECT_EQ(r.result.codeResult, 0u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

}  // namespace

TEST(LocaleCharset, WithoutAnAliasFileTheCodeSetItself) { expectGroup("none", nullptr); }
TEST(LocaleCharset, AliasListWithCommentsAndLongWords)
{
    expectGroup("list", "# aliases\n"
                        "\t US-ASCII   ANSI_X3.4-1968 # the C locale\n"
                        "IBM-850 CP850\n"
                        "# " "IBM-1208 wrong\n"
                        "IBM-1208 UTF-8\n"
                        "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxUS-ASCII wrong\n"
                        "lonely");
}
TEST(LocaleCharset, StarRowMatchesEveryOtherCodeSet)
{
    expectGroup("star", "US-ASCII ASCII\n* ISO-8859-1\nIBM-1208 UTF-8\n");
}
TEST(LocaleCharset, EmptyCodeSetIsAscii) { expectGroup("empty", "US-ASCII wrong\n"); }
