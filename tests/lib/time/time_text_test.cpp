// The date and time texts, each group of checks in a process of its own.
#include <gtest/gtest.h>
#include <os2.h>

#include "../sys/run_program.h"

namespace {

void expectGroup(const char *word)
{
    diag::ChildRun r = diag::run("time_text", word, {});
    EXPECT_EQ(r.result.codeTerminate, ULONG(TC_EXIT)) << r.err;
    EXPECT_EQ(r.result.codeResult, 0u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

}  // namespace

TEST(TimeText, StrftimeConversionsModifiersAndSizes) { expectGroup("strftime"); }
TEST(TimeText, StrptimeConversionsAndCompletions) { expectGroup("strptime"); }
TEST(TimeText, StrptimeReadsBackWhatStrftimeWrote) { expectGroup("roundtrip"); }
TEST(TimeText, AsctimeAndCtimeKeepTheirFixedForm) { expectGroup("asctime"); }
TEST(TimeText, LocaleFormatsNamingThemselvesEnd) { expectGroup("nesting"); }
TEST(TimeText, ClocksAgreeAndNeverGoBack) { expectGroup("clocks"); }
