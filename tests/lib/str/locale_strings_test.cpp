// The locale-aware string functions (stricmp, strnicmp, memicmp,
// strcasestr, strlwr, strupr, strcoll, strxfrm) in a program of the
// runtime: each group of its checks runs in a process of its own, over the
// C tables or over an IBM-943 table the program installs.
#include <gtest/gtest.h>
#include <os2.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../sys/run_program.h"

namespace {

// A failed check prints its line; the exit status counts them.
void expectGroup(const char *word)
{
    // The second run of these tests has the program use the string
    // instructions too.
    std::vector<std::string> env;
    if (std::getenv("LIBC_NO_SSE2"))
        env.push_back("LIBC_NO_SSE2=1");
    diag::ChildRun r = diag::run("locale_strings", word, env);
    EXPECT_EQ(r.result.codeTerminate, ULONG(TC_EXIT)) << r.err;
    EXPECT_EQ(r.result.codeResult, 0u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

}  // namespace

TEST(LocaleStrings, StricmpFoldsAsciiInTheCLocale) { expectGroup("stricmp"); }
TEST(LocaleStrings, StrnicmpStopsAfterNBytesOrATerminator) { expectGroup("strnicmp"); }
TEST(LocaleStrings, MemicmpComparesPastNul) { expectGroup("memicmp"); }
TEST(LocaleStrings, StrcasestrFindsTheFirstMatchIgnoringCase) { expectGroup("strcasestr"); }
TEST(LocaleStrings, StrlwrAndStruprMapEveryByteThroughTheTables) { expectGroup("case"); }
TEST(LocaleStrings, StrcollComparesByRank) { expectGroup("strcoll"); }
TEST(LocaleStrings, StrxfrmWritesRanksWithinN) { expectGroup("strxfrm"); }
TEST(LocaleStrings, DoubleByteComparisonNeverReadsPastATerminator) { expectGroup("dbcs-compare"); }
TEST(LocaleStrings, DoubleByteCaseGoesThroughUnicode) { expectGroup("dbcs-case"); }
TEST(LocaleStrings, DoubleByteSearchMovesOverWholeCharacters) { expectGroup("dbcs-search"); }
TEST(LocaleStrings, DoubleByteCollationOfLongStrings) { expectGroup("dbcs-collate"); }
TEST(LocaleStrings, DoubleByteTransformGivesThreeBytesPerKeyUnit) { expectGroup("dbcs-transform"); }
