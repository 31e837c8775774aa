// The formatted engines on real streams and in other locales: each group
// of checks in a program of the runtime of its own.
#include <map>
#include <sstream>

#include "../locale/expect_group.h"

TEST(FormatStreams, LocalesAndLeadBytes) { expectGroup("format_streams", "locale"); }
TEST(FormatStreams, MemoryStreams) { expectGroup("format_streams", "memory"); }
TEST(FormatStreams, ScanAfterPushback) { expectGroup("format_streams", "pushback"); }

TEST(FormatStreams, UnbufferedStandardErrorGetsTheWholeText)
{
    diag::ChildRun r = diag::run("format_streams", "stderr", {});
    EXPECT_EQ(r.result.codeTerminate, ULONG(TC_EXIT));
    EXPECT_EQ(r.result.codeResult, 0u);
    EXPECT_EQ(r.out, "");
    std::string want;
    for (int i = 0; i < 20000; ++i)
        want += char('a' + i % 26);
    EXPECT_EQ(r.err, want);
}

TEST(FormatStreams, LinesOfTwoThreadsNeverSplit)
{
    diag::ChildRun r = diag::run("format_streams", "threads", {});
    EXPECT_EQ(r.result.codeTerminate, ULONG(TC_EXIT));
    EXPECT_EQ(r.result.codeResult, 0u);
    EXPECT_EQ(r.out, "");
    std::map<std::string, int> lines;
    std::istringstream in(r.err);
    for (std::string line; std::getline(in, line);) {
        // Standard error is in text mode: CR-LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ++lines[line];
    }
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[std::string(119, 'A')], 1000);
    EXPECT_EQ(lines[std::string(119, 'B')], 1000);
}

TEST(FormatStreams, AHandlerPrintingIntoAnInterruptedCallLosesAndDoublesNothing)
{
    expectGroup("format_streams", "alarm");
}
