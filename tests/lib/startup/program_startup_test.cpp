// Program start-up and exit through the start-up object: what main gets
// (arguments with their flag bytes, the environment, the hand-over block,
// the main thread's exception registration, the FPU and direction flag,
// the head of the program's data), the process's result, and the exit
// handlers.
#include <gtest/gtest.h>
#include <os2.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "os2test.h"

using os2test::field;
using os2test::program;
using os2test::StdoutCapture;
using os2test::unhex;

namespace {

using Outcome = os2test::Os2runResult;
using os2test::runThroughOs2run;

// The "arg=" lines: flag byte and text.
std::vector<std::pair<unsigned, std::string>> arguments(const std::string &out)
{
    // The program under test prints each argument in hex, the flag byte first, so any text stays
    // on one line. Bytes 80 61 become {0x80, "a"}.
    std::vector<std::pair<unsigned, std::string>> v;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("arg=", 0) == 0) {
            std::string bytes = unhex(line.substr(4));
            // Without the cast a flag of 0x80 could be sign-extended to 0xFFFFFF80 where char is
            // signed.
            v.emplace_back(static_cast<unsigned char>(bytes[0]), bytes.substr(1));
        }
    return v;
}

// Keeps the order in which the program listed its variables, so callers can compare the whole
// list. An empty environment gives an empty vector.
std::vector<std::string> environment(const std::string &out)
{
    std::vector<std::string> v;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("env=", 0) == 0)
            v.push_back(unhex(line.substr(4)));
    return v;
}

// What the start-up object must give every program, whoever started it.
void expectStartupState(const std::string &out)
{
    EXPECT_EQ(field(out, "argv_ends"), "1") << out;
    EXPECT_EQ(field(out, "envp_is_environ"), "1") << out;
    EXPECT_EQ(field(out, "block_aligned"), "1") << out;
    EXPECT_EQ(field(out, "block_holds_arguments"), "1") << out;
    EXPECT_EQ(field(out, "xcpt_in_block"), "1") << out;
    // 037f is the x87 control word that FNINIT sets: all exceptions masked, 64-bit precision,
    // rounding to nearest.
    EXPECT_EQ(field(out, "fpu"), "0000037f") << out;
    // Compiled C code relies on a clear direction flag, since string instructions would otherwise
    // run downwards through memory.
    EXPECT_EQ(field(out, "df"), "0") << out;
    for (const char *key : {"head_marker", "head_first", "head_sets", "head_module"})
        EXPECT_EQ(field(out, key), "1") << key << "\n" << out;
}

struct Exec {
    std::string out;
    RESULTCODES rc;
};

// Both blocks are lists of zero-terminated strings ended by an empty one, so callers pass strings
// with embedded zeros and explicit lengths. A failed start is reported but still returns, with rc
// zeroed beforehand.
Exec execReport(const std::string &args, const std::string &env)
{
    // Must exist before the child starts, or the child's output would go to the test's own
    // standard output.
    StdoutCapture cap;
    Exec e{};
    char fail[64] = "";
    APIRET r = DosExecPgm(fail, sizeof(fail), EXEC_SYNC, args.c_str(), env.c_str(), &e.rc,
                          program("startup_report").c_str());
    // EXEC_SYNC returns only once the child has ended, so its report is complete here.
    e.out = cap.readAll();
    EXPECT_EQ(r, NO_ERROR) << fail;
    return e;
}

}  // namespace

TEST(ProgramStartup, Os2runHandsArgumentsAndEnvironmentToMain)
{
    Outcome r = runThroughOs2run("startup_report", {"plain", "b c", "", "q\"x", "back\\"},
                             {{"STARTUP_TEST", "v a l"}});
    ASSERT_EQ(r.status, 0) << r.out;
    expectStartupState(r.out);
    auto args = arguments(r.out);
    // The program name and the five arguments. It is an ASSERT because args[0] and args.begin() +
    // 1 below need at least one element.
    ASSERT_EQ(args.size(), 6u) << r.out;
    EXPECT_EQ(args[0].first, 0x80u);
    // The name is the program's full path here, while the DosExecPgm cases see whatever the
    // caller's block says, "report".
    EXPECT_EQ(args[0].second, program("startup_report"));
    std::vector<std::pair<unsigned, std::string>> rest(args.begin() + 1, args.end());
    // Flag 0x81 goes to the arguments with a space, with a quote or with no text at all. A
    // trailing backslash alone leaves the flag at 0x80 and must not be doubled or lost.
    std::vector<std::pair<unsigned, std::string>> expected{
        {0x80, "plain"}, {0x81, "b c"}, {0x81, ""}, {0x81, "q\"x"}, {0x80, "back\\"}};
    EXPECT_EQ(rest, expected);
    auto env = environment(r.out);
    // Looks for the one variable only, since others may be passed along with it.
    EXPECT_NE(std::find(env.begin(), env.end(), "STARTUP_TEST=v a l"), env.end()) << r.out;
}

