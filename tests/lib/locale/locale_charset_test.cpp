// __libc_locale_charset under a Unix root of the test's own, with and
// without an alias file.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "expect_group.h"

namespace {

// Writes usr/lib/charset.alias under a new Unix root (none when text is
// null) and runs the group there.
void expectCharsetGroup(const char *word, const char *text)
{
    char sz[PATH_MAX];
    ASSERT_NE(getcwd(sz, sizeof sz), nullptr);
    const std::string root = std::string(sz) + "/root-" + word;
    mkdir(root.c_str(), 0755);
    mkdir((root + "/usr").c_str(), 0755);
    mkdir((root + "/usr/lib").c_str(), 0755);
    if (text)
        std::ofstream(root + "/usr/lib/charset.alias") << text;
    expectGroup("locale_charset", word, {"UNIXROOT=C:" + root});
}

}  // namespace

TEST(LocaleCharset, WithoutAnAliasFileTheCodeSetItself) { expectCharsetGroup("none", nullptr); }
TEST(LocaleCharset, AliasListWithCommentsAndLongWords)
{
    expectCharsetGroup("list", "# aliases\n"
                        "\t US-ASCII   ANSI_X3.4-1968 # the C locale\n"
                        "IBM-850 CP850\n"
                        "# " "IBM-1208 wrong\n"
                        "IBM-1208 UTF-8\n"
                        "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxUS-ASCII wrong\n"
                        "lonely");
}
TEST(LocaleCharset, StarRowMatchesEveryOtherCodeSet)
{
    expectCharsetGroup("star", "US-ASCII ASCII\n* ISO-8859-1\nIBM-1208 UTF-8\n");
}
TEST(LocaleCharset, EmptyCodeSetIsAscii) { expectCharsetGroup("empty", "US-ASCII wrong\n"); }
