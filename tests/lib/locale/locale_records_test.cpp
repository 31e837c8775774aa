// The C-locale records, the none codec, the UCS-2 conversions and
// libuni_errno, each group of checks in a process of its own.
#include <gtest/gtest.h>
#include <os2.h>

#include "../sys/run_program.h"

namespace {

// A failed check prints its line; the exit status counts them.
void expectGroup(const char *word)
{
    diag::ChildRun r = diag::run("locale_records", word, {});
    EXPECT_EQ(r.result.codeTerminate, ULONG(TC_EXIT)) << r.err;
    EXPECT_EQ(r.result.codeResult, 0u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

}  // namespace

TEST(LocaleRecords, TheCRecordsHoldUsAsciiAndIdentityRanks) { expectGroup("records"); }
TEST(LocaleRecords, TheNoneCodecMapsBytesToUnitsBelow256) { expectGroup("codec"); }
TEST(LocaleRecords, Ucs2ToTakesExactlyOneCharacterWithoutSubstitution) { expectGroup("to"); }
TEST(LocaleRecords, Ucs2FromWritesOneCharacterThatFits) { expectGroup("from"); }
TEST(LocaleRecords, Ucs2DoWritesBackOnlyWhatFitsTheString) { expectGroup("do"); }
TEST(LocaleRecords, LibuniErrnoMapsTheCodecResults) { expectGroup("errno"); }