TEST(ProgramStartup, Os2runEndsWithMainsResult)
{
    EXPECT_EQ(runThroughOs2run("startup_report", {"exit=42"}).status, 42);
    EXPECT_EQ(runThroughOs2run("startup_report", {}).status, 0);
}

TEST(ProgramStartup, DosExecPgmBlocksReachMainAndTheResultFitsAByte)
{
    using Args = std::vector<std::pair<unsigned, std::string>>;
    // args and env go to DosExecPgm as they stand; the expected lists are what main must report
    // back. The cases cover a plain tail, a marked block with ready-made flags, and the limits of
    // the result.
    struct Case {
        const char *what;
        std::string args;
        std::string env;
        Args expectedArgs;
        std::vector<std::string> expectedEnv;
        ULONG result;
    };
    // The name with its zero takes 7 bytes and the marker with its zero takes 8. Each marked case
    // appends its flagged strings directly behind.
    const std::string marked("report\0\x7FQuarn\x7F\0", 15);
    // Flags in a marked block pass through untouched, 0xA5 as well as the bad 0x05. A result
    // outside 0 to 255 becomes 255: 300 must not turn into 44, its low byte, and -1 gives 255 too.
    const Case cases[] = {
        {"plain tail", std::string("report\0a \"b c\" d\0\0", 19), std::string("A=1\0B=\0\0", 9),
         {{0x80, "report"}, {0x80, "a"}, {0x81, "b c"}, {0x80, "d"}}, {"A=1", "B="}, 0},
        {"empty tail, empty environment", std::string("report\0\0", 8), std::string("\0", 1),
         {{0x80, "report"}}, {}, 0},
        {"marked, flags kept", marked + std::string("\x80" "exit=17\0\xA5two words\0\0", 21), std::string("\0", 1),
         {{0x80, "report"}, {0x80, "exit=17"}, {0xA5, "two words"}}, {}, 17},
        {"marked, no arguments", marked + std::string("\0", 1), std::string("\0", 1), {{0x80, "report"}}, {}, 0},
        {"marked, flag byte without bit 7", marked + std::string("\x05odd\0\0", 6), std::string("\0", 1),
         {{0x80, "report"}, {0x05, "odd"}}, {}, 0},
        {"marked, flag byte without bit 7, logged", marked + std::string("\x05odd\0\0", 6),
         std::string("LIBC_LOGGING=-ALL+INITTERM\0\0", 28), {{0x80, "report"}, {0x05, "odd"}},
         {"LIBC_LOGGING=-ALL+INITTERM"}, 0},
        {"result above 255", std::string("report\0exit=300\0\0", 17), std::string("\0", 1),
         {{0x80, "report"}, {0x80, "exit=300"}}, {}, 255},
        {"result 255", std::string("report\0exit=255\0\0", 17), std::string("\0", 1),
         {{0x80, "report"}, {0x80, "exit=255"}}, {}, 255},
        {"negative result", std::string("report\0exit=-1\0\0", 16), std::string("\0", 1),
         {{0x80, "report"}, {0x80, "exit=-1"}}, {}, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Exec e = execReport(c.args, c.env);
        // Even a result that had to be replaced by 255 counts as a normal end.
        EXPECT_EQ(e.rc.codeTerminate, ULONG(TC_EXIT));
        EXPECT_EQ(e.rc.codeResult, c.result);
        expectStartupState(e.out);
        EXPECT_EQ(arguments(e.out), c.expectedArgs) << e.out;
        EXPECT_EQ(environment(e.out), c.expectedEnv) << e.out;
    }
    // The bad flag byte was reported in the log of the one child that logged.
    std::string logs;
    // The log's name depends on the child's process id, which is not kept here, so every libc_
    // file in the current directory is read into one string.
    for (const auto &entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().rfind("libc_", 0) == 0) {
            std::ifstream f(entry.path());
            logs.append(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
    // The newline in the search text keeps a longer number such as 50 from matching.
    EXPECT_NE(logs.find("flags=5\n"), std::string::npos) << logs;
}

TEST(ProgramStartup, AProgramStartsAnotherThroughDosExecPgm)
{
    // The spawner and the program it starts write to the same output, so r.out holds the spawner's
    // own fields and the report of its child.
    Outcome r = runThroughOs2run("startup_spawner", {});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(field(r.out, "exec"), "00000000");
    EXPECT_EQ(field(r.out, "terminate"), "00000000");
    EXPECT_EQ(field(r.out, "result"), "000000ff") << r.out;  // main returned 300
    expectStartupState(r.out);
    std::vector<std::pair<unsigned, std::string>> expected{
        {0x80, "report"}, {0x80, "exit=300"}, {0xA1, "two words"}};
    // An exact comparison works only as long as the spawner prints no "arg=" lines of its own; the
    // same goes for "env=" below.
    EXPECT_EQ(arguments(r.out), expected) << r.out;
    EXPECT_EQ(environment(r.out), (std::vector<std::string>{"ONE=1", "TWO="}));
}

namespace {

// The log of the only runtime process of the test's instance.
std::string readLog()
{
    // The process id is not known here, so the low ones are tried in turn. The name holds it as
    // four hex digits: 10 gives libc_000a.log. The first file that opens wins, and none at all
    // gives an empty string.
    for (int pid = 1; pid < 16; ++pid) {
        char name[32];
        snprintf(name, sizeof(name), "libc_%04x.log", pid);
        std::ifstream f(name);
        if (f) {
            std::stringstream s;
            s << f.rdbuf();
            return s.str();
        }
    }
    return {};
}

}  // namespace

TEST(ProgramExit, HandlersRunNewestFirstThenTheRuntimeTermination)
{
    Outcome r = runThroughOs2run("exit_order", {"order"}, {{"LIBC_LOGGING", "-ALL+INITTERM"}});
    // The number in B's line is the exit status the handler was given, so it must agree with this
    // result: 3 here, and 7 in the test where a handler calls exit again.
    EXPECT_EQ(r.status, 3);
    // N sits in the newer chunk; E is registered by D while exit runs.
    EXPECT_EQ(r.out, "N\nD\nE\nB 00000003 user\nA\n");
    std::string log = readLog();
    // Takes the last handler call, then looks for the runtime termination after it, so a
    // termination before the last handler cannot satisfy the check. With no handler logged the
    // search starts at 0, and the ASSERT below reports it with the whole log.
    size_t lastHandler = log.rfind("calling atexit: ");
    size_t term = log.find("_CRT_term", lastHandler == std::string::npos ? 0 : lastHandler);
    size_t end = log.find("calling _exit(3)");
    ASSERT_NE(lastHandler, std::string::npos) << log;
    EXPECT_NE(log.find("calling onexit: "), std::string::npos) << log;
    ASSERT_NE(term, std::string::npos) << log;
    EXPECT_LT(term, end) << log;
}

TEST(ProgramExit, AHandlerThatCallsExitDoesNotRunAgain)
{
    // The nested exit carries on with the handlers still left instead of starting over: each
    // letter appears once, and the result is 7.
    Outcome r = runThroughOs2run("exit_order", {"reexit"});
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "D\nC\nB 00000007 user\nA\n");
}

TEST(ProgramExit, GlobalObjectsAreBuiltBeforeMainAndDestroyedAtExit)
{
    // Destruction reverses construction. The destructors still write after main has returned, so
    // output must keep working until they are done.
    Outcome r = runThroughOs2run("global_objects", {});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "ctor a;ctor b;main;dtor b;dtor a;");
}

TEST(ProgramExit, UnderscoreExitRunsNoHandlers)
{
    // The status still arrives, but the handlers that print in the other modes leave no output.
    Outcome r = runThroughOs2run("exit_order", {"now"});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "");
}
