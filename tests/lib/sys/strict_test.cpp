// Failed assertions in strict and non-strict mode, with and without a log,
// and the memory probes, in real processes.
#include "run_program.h"

using namespace diag;

namespace {

// The six lines of the assertion in strict_checks.exe, after the prefix.
const char *const kAssertTexts[] = {
    "Asrt: Assertion Failed!!!", "Asrt: Function: checker", "Asrt: File:     check.c",
    "Asrt: Line:     77",        "Asrt: Expr:     a == b",  "Asrt: a=1 b=2",
};

// Checks the six lines in order, with the depth of the enclosing entry.
void expectAssertLines(const std::string &text, const std::string &lineEnd)
{
    // The pattern is exactly 20 characters long (8 + 1 + 2 + 1 + 2 + 1 + 4 + 1), which is the 20
    // used below to step back from a text to its prefix.
    std::regex prefix("[0-9a-f]{8} 01 01 0017 ");
    size_t at = 0;
    for (const char *t : kAssertTexts) {
        // The line end is part of the search, so a text followed by "\r\n" is not found when "\n"
        // is asked for.
        size_t found = text.find(std::string(t) + lineEnd, at);
        ASSERT_NE(found, std::string::npos) << t << " in:\n" << text;
        // Without this check, found - 20 could wrap around, as size_t is unsigned. A failed ASSERT
        // leaves only this helper; the calling test goes on.
        ASSERT_GE(found, 20u);
        EXPECT_TRUE(std::regex_match(text.substr(found - 20, 20), prefix)) << text.substr(found - 20, 40);
        // Searching on from past this match enforces the order of the texts, though other lines
        // may stand between them.
        at = found + 1;
    }
}

std::string logOf(const ChildRun &r)
{
    return readFile(logName(r.pid));
}

TEST(Strict, AssertionLogsEchoesCrLfAndRaisesABreakpoint)
{
    ChildRun r = run("strict_checks", "assert", {"LIBC_LOGGING=ALL"});
    // The word "returned" shows that the program went on after the assertion, so the numbers that
    // follow are worth comparing.
    ASSERT_NE(r.out.find("returned"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(number(r.out, "breakpoints"), 1u);
    EXPECT_EQ(number(r.out, "address"), number(r.out, "expected"));
    expectAssertLines(logOf(r), "\n");
    expectAssertLines(r.err, "\r\n");
    EXPECT_EQ(std::regex_search(r.err, std::regex("[^\r]\n")), false) << "a bare line feed on standard error";
}

TEST(Strict, DisabledStrictModeOnlyLogs)
{
    ChildRun r = run("strict_checks", "assert", {"LIBC_LOGGING=ALL", "LIBC_STRICT_DISABLED="});
    ASSERT_NE(r.out.find("returned"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(number(r.out, "breakpoints"), 0u);
    expectAssertLines(logOf(r), "\n");
    EXPECT_EQ(r.err, "");
}

TEST(Strict, AssertionIgnoresTheGroupSwitches)
{
    ChildRun r = run("strict_checks", "assert", {"LIBC_LOGGING=-ALL", "LIBC_STRICT_DISABLED=no"});
    ASSERT_NE(r.out.find("returned"), std::string::npos) << r.out << r.err;
    std::string log = logOf(r);
    // The assertion's own "Function: checker" does not match, because no colon follows the name
    // there.
    EXPECT_EQ(log.find(" checker: "), std::string::npos) << "the entry line's group is off";
    size_t asserts = 0;
    // Counts by parsed line type, adding 1 for each match, so a seventh assertion line would fail
    // as well as a missing one.
    for (const LogLine &l : reportLines(log))
        asserts += l.type == "Asrt";
    EXPECT_EQ(asserts, 6u) << log;
}

TEST(Strict, WithoutALogAnAssertionDoesNothing)
{
    ChildRun r = run("strict_checks", "assert", {"OTHER=1"});
    ASSERT_NE(r.out.find("returned"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(number(r.out, "breakpoints"), 0u);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(filesMatching(std::regex(R"(libc_[0-9a-f]{4,}\.log)")).empty());
}

TEST(Strict, MemoryProbes)
{
    ChildRun r = run("strict_checks", "probes", {"OTHER=1"});
    ASSERT_NE(r.out.find("done"), std::string::npos) << r.out << r.err;
    // A want of 1 or 0 is the probe's verdict, but rw_kept expects the character 'y' itself. The
    // pair r_readonly and rw_readonly differs on purpose: reading passes where writing must be
    // refused.
    struct {
        const char *key;
        unsigned long want;
    } cases[] = {
        {"r_null_0", 1},    {"r_null_1", 0},      {"r_page", 1},        {"r_into_hole", 0},
        {"r_hole", 0},      {"rw_page", 1},       {"rw_kept", 'y'},     {"rw_readonly", 0},
        {"r_readonly", 1},  {"rw_hole", 1},       {"s_before_hole", 1}, {"s_null_0", 1},
        {"s_into_hole", 0}, {"s_bounded", 1},     {"s_hole", 0},
        // A short range whose tail lies on the next page probes that page.
        {"r_tail_in_hole", 0}, {"r_up_to_hole", 1}, {"rw_tail_in_hole", 0},
    };
    // EXPECT lets the loop continue after a mismatch, so one run names every probe that differs.
    for (auto &c : cases)
        EXPECT_EQ(number(r.out, c.key), c.want) << c.key;
}

}  // namespace
