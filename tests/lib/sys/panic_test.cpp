// The panic, in a child: its report on standard error, the LIBC_PANIC
// options, its message formatter, the register dump, its log lines, and
// the end of the process.
#include "run_program.h"

using namespace diag;

namespace {

constexpr char kDumpDisabled[] = "Process dumping was disabled, use DUMPPROC / PROCDUMP to enable it.\r\n";

// The panic kills its own process, which ends with 127; nothing after the
// panic runs.
void expectEnded(const ChildRun &r)
{
    EXPECT_EQ(r.result.codeTerminate, ULONG(TC_KILLPROCESS)) << "result " << r.result.codeResult;
    EXPECT_EQ(r.result.codeResult, 127u);
    EXPECT_EQ(r.out, "before\n") << "the panic returned";
}

TEST(Panic, ReportsToStandardErrorAndEndsTheProcess)
{
    ChildRun r = run("panic_calls", "message", {"OTHER=1"});
    expectEnded(r);
    char ids[64];
    snprintf(ids, sizeof(ids), "pid=0x%04lx ppid=0x", (unsigned long)r.pid);
    std::string head = std::string("\r\nLIBC PANIC!!\r\nx=0xa\r\n") + ids;
    EXPECT_EQ(r.err.substr(0, head.size()), head) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(" tid=0x0001 slot=0x[0-9a-f]{4,} pri=0x[0-9a-f]{4,} "
                                                    "mc=0x[0-9a-f]{4,} ps=0x[0-9a-f]{4,}\r\n"
                                                    ".*panic_calls\\.exe\r\n")))
        << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - strlen(kDumpDisabled)), kDumpDisabled);
}

// A failure found by the heap ends in the panic: the parent reads 127, and
// so does the host from os2run, never a success.
TEST(Panic, TheResultIs127ForTheParentAndTheHost)
{
    ChildRun r = run("panic_calls", "doublefree", {"OTHER=1"});
    expectEnded(r);
    EXPECT_NE(r.err.find("LIBC PANIC!!"), std::string::npos) << r.err;
    EXPECT_EQ(os2test::runThroughOs2run("panic_calls", {"doublefree"}).status, 127);
}

TEST(Panic, HonoursLibcPanic)
{
    struct {
        const char *value;
        const char *err;  // NULL: the full report
    } cases[] = {
        {"quiet", ""},
        {"xxQuIeTyy", ""},
        {"TERSE", "\r\nx=0xa\r\nProcess dumping was disabled, use DUMPPROC / PROCDUMP to enable it.\r\n"},
        {"terse,NODUMP", "\r\nx=0xa\r\n"},
        {"TERSENODUMPNOBREAKPOINT", "\r\nx=0xa\r\n"},
        {"", nullptr},
    };
    for (auto &c : cases) {
        ChildRun r = run("panic_calls", "message", {std::string("LIBC_PANIC=") + c.value});
        expectEnded(r);
        if (c.err)
            EXPECT_EQ(r.err, c.err) << "LIBC_PANIC=" << c.value;
        else
            EXPECT_EQ(r.err.substr(0, 15), "\r\nLIBC PANIC!!\r") << "LIBC_PANIC=" << c.value;
    }
}

TEST(Panic, MessageFormatter)
{
    struct {
        const char *mode, *err;
    } cases[] = {
        {"message", "\r\nx=0xa\r\n"},
        {"unknown", "\r\nv=<Unknown format %l arg 0x1f>d|\r\n"},
        {"strings", "\r\n<null>|<bogus string ptr 0x1234>|ok|%|0abc|0x7|0x00010000|a\r\n"},
    };
    for (auto &c : cases) {
        ChildRun r = run("panic_calls", c.mode, {"LIBC_PANIC=TERSE NODUMP"});
        expectEnded(r);
        EXPECT_EQ(r.err, c.err) << c.mode;
    }
}

TEST(Panic, NoBannerFlagKeepsTheDetails)
{
    ChildRun r = run("panic_calls", "nobanner", {"LIBC_PANIC=NODUMP"});
    expectEnded(r);
    EXPECT_EQ(r.err.substr(0, 11), "\r\nm\r\npid=0x") << r.err;
}

TEST(Panic, ContextRecordRegisters)
{
    const std::string registers = "\r\ncs:eip=0023:00001234      ss:esp=002b:5555aaaa      ebp=bbbb0000"
                                  "\r\n ds=002b      es=002b      fs=006b      gs=0011     efl=00000246"
                                  "\r\neax=000000a1 ebx=000000b1 ecx=000000c1 edx=000000d2 edi=000000d1 esi=00000051"
                                  "\r\n";
    ChildRun r = run("panic_calls", "context", {"LIBC_PANIC=NODUMP"});
    expectEnded(r);
    // A low EIP names no module: the registers follow the executable's name.
    EXPECT_TRUE(std::regex_search(r.err, std::regex("panic_calls\\.exe\r\ncs:eip=")));
    EXPECT_EQ(r.err.substr(r.err.size() - registers.size()), registers) << r.err;

    ChildRun m = run("panic_calls", "module", {"LIBC_PANIC=NODUMP"});
    expectEnded(m);
    EXPECT_TRUE(std::regex_search(m.err, std::regex("panic_calls\\.exe\r\n[^\r\n]+ [0-9a-f]+:[0-9a-f]{8}\r\n"
                                                    "cs:eip=0023:[0-9a-f]{8}      ss:esp")))
        << m.err;
}

TEST(Panic, LogsItsSteps)
{
    ChildRun r = run("panic_calls", "message", {"LIBC_LOGGING=ALL", "LIBC_PANIC=quiet"});
    expectEnded(r);
    EXPECT_EQ(r.err, "");
    // The entry line shows the format itself, whose line feed ends it.
    std::vector<LogLine> lines = reportLines(readFile(logName(r.pid)));
    std::vector<std::string> steps;
    for (const LogLine &l : lines)
        if (l.group == "0000" && l.text.find("__libc_Back_panicV") != std::string::npos)
            steps.push_back(l.type + l.rest.substr(l.rest.find(": ")));
    ASSERT_EQ(steps.size(), 3u) << readFile(logName(r.pid));
    EXPECT_TRUE(std::regex_match(steps[0], std::regex(R"(Entr: fFlags=0 pvCtx=0x00000000 pszFormat=0x[0-9a-f]{8}:\{x=%d)")))
        << steps[0];
    EXPECT_EQ(steps[1], "Mesg: Calling DosDumpProcess()");
    EXPECT_EQ(steps[2], "Mesg: Calling DosKillProcess() ");
}

}  // namespace

namespace {

TEST(Panic, BreakpointOptionBreaksBeforeTheEnd)
{
    // No debugger and no handler on the thread: the breakpoint itself ends
    // the process, after its log line.
    ChildRun r = run("panic_calls", "message", {"LIBC_LOGGING=ALL", "LIBC_PANIC=quiet breakpoint nodump"});
    EXPECT_EQ(r.result.codeTerminate, ULONG(TC_TRAP)) << "result " << r.result.codeResult;
    EXPECT_EQ(r.out, "before\n");
    std::string log = readFile(logName(r.pid));
    EXPECT_TRUE(std::regex_search(log, std::regex(R"( 0000 Mesg [0-9a-f]{4} __libc_Back_panicV \(-?\d+ ms\): Breakpoint\n)")))
        << log;
    EXPECT_EQ(log.find("Calling DosDumpProcess()"), std::string::npos);
}

}  // namespace
