// The time zone, the switch table and the calendar conversions, each group
// of checks in a process of its own.
#include <gtest/gtest.h>
#include <os2.h>

#include "../sys/run_program.h"

namespace {

void expectGroup(const char *word)
{
    diag::ChildRun r = diag::run("time_zone", word, {});
    EXPECT_EQ(r.result.codeTerminate, ULONG(TC_EXIT)) << r.err;
    EXPECT_EQ(r.result.codeResult, 0u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

}  // namespace

TEST(TimeZone, TzRulesAreReadAndABadTzChangesNothing) { expectGroup("tz"); }
TEST(TimeZone, EverySwitchOf1902To2059AndTheConversionsAroundIt) { expectGroup("switches"); }
TEST(TimeZone, GmtimeOfEveryDayOfItsRange) { expectGroup("days"); }
TEST(TimeZone, GmtimeAndMktimeAtTheEndsOfTheirRanges) { expectGroup("edges"); }
TEST(TimeZone, ConversionsInThreadsSeeOneRuleWhileTzIsRewritten) { expectGroup("threads"); }
