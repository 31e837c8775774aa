// Lazy imports and file times in programs of the runtime.
#include "run_program.h"

namespace {

TEST(LazyImports, BindOnceThenCallStraightThrough)
{
    diag::ChildRun r = diag::run("lazy_imports", "bind", {});
    EXPECT_EQ(r.result.codeResult, 0u) << r.err;
    EXPECT_EQ(diag::number(r.out, "firstRc"), 0u);
    EXPECT_EQ(diag::number(r.out, "cellBound"), 1u);
    EXPECT_EQ(diag::number(r.out, "moduleCell"), 1u);
    EXPECT_EQ(diag::number(r.out, "secondRc"), 0u);
    EXPECT_EQ(diag::number(r.out, "cellKept"), 1u);
    EXPECT_EQ(diag::number(r.out, "values"), 1u);
}

// The register arguments of the import survive its resolution: the first
// call, which runs the resolver, and the second, which does not, enter
// the function with the same EAX, ECX and EDX.
TEST(LazyImports, RegistersSurviveTheResolution)
{
    diag::ChildRun r = diag::run("lazy_imports", "registers", {});
    EXPECT_EQ(r.result.codeResult, 0u) << r.err;
    for (const char *call : {"1", "2"}) {
        SCOPED_TRACE(call);
        std::string n(call);
        EXPECT_EQ(diag::number(r.out, "result" + n), 0x600Du) << r.out;
        EXPECT_EQ(diag::number(r.out, "eax" + n), 0x11111111u);
        EXPECT_EQ(diag::number(r.out, "ecx" + n), 0x22222222u);
        EXPECT_EQ(diag::number(r.out, "edx" + n), 0x33333333u);
    }
}

// What cannot be bound ends the process with the message and abort's code.
TEST(LazyImports, FailureWritesItsMessageAndAborts)
{
    struct Case {
        const char *word;
        const char *reason;
    } cases[] = {
        {"noentry", "dlsym rc=127 extra=<ordinal>\r\n"},
        {"nomodule", "dlopen rc=2 extra=NOSUCHMOD\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        diag::ChildRun r = diag::run("lazy_imports", c.word, {});
        EXPECT_EQ(r.out, "calling\n");
        os2test::expectAborted(r, "lazy import failure!\n\r");
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

TEST(FileTimes, DateAndTimeWordsAreLocalTime)
{
    struct Case {
        const char *tz;
        unsigned long zero, newyear;
    } cases[] = {
        {nullptr, 0x12A47600, 0x495D58FE},       // 1979-11-30 00:00:00, 2009-01-01 23:59:58 UTC
        {"TZ=CET-1", 0x12A467F0, 0x495D4AEE},    // an hour earlier
        {"TZ=EST5", 0x12A4BC50, 0x495D9F4E},     // five hours later
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tz ? c.tz : "no TZ");
        std::vector<std::string> env;
        if (c.tz)
            env.push_back(c.tz);
        diag::ChildRun r = diag::run("file_times", "", env);
        EXPECT_EQ(diag::number(r.out, "zero"), c.zero) << r.out << r.err;
        EXPECT_EQ(diag::number(r.out, "newyear2009"), c.newyear);
        EXPECT_EQ(diag::number(r.out, "feb31"), diag::number(r.out, "mar2"));
    }
}

// The fields as the program prints them: eight hex digits and a blank each.
std::string fields(std::initializer_list<unsigned> values)
{
    std::string s;
    char buf[16];
    for (unsigned v : values) {
        snprintf(buf, sizeof(buf), "%08x ", v);
        s += buf;
    }
    return s;
}

TEST(FileTimes, BrokenDownUtc)
{
    diag::ChildRun r = diag::run("file_times", "", {});
    // years since 1900, month, day, hour, minute, second, weekday, day of the year
    EXPECT_EQ(os2test::field(r.out, "epoch"), fields({70, 0, 1, 0, 0, 0, 4, 0}));
    EXPECT_EQ(os2test::field(r.out, "beforeEpoch"), fields({69, 11, 31, 23, 59, 59, 3, 364}));
    EXPECT_EQ(os2test::field(r.out, "last32"), fields({138, 0, 19, 3, 14, 7, 2, 18}));
}

}  // namespace
