// setlocale and the locale records, the character classes, the codecs,
// localeconv and nl_langinfo: each group of checks in a process of its
// own, some under an environment of their own.
#include <gtest/gtest.h>
#include <os2.h>

#include "../sys/run_program.h"

namespace {

// A failed check prints its line; the exit status counts them.
void expectGroup(const char *word, const std::vector<std::string> &env = {})
{
    diag::ChildRun r = diag::run("locale_setlocale", word, env);
    EXPECT_EQ(r.result.codeTerminate, ULONG(TC_EXIT)) << r.err;
    EXPECT_EQ(r.result.codeResult, 0u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

}  // namespace

TEST(Setlocale, NamesCompositesAndStableStrings) { expectGroup("names"); }
TEST(Setlocale, CodeSetNamesTranslate) { expectGroup("translate"); }
TEST(Setlocale, EmptyNameTakesTheCategorysVariableBeforeLang)
{
    expectGroup("env-numeric", {"LANG=de_DE", "LC_NUMERIC=fr_FR"});
}
TEST(Setlocale, EmptyLcAllIsTheNameOfCategoriesWithoutAVariable)
{
    expectGroup("env-all-empty", {"LC_ALL=", "LC_TIME=fr_FR", "LANG=de_DE"});
}
// The instance runs with OS2_COUNTRY=49 (CMakeLists.txt).
TEST(Setlocale, OldStyleDefaultIsTheCountrysLocale) { expectGroup("oldstyle", {"LIBC_SETLOCALE_OLDSTYLE=1"}); }
TEST(Setlocale, ValuesOfSixLocales) { expectGroup("values"); }
TEST(CharacterClasses, BytesAndWideCharactersPerLocale) { expectGroup("classes"); }
TEST(Codecs, Utf8SplitAnywhereDecodesAsAWhole) { expectGroup("utf8"); }
TEST(Codecs, UnicodeApiCodecConvertsWithoutSubstitution) { expectGroup("codecs"); }
TEST(Codecs, TwoThreadsShareTheConversionObject) { expectGroup("threads"); }
TEST(Setlocale, ForkChildConvertsAndCollatesAsItsParent) { expectGroup("fork"); }
