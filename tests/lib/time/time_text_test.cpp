// The date and time texts, each group of checks in a process of its own.
#include <gtest/gtest.h>
#include <os2.h>

#include <time.h>

#include <regex>
#include <string>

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

// The system's zone is UTC here (the test's OS2_TZ), as is the program's TZ:
// its three clocks read what the host's clock reads, within a second.
TEST(TimeText, ClocksReadTheHostsTime)
{
    const time_t tBefore = time(nullptr);
    diag::ChildRun r = diag::runClean("time_text", "now", {});
    const time_t tAfter = time(nullptr);
    for (const char *key : {"time", "gettimeofday", "ftime"}) {
        std::smatch m;
        const std::regex line(std::string("(^|\n)") + key + "=([0-9a-f]{8})\n");
        ASSERT_TRUE(std::regex_search(r.out, m, line)) << key << " in " << r.out;
        const time_t t = time_t(std::stoul(m[2].str(), nullptr, 16));
        EXPECT_GE(t, tBefore - 1) << key;
        EXPECT_LE(t, tAfter + 1) << key;
    }
}

TEST(TimeText, EasternTimeIsAheadOfTheLocalClock) { expectGroup("eastern"); }
TEST(TimeText, SettingTheClockNeedsTheSuperuser) { expectGroup("settime"); }
