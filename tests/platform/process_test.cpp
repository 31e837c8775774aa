// Processes of the platform, across real processes: starting, argument and
// environment blocks, results, kills, exit lists, ids and addresses.
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "os2test.h"
#include "programs/thread_waits.h"

using namespace os2test;

namespace {

// Runs a host command line with its standard output captured.
std::string runHost(const std::vector<std::string> &argv, int *status)
{
    HostRun r = runHostCommand(argv);
    *status = r.status;
    return r.out;
}

// The length is given because these blocks contain zero bytes, where a string built from the
// pointer alone would stop.
std::string block(const char *p, size_t n) { return std::string(p, n); }

// Starts a program asynchronously (result kept) with its output captured.
PID startAsync(const std::string &exe, const char *args, const char *env, StdoutCapture &cap)
{
    RESULTCODES rc{};
    char fail[64] = "";
    APIRET r = DosExecPgm(fail, sizeof(fail), EXEC_ASYNCRESULT, args, env, &rc, exe.c_str());
    cap.release();
    // Not an ASSERT, since those return without a value and cannot stand in a function that gives
    // one back.
    EXPECT_EQ(r, NO_ERROR) << fail;
    // For an asynchronous start this field carries the process id of the child, not a reason for
    // its end.
    return rc.codeTerminate;
}

}  // namespace

TEST(Processes, Os2runPassesComposedCommandLineAndEnvironment)
{
    // Set in this process so that os2run, and through it the program, inherits it.
    setenv("CORVX0_TEST_VALUE", "x y", 1);
    std::string exe = program("blockdump");
    int status;
    std::string text = runHost({OS2_BIN_DIR "/os2run", exe, "a", "b c", "d\"e"}, &status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    // The program's name ends with a zero byte, then the arguments follow as one string: an
    // argument with a space is put in quotes, and an inner quote gets a backslash. The length 17
    // is needed because of the zero bytes in the literal.
    EXPECT_EQ(unhex(field(text, "cmd")), exe + std::string("\0a \"b c\" \"d\\\"e\"\0\0", 17));
    std::string env = unhex(field(text, "env"));
    // The zero bytes on both sides make this match a whole entry, not the tail of a longer name or
    // the start of a longer value.
    EXPECT_NE(env.find(std::string("\0CORVX0_TEST_VALUE=x y\0", 23)), std::string::npos);
    // One zero byte ends the last string, the second ends the block.
    EXPECT_EQ(env.substr(env.size() - 2), std::string("\0\0", 2));
    EXPECT_EQ(field(text, "fs"), "1");
    EXPECT_EQ(field(text, "lis"), "1");
    // Started by this process through the host: its child all the same.
    PPIB pib;
    PTIB tib;
    DosGetInfoBlocks(&tib, &pib);
    // The program prints its numbers in hexadecimal, hence base 16.
    EXPECT_EQ(strtoul(field(text, "ppid").c_str(), nullptr, 16), pib->pib_ulpid);
}

TEST(Processes, Os2runCreatesTheInstanceWithItsSettings)
{
    // os2run alone in an instance of its own: the program joins the instance
    // os2run created, with the settings os2run was given, whatever the
    // length of its key.
    const std::string saved = getenv("OS2_INSTANCE");
    // Two keys: the present one with a short ending, and one longer by 101 characters.
    for (const std::string &key : {saved + "-solo", saved + "-" + std::string(100, 'L')}) {
        SCOPED_TRACE(key.size());
        std::string shm = "/dev/shm/os2-" + std::to_string(getuid()) + "-" + key;
        setenv("OS2_INSTANCE", key.c_str(), 1);
        setenv("OS2_VALIMIT", "512", 1);
        int status;
        std::string text = runHost({OS2_BIN_DIR "/os2run", program("blockdump"), "x"}, &status);
        // The old environment is restored, and the file of the instance removed, before the first
        // check that can leave the test. Otherwise a failure here would send later tests into the
        // wrong instance.
        setenv("OS2_INSTANCE", saved.c_str(), 1);
        unsetenv("OS2_VALIMIT");
        unlink(shm.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
        // The 512 given above, printed in hexadecimal: 0x200.
        EXPECT_EQ(field(text, "valimit"), "00000200");
        EXPECT_EQ(unhex(field(text, "cmd")), program("blockdump") + std::string("\0x\0\0", 4));
        // This test process belongs to the saved instance, not the new one, so the program has no
        // parent there.
        EXPECT_EQ(field(text, "ppid"), "00000000");
    }
}

TEST(Processes, DosExecPgmPassesExactBlocks)
{
    // Bytes above 0x7F and several strings behind the program name must arrive unchanged. The
    // literal is split after \x80 because the f of "first" would otherwise be read as another hex
    // digit. Two zero bytes in a row occur only at the end, where they close the block.
    const char args[] = "blockdump\0\x7FQuarn\x7F\0\x80" "first\0\xA1sec\x7Fond\0\x80\0\0";
    const char env[] = "A=1\0EMPTY=\0B=\x7F\x01\0\0";
    StdoutCapture cap;
    RESULTCODES rc{};
    char fail[64] = "";
    APIRET r = DosExecPgm(fail, sizeof(fail), EXEC_SYNC, args, env, &rc, program("blockdump").c_str());
    std::string text = cap.readAll();
    ASSERT_EQ(r, NO_ERROR) << fail;
    EXPECT_EQ(rc.codeTerminate, ULONG(TC_EXIT));
    EXPECT_EQ(rc.codeResult, 0u);
    // sizeof counts the zero byte the compiler adds to the literal, which is no part of the block.
    EXPECT_EQ(unhex(field(text, "cmd")), block(args, sizeof(args) - 1));
    EXPECT_EQ(unhex(field(text, "env")), block(env, sizeof(env) - 1));
    PPIB pib;
    PTIB tib;
    DosGetInfoBlocks(&tib, &pib);
    EXPECT_EQ(strtoul(field(text, "ppid").c_str(), nullptr, 16), pib->pib_ulpid);
    EXPECT_EQ(field(text, "fs"), "1");

    // An empty environment and no arguments at all.
    StdoutCapture cap2;
    // Without arguments the child still gets a block, of two zero bytes; an empty environment is a
    // single one.
    ASSERT_EQ(DosExecPgm(fail, sizeof(fail), EXEC_SYNC, nullptr, "\0", &rc, program("blockdump").c_str()), NO_ERROR);
    text = cap2.readAll();
    EXPECT_EQ(unhex(field(text, "cmd")), block("\0\0", 2));
    EXPECT_EQ(unhex(field(text, "env")), block("\0", 1));
}

TEST(Processes, InheritsTheCallersEnvironmentByDefault)
{
    PPIB pib;
    PTIB tib;
    DosGetInfoBlocks(&tib, &pib);
    StdoutCapture cap;
    RESULTCODES rc{};
    ASSERT_EQ(DosExecPgm(nullptr, 0, EXEC_SYNC, "b\0\0", nullptr, &rc, program("blockdump").c_str()), NO_ERROR);
    std::string text = cap.readAll();
    const char *e = pib->pib_pchenv;
    // Looks for the first two zero bytes in a row; n stops at the index of the second, so the
    // block has n + 1 bytes. For "A=1" and its two zero bytes, n stops at 4 and the size is 5. An
    // empty environment is counted as one byte.
    size_t n = 1;
    if (*e)
        while (e[n - 1] || e[n])
            ++n;
    EXPECT_EQ(unhex(field(text, "env")), block(e, *e ? n + 1 : 1));
}

TEST(Processes, ResultKeepsAllSixteenBits)
{
    RESULTCODES rc{};
    // A host exit status keeps only the low 8 bits, which would turn 0x1234 into 0x34. The whole
    // value has to travel another way.
    ASSERT_EQ(DosExecPgm(nullptr, 0, EXEC_SYNC, "exitwith\0 0x1234\0\0", nullptr, &rc, program("exitwith").c_str()),
              NO_ERROR);
    EXPECT_EQ(rc.codeTerminate, ULONG(TC_EXIT));
    EXPECT_EQ(rc.codeResult, 0x1234u);

    ASSERT_EQ(DosExecPgm(nullptr, 0, EXEC_ASYNCRESULT, "exitwith\0 0xFFFF\0\0", nullptr, &rc,
                         program("exitwith").c_str()),
              NO_ERROR);
    // Kept aside to compare with the id that the wait for any child (process id 0) reports.
    PID child = rc.codeTerminate;
    RESULTCODES res{};
    PID ended = 0;
    ASSERT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &res, &ended, 0), NO_ERROR);
    EXPECT_EQ(ended, child);
    EXPECT_EQ(res.codeTerminate, ULONG(TC_EXIT));
    EXPECT_EQ(res.codeResult, 0xFFFFu);
    // Each child is reported once.
    EXPECT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_NOWAIT, &res, &ended, 0), ULONG(ERROR_WAIT_NO_CHILDREN));
    // Asked for by its id, a child already collected is an unknown process. The call returns that
    // error at once, although it was told to wait.
    EXPECT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &res, &ended, child), ULONG(ERROR_INVALID_PROCID));
}

TEST(Processes, PlainElfAndTreeWait)
{
    RESULTCODES rc{};
    // The 3 in the argument string is expected back as the result, this time through a wait on the
    // whole process tree.
    ASSERT_EQ(DosExecPgm(nullptr, 0, EXEC_ASYNCRESULT, "p\0 3\0\0", nullptr, &rc, program("plainelf").c_str()), NO_ERROR);
    RESULTCODES res{};
    PID ended = 0;
    ASSERT_EQ(DosWaitChild(DCWA_PROCESSTREE, DCWW_WAIT, &res, &ended, rc.codeTerminate), NO_ERROR);
    EXPECT_EQ(res.codeResult, 3u);
}

TEST(Processes, KilledChildReportsKill)
{
    // The program reads its input until it closes, so the hold keeps it running. Being declared
    // first, it is also destroyed last.
    StdinHold hold;
    StdoutCapture cap;
    PID child = startAsync(program("waitforever"), "w\0\0", nullptr, cap);
    EXPECT_EQ(DosVerifyPidTid(child, 1), NO_ERROR) << "a child that is still starting lives";
    // Waits until the child is past its start, so the checks below concern a running process.
    ASSERT_NE(cap.readUntil("ready").find("ready"), std::string::npos);
    RESULTCODES res{};
    PID ended = 0;
    EXPECT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_NOWAIT, &res, &ended, child), ULONG(ERROR_CHILD_NOT_COMPLETE));
    EXPECT_EQ(DosVerifyPidTid(child, 1), NO_ERROR);
    ASSERT_EQ(DosKillProcess(DKP_PROCESS, child), NO_ERROR);
    ASSERT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &res, &ended, child), NO_ERROR);
    EXPECT_EQ(ended, child);
    EXPECT_EQ(res.codeTerminate, ULONG(TC_KILLPROCESS));
    // Once the result has been collected the id is no longer known, neither for a query nor for
    // another kill.
    EXPECT_EQ(DosVerifyPidTid(child, 1), ULONG(ERROR_INVALID_PROCID));
    EXPECT_EQ(DosKillProcess(DKP_PROCESS, child), ULONG(ERROR_INVALID_PROCID));
}

TEST(Processes, HostKillIsReportedAsKill)
{
    StdinHold hold;
    StdoutCapture cap;
    PID child = startAsync(program("waitforever"), "w\0\0", nullptr, cap);
    ASSERT_NE(cap.readUntil("ready").find("ready"), std::string::npos);
    // The child cannot catch SIGKILL and so records nothing about its end; the platform has to
    // tell from the host that it was killed.
    kill(os2QueryHostPid(child), SIGKILL);
    RESULTCODES res{};
    PID ended = 0;
    ASSERT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &res, &ended, child), NO_ERROR);
    EXPECT_EQ(res.codeTerminate, ULONG(TC_KILLPROCESS));
}

TEST(Processes, AThreadKeptOnItsProcessorStartsItsChildrenThere)
{
    cpu_set_t all, now;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    int highest = 0;
    for (int n = 0; n < CPU_SETSIZE; ++n)
        if (CPU_ISSET(n, &all))
            highest = n;
    unsigned char ab[128] = {};
    // Eight processors fit into one byte, numbers 0 to 7. From number 8 on a buffer of one byte is
    // too small, and the refused call must leave the affinity as it was.
    if (highest >= 8) {
        EXPECT_EQ(os2BindThreadToProcessor(TRUE, ab, 1), ULONG(ERROR_BUFFER_OVERFLOW));
        ASSERT_EQ(sched_getaffinity(0, sizeof(now), &now), 0);
        EXPECT_TRUE(CPU_EQUAL(&now, &all));
    }
    // Binds the thread to one processor and stores its former set in ab, which the call with FALSE
    // needs later.
    ASSERT_EQ(os2BindThreadToProcessor(TRUE, ab, sizeof(ab)), NO_ERROR);
    // Processor n is bit n % 8 of byte n / 8; number 10 is bit 2 of byte 1.
    for (int n = 0; n <= highest; ++n)
        EXPECT_EQ(bool(ab[n / 8] & (1u << (n % 8))), bool(CPU_ISSET(n, &all))) << n;
    ASSERT_EQ(sched_getaffinity(0, sizeof(now), &now), 0);
    EXPECT_EQ(CPU_COUNT(&now), 1);
    EXPECT_TRUE(CPU_ISSET(sched_getcpu(), &now));

    StdinHold hold;
    StdoutCapture cap;
    PID child = startAsync(program("waitforever"), "w\0\0", nullptr, cap);
    cpu_set_t childs;
    // Read while the child is still alive, since its host id is of no use after the kill.
    ASSERT_EQ(sched_getaffinity(os2QueryHostPid(child), sizeof(childs), &childs), 0);
    EXPECT_TRUE(CPU_EQUAL(&childs, &now));
    ASSERT_NE(cap.readUntil("ready").find("ready"), std::string::npos);
    ASSERT_EQ(DosKillProcess(DKP_PROCESS, child), NO_ERROR);
    RESULTCODES res{};
    PID ended = 0;
    EXPECT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &res, &ended, child), NO_ERROR);

    // Puts back the set saved in ab.
    ASSERT_EQ(os2BindThreadToProcessor(FALSE, ab, sizeof(ab)), NO_ERROR);
    ASSERT_EQ(sched_getaffinity(0, sizeof(now), &now), 0);
    EXPECT_TRUE(CPU_EQUAL(&now, &all));
    // A set without a processor is refused, and the thread keeps the affinity it has.
    unsigned char none[8] = {};
    EXPECT_EQ(os2BindThreadToProcessor(FALSE, none, sizeof(none)), ULONG(ERROR_INVALID_PARAMETER));
    ASSERT_EQ(sched_getaffinity(0, sizeof(now), &now), 0);
    EXPECT_TRUE(CPU_EQUAL(&now, &all));
}

TEST(Processes, PidsAreSixteenBitAndMapToHostPids)
{
    StdinHold hold;
    StdoutCapture cap;
    PID child = startAsync(program("waitforever"), "w\0\0", nullptr, cap);
    ASSERT_NE(cap.readUntil("ready").find("ready"), std::string::npos);
    EXPECT_GT(child, 0u);
    EXPECT_LE(child, 0xFFFFu);
    int host = os2QueryHostPid(child);
    ASSERT_GT(host, 0);
    // The host's own record of the parent must name this very process, so no helper process stands
    // between the two.
    std::ifstream status("/proc/" + std::to_string(host) + "/status");
    std::string line;
    int ppid = -1;
    while (std::getline(status, line))
        if (line.rfind("PPid:", 0) == 0)
            ppid = std::stoi(line.substr(5));
    EXPECT_EQ(ppid, getpid());
    PPIB pib;
    PTIB tib;
    DosGetInfoBlocks(&tib, &pib);
    EXPECT_EQ(os2QueryHostPid(pib->pib_ulpid), getpid());
    DosKillProcess(DKP_PROCESS, child);
    RESULTCODES res;
    PID ended;
    DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &res, &ended, child);
}

// Every module at the same address, and the same initial host stack (its
// vectors where they were, the same bytes but AT_RANDOM's) for two starts
// by DosExecPgm and one by os2run: what a fork child relies on.
TEST(Processes, SameProgramSameAddresses)
{
    std::string a, b, sa, sb;
    // The pairs hold pointers, so each round fills its own two strings outside the loop: a and sa
    // first, then b and sb.
    for (auto [t, s] : {std::pair{&a, &sa}, std::pair{&b, &sb}}) {
        StdoutCapture cap;
        RESULTCODES rc{};
        ASSERT_EQ(DosExecPgm(nullptr, 0, EXEC_SYNC, "b\0\0", nullptr, &rc, program("blockdump").c_str()), NO_ERROR);
        std::string text = cap.readAll();
        *t = field(text, "addr");
        *s = field(text, "stack");
    }
    // Two missing fields would compare equal as well, so the first must hold something. The stack
    // field is checked for more than zeros for the same reason.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(sa.find_first_not_of("0 "), std::string::npos) << sa;
    EXPECT_EQ(sa, sb);
    int status;
    std::string text = runHost({OS2_BIN_DIR "/os2run", program("blockdump")}, &status);
    EXPECT_EQ(a, field(text, "addr"));
    EXPECT_EQ(sa, field(text, "stack"));
}

TEST(Processes, ExitListRunsInOrderWhileEnding)
{
    StdoutCapture cap;
    RESULTCODES rc{};
    ASSERT_EQ(DosExecPgm(nullptr, 0, EXEC_SYNC, "x\0 0\0\0", nullptr, &rc, program("exitlist").c_str()), NO_ERROR);
    // The last digit of each entry is the termination code: 0 for TC_EXIT here, 3 for
    // TC_KILLPROCESS in the second half.
    EXPECT_EQ(cap.readAll(), "A10;B10;C10;");
    EXPECT_EQ(rc.codeTerminate, ULONG(TC_EXIT));
    EXPECT_EQ(rc.codeResult, 7u);

    // A killed process runs its exit list with TC_KILLPROCESS.
    StdinHold hold;
    StdoutCapture cap2;
    PID child = startAsync(program("exitlist"), "x\0 1\0\0", nullptr, cap2);
    // The kill must not arrive before the program reports itself ready, or its exit list might not
    // be complete. The text read here shows up again in readAll below.
    ASSERT_NE(cap2.readUntil("ready;").find("ready;"), std::string::npos);
    ASSERT_EQ(DosKillProcess(DKP_PROCESS, child), NO_ERROR);
    RESULTCODES res{};
    PID ended;
    ASSERT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &res, &ended, child), NO_ERROR);
    EXPECT_EQ(cap2.readAll(), "ready;A13;B13;C13;");
    EXPECT_EQ(res.codeTerminate, ULONG(TC_KILLPROCESS));
}

TEST(Processes, FilesThatAreNotPrograms)
{
    char fail[64];
    RESULTCODES rc;
    EXPECT_EQ(DosExecPgm(fail, sizeof(fail), EXEC_SYNC, nullptr, nullptr, &rc, "no-such.exe"),
              ULONG(ERROR_FILE_NOT_FOUND));
    // The failure buffer names the file that could not be loaded.
    EXPECT_STREQ(fail, "no-such.exe");
    EXPECT_EQ(DosExecPgm(fail, sizeof(fail), EXEC_SYNC, nullptr, nullptr, &rc, "no-dir\\x.exe"),
              ULONG(ERROR_PATH_NOT_FOUND));
    // The stream is a temporary that ends with the statement, so the file is written and closed
    // before the start is tried.
    std::ofstream("text.exe") << "just some text";
    EXPECT_EQ(DosExecPgm(fail, sizeof(fail), EXEC_SYNC, nullptr, nullptr, &rc, "text.exe"),
              ULONG(ERROR_INVALID_EXE_SIGNATURE));
    std::ofstream("dos.exe") << "MZ this is not for us";
    // The name is given in capitals while the file is in lower case, so this also covers the
    // search without regard to case. The MZ signature gets it past the error the text file gave,
    // to the next one.
    EXPECT_EQ(DosExecPgm(fail, sizeof(fail), EXEC_SYNC, nullptr, nullptr, &rc, "DOS.EXE"),
              ULONG(ERROR_BAD_EXE_FORMAT));
    // None of the refused starts may leave a child behind.
    EXPECT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_NOWAIT, &rc, nullptr, 0), ULONG(ERROR_WAIT_NO_CHILDREN));
}

TEST(Processes, VerifyPidTidKnowsTheThreadsOfThisProcess)
{
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    EXPECT_EQ(DosVerifyPidTid(pib->pib_ulpid, 1), NO_ERROR);
    EXPECT_EQ(DosVerifyPidTid(pib->pib_ulpid, 0), ULONG(ERROR_INVALID_THREADID));
    EXPECT_EQ(DosVerifyPidTid(pib->pib_ulpid, 200), ULONG(ERROR_INVALID_THREADID));
    // The semaphore keeps the new thread alive while its id is verified.
    HEV hev = 0;
    ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, FALSE), NO_ERROR);
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, [](ULONG h) { DosWaitEventSem(h, SEM_INDEFINITE_WAIT); }, hev, 0, 0x10000), NO_ERROR);
    EXPECT_EQ(DosVerifyPidTid(pib->pib_ulpid, tid), NO_ERROR);
    // An event semaphore stays posted, so the thread gets through even if it had not reached its
    // wait yet.
    DosPostEventSem(hev);
    APIRET rc = DosWaitThread(&tid, DCWW_WAIT);  // or it has ended already
    ASSERT_TRUE(rc == NO_ERROR || rc == ERROR_INVALID_THREADID) << rc;
    EXPECT_EQ(DosVerifyPidTid(pib->pib_ulpid, tid), ULONG(ERROR_INVALID_THREADID));
    DosCloseEventSem(hev);
}

TEST(InformationBlocks, ThreadProcessAndSegments)
{
    PTIB tib;
    PPIB pib;
    ASSERT_EQ(DosGetInfoBlocks(&tib, &pib), NO_ERROR);
    EXPECT_EQ(os2CurrentTib(), tib);
    EXPECT_EQ(os2CurrentTid(), 1u);
    EXPECT_EQ(tib->tib_ptib2->tib2_ultid, 1u);
    int local;
    // A local of this thread must lie between the two bounds: tib_pstack is the low end,
    // tib_pstacklimit the high one.
    EXPECT_TRUE((char *)&local > (char *)tib->tib_pstack && (char *)&local < (char *)tib->tib_pstacklimit);
    // The two information segments have fixed addresses.
    EXPECT_EQ((ULONG)os2GlobalInfo(), 0x07FE0000u);
    EXPECT_EQ((ULONG)os2LocalInfo(), 0x07FF0000u);
    EXPECT_EQ(os2LocalInfo()->pidCurrent, pib->pib_ulpid);
    EXPECT_EQ(os2LocalInfo()->rfProcStatus & PS_ENDING_MASK, 0);
    ULONG ver[2];
    ASSERT_EQ(DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, ver, sizeof(ver)), NO_ERROR);
    EXPECT_EQ(ver[0], 20u);
    EXPECT_EQ(ver[1], 45u);
    ULONG ms1, ms2, limit;
    ASSERT_EQ(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms1, sizeof(ms1)), NO_ERROR);
    usleep(20000);
    ms2 = os2MsCount();
    // The two readings come from different calls on the same clock. The unsigned difference stays
    // right if the counter wraps, and 15 leaves some room below the 20 ms slept.
    EXPECT_GE(ms2 - ms1, 15u);
    ASSERT_EQ(DosQuerySysInfo(QSV_VIRTUALADDRESSLIMIT, QSV_VIRTUALADDRESSLIMIT, &limit, sizeof(limit)), NO_ERROR);
    EXPECT_EQ(limit, 1280u);
    // Two bytes cannot hold even one value.
    EXPECT_EQ(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms1, 2), ULONG(ERROR_BUFFER_OVERFLOW));
    // The indexes start at 1, so a range from 0 is refused.
    EXPECT_EQ(DosQuerySysInfo(0, 1, &ms1, 4), ULONG(ERROR_INVALID_PARAMETER));
}

TEST(Environment, ScanEnvAndDateTime)
{
    PCSZ v = nullptr;
    EXPECT_EQ(DosScanEnv("OS2_INSTANCE", &v), NO_ERROR);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v), getenv("OS2_INSTANCE"));
    EXPECT_EQ(DosScanEnv("NO_SUCH_VARIABLE_HERE", &v), ULONG(ERROR_ENVVAR_NOT_FOUND));
    DATETIME dt;
    ASSERT_EQ(DosGetDateTime(&dt), NO_ERROR);
    EXPECT_GE(dt.year, 2024);
    EXPECT_TRUE(dt.month >= 1 && dt.month <= 12);
    EXPECT_EQ(DosError(FERR_DISABLEHARDERR), NO_ERROR);
    EXPECT_EQ(DosDumpProcess(DDP_PERFORMPROCDUMP, 0, 0), ULONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DosSysCtl(2, nullptr), 0u);
}

namespace {

// The process records of a DosQuerySysState buffer, walked as OS/2 lays
// them out: each behind the thread records of the one before.
std::vector<const QSPREC *> processRecords(const void *buf)
{
    std::vector<const QSPREC *> procs;
    // The results point into the caller's buffer and hold only until it is filled again or freed.
    const QSPREC *p = static_cast<const QSPTRREC *>(buf)->pProcRec;
    while (p->RecType == QS_PROCESS_REC) {
        procs.push_back(p);
        // The next record starts right behind the last thread record. This needs a buffer queried
        // with QS_THREAD; without it pThrdRec is null and the walk cannot be used.
        p = reinterpret_cast<const QSPREC *>(p->pThrdRec + p->cTCB);
    }
    EXPECT_EQ(p->RecType, QS_END);
    return procs;
}

// Null when the process has no thread of that id, so callers check the result before they use it.
const QSTREC *threadRecord(const QSPREC *p, ULONG tid)
{
    for (unsigned i = 0; i < p->cTCB; ++i)
        if (p->pThrdRec[i].tid == tid)
            return &p->pThrdRec[i];
    return nullptr;
}

// Whether this process has a child, other than `known`, that runs on the
// host (and so has the handles it inherits).
bool anotherChildStarted(PID known)
{
    std::vector<char> buf(256 * 1024);
    PPIB pib;
    PTIB tib;
    DosGetInfoBlocks(&tib, &pib);
    // A failed query counts as "not yet"; the caller polls and asks again.
    if (DosQuerySysState(QS_PROCESS | QS_THREAD, 0, 0, 0, buf.data(), ULONG(buf.size())) != NO_ERROR)
        return false;
    for (const QSPREC *p : processRecords(buf.data()))
        if (p->ppid == pib->pib_ulpid && p->pid != known && os2QueryHostPid(p->pid) > 0)
            return true;
    return false;
}

// Thread function that is meant to be killed inside the wait, so nothing reads its results.
void APIENTRY waitForTheChild(ULONG pid)
{
    RESULTCODES res{};
    PID ended = 0;
    DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &res, &ended, PID(pid));
}

// The process id of this child never leaves the call, which is why the test has to look for it
// with anotherChildStarted.
void APIENTRY runAChildToItsEnd(ULONG)
{
    RESULTCODES res{};
    char fail[64] = "";
    DosExecPgm(fail, sizeof(fail), EXEC_SYNC, "w\0\0", nullptr, &res, program("waitforever").c_str());
}

// Kills a thread and reports whether it has ended within five seconds.
bool killEndsThread(TID tid)
{
    EXPECT_EQ(DosKillThread(tid), NO_ERROR);
    for (int ms = 0; ms < 5000; ++ms) {
        // DosWaitThread writes to the id it is given, so each try gets a copy.
        TID t = tid;
        // Another result counts as ended, including an invalid id for a thread that is already
        // gone.
        if (DosWaitThread(&t, DCWW_NOWAIT) != ERROR_THREAD_NOT_TERMINATED)
            return true;
        DosSleep(1);
    }
    return false;
}

}  // namespace

TEST(Processes, AKillEndsAThreadThatWaitsForAChild)
{
    // The waits of DosWaitChild and of a synchronous DosExecPgm hold no
    // event, though the calls hold them while they set up and collect.
    PID child = 0;
    {
        // The inner block sets the order: when it closes, the hold goes and both children see the
        // end of their input. The collecting loop below depends on that.
        StdinHold hold;  // the children read it until it closes
        StdoutCapture cap;
        child = startAsync(program("waitforever"), "w\0\0", nullptr, cap);
        ASSERT_NE(cap.readUntil("ready").find("ready"), std::string::npos);

        TID waiter, runner;
        ASSERT_EQ(DosCreateThread(&waiter, waitForTheChild, ULONG(child), 0, 0x10000), NO_ERROR);
        StdoutCapture runnerOut;  // kept until the runner's child has started
        ASSERT_EQ(DosCreateThread(&runner, runAChildToItsEnd, 0, 0, 0x10000), NO_ERROR);
        // Polls for up to 20000 rounds with a sleep of 1 ms, because starting a process takes its
        // time.
        for (int ms = 0; ms < 20000 && !anotherChildStarted(child); ++ms)
            DosSleep(1);
        ASSERT_TRUE(anotherChildStarted(child)) << "the runner started no child";
        // The kill has to hit a thread that waits. Without this check it could land before the
        // wait began, and the test would prove nothing.
        ASSERT_TRUE(awaitBlocked(waiter)) << "DosWaitChild never waited";
        ASSERT_NE(runnerOut.readUntil("ready", 5000).find("ready"), std::string::npos);
        ASSERT_TRUE(awaitBlocked(runner)) << "DosExecPgm never waited";
        EXPECT_TRUE(killEndsThread(waiter)) << "DosWaitChild holds the kill";
        EXPECT_TRUE(killEndsThread(runner)) << "DosExecPgm holds the kill";
        EXPECT_EQ(DosVerifyPidTid(child, 1), NO_ERROR) << "the child runs on";
    }
    // Both children end at the end of their input, and are collected here.
    for (int i = 0; i < 2; ++i) {
        // Waits for any child, as the id of the runner's child is not known here. Two successes
        // also show that the killed waits took neither result with them.
        RESULTCODES res{};
        PID ended = 0;
        EXPECT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &res, &ended, 0), NO_ERROR);
        // The result the program gives at the end of its input, so neither child was killed along
        // with its thread.
        EXPECT_EQ(res.codeResult, 5u);
    }
}

TEST(Processes, Os2runSaysWhenTheInstanceFolderIsFull)
{
    // A folder too small for the instance, on a file system of its own.
    std::string folder = std::string(getcwd(nullptr, 0)) + "/small";
    // 256 << 10 is 262144 bytes, or 256 KiB.
    HostRun r = runHostCommand({OS2_BIN_DIR "/os2run", program("exitwith"), "0"}, onSmallFileSystem(folder, 256 << 10));
    // Where the host does not let the test set up such a file system, there is nothing to check.
    if (!r.setupFailure.empty())
        GTEST_SKIP() << r.setupFailure;
    ASSERT_TRUE(WIFEXITED(r.status)) << r.out;
    // The program was asked to exit with 0, so 127 can only come from os2run itself.
    EXPECT_EQ(WEXITSTATUS(r.status), 127) << r.out;
    // The text ends at the slash, since the file name behind it differs from run to run.
    EXPECT_NE(r.out.find("os2run: cannot reserve host space for the machine instance " + folder + "/"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("No space left on device"), std::string::npos) << r.out;
}

namespace {

// The number also stands in the expected message of the next test; change both together.
constexpr rlim_t kLowLimit = 1024;

// Runs as the setup step of a host command. An empty string means success, other text is the
// reason for the failure. It lowers the hard limit too, by which the helper test knows where it
// runs.
std::string lowerOpenFileLimit()
{
    struct rlimit rl = {kLowLimit, kLowLimit};
    return setrlimit(RLIMIT_NOFILE, &rl) == 0 ? std::string() : std::string("setrlimit: ") + strerror(errno);
}

}  // namespace

TEST(Processes, ALowOpenFileLimitIsSaidAsSuch)
{
    const std::string said = "the open-file limit 1024 is below the ";
    HostRun r = runHostCommand({OS2_BIN_DIR "/os2run", program("exitwith"), "0"}, lowerOpenFileLimit);
    ASSERT_TRUE(r.setupFailure.empty()) << r.setupFailure;
    ASSERT_TRUE(WIFEXITED(r.status)) << r.out;
    EXPECT_EQ(WEXITSTATUS(r.status), 127) << r.out;
    EXPECT_NE(r.out.find("os2run: " + said), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" descriptors the platform needs"), std::string::npos) << r.out;

    // DosExecPgm under the same limit: this test program again, as the
    // helper below.
    HostRun exec = runHostCommand({"/proc/self/exe", "--gtest_filter=LowLimitHelper.DosExecPgmRefuses"},
                                  lowerOpenFileLimit);
    ASSERT_TRUE(WIFEXITED(exec.status) && WEXITSTATUS(exec.status) == 0) << exec.out;
    // A filter that matches no test and a skipped test both end with status 0. Only the OK line
    // without a SKIPPED one proves that the helper did its checks.
    EXPECT_NE(exec.out.find("[       OK ]"), std::string::npos) << exec.out;
    EXPECT_EQ(exec.out.find("[  SKIPPED ]"), std::string::npos) << exec.out;
}

TEST(LowLimitHelper, DosExecPgmRefuses)
{
    struct rlimit rl;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rl), 0);
    // In an ordinary run of all tests the limit has not been lowered, so the helper steps aside.
    if (rl.rlim_max != kLowLimit)
        GTEST_SKIP() << "runs under the low open-file limit that Processes.ALowOpenFileLimitIsSaidAsSuch sets";
    char fail[64] = "";
    RESULTCODES rc{};
    EXPECT_EQ(DosExecPgm(fail, sizeof(fail), EXEC_SYNC, nullptr, nullptr, &rc, program("exitwith").c_str()),
              ULONG(ERROR_TOO_MANY_OPEN_FILES));
    // The failure buffer names the program even though the file itself is not at fault.
    EXPECT_EQ(std::string(fail), program("exitwith"));
}


TEST(Processes, SysStateListsTheProcessesAndTheirThreads)
{
    StdinHold hold;
    StdoutCapture cap;
    PID child = startAsync(program("waitforever"), "w\0\0", nullptr, cap);
    ASSERT_NE(cap.readUntil("ready").find("ready"), std::string::npos);
    PPIB pib;
    PTIB tib;
    DosGetInfoBlocks(&tib, &pib);

    // Static, so that the thread function can be a lambda without captures, and volatile, so that
    // the loops read the values anew each time.
    static volatile int s_spin = 1, s_spinning = 0;
    HEV hev = 0;
    ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, FALSE), NO_ERROR);
    TID waiter = 0, spinner = 0;
    ASSERT_EQ(DosCreateThread(&waiter, [](ULONG h) { DosWaitEventSem(h, SEM_INDEFINITE_WAIT); }, hev, 0, 0x10000), NO_ERROR);
    ASSERT_EQ(DosCreateThread(&spinner, [](ULONG) {
        s_spinning = 1;
        while (s_spin) {}
    }, 0, 0, 0x10000), NO_ERROR);
    // Without this the first query could come before the spinner runs.
    while (!s_spinning)
        DosSleep(1);

    std::vector<char> buf(256 * 1024);
    const QSPREC *self = nullptr, *kid = nullptr;
    // The waiter and the child block soon after they start; the spinner never does.
    for (int round = 0; round < 1000; ++round) {
        ASSERT_EQ(DosQuerySysState(QS_PROCESS | QS_THREAD, 0, 0, 0, buf.data(), ULONG(buf.size())), NO_ERROR);
        // Each query overwrites the buffer, so the pointers of the round before must not be kept.
        self = kid = nullptr;
        for (const QSPREC *p : processRecords(buf.data())) {
            if (p->pid == pib->pib_ulpid)
                self = p;
            if (p->pid == child)
                kid = p;
        }
        ASSERT_TRUE(self && kid);
        const QSTREC *w = threadRecord(self, waiter), *k = threadRecord(kid, 1);
        if (w && w->state == QS_THREAD_BLOCKED && k && k->state == QS_THREAD_BLOCKED)
            break;
        DosSleep(10);
    }
    // Lets both threads end. The checks below read the snapshot in the buffer, which this does not
    // change.
    s_spin = 0;
    DosPostEventSem(hev);
    // The main thread, the waiter and the spinner.
    EXPECT_EQ(self->cTCB, 3u);
    ASSERT_TRUE(threadRecord(self, 1) && threadRecord(self, waiter) && threadRecord(self, spinner));
    EXPECT_EQ(threadRecord(self, 1)->state, QS_THREAD_RUNNING) << "the caller runs";
    EXPECT_EQ(threadRecord(self, waiter)->state, QS_THREAD_BLOCKED);
    EXPECT_EQ(threadRecord(self, spinner)->state, QS_THREAD_RUNNING);
    EXPECT_EQ(threadRecord(self, 1)->RecType, QS_THREAD_REC);
    EXPECT_EQ(kid->ppid, pib->pib_ulpid);
    ASSERT_GE(kid->cTCB, 1u);
    EXPECT_EQ(kid->pThrdRec[0].tid, 1u);
    EXPECT_EQ(kid->pThrdRec[0].state, QS_THREAD_BLOCKED) << "the child reads its input";
    // At least the three threads here and one in the child; other processes of the instance may
    // add more.
    EXPECT_GE(static_cast<const QSPTRREC *>(static_cast<void *>(buf.data()))->pGlobalRec->cThrds, 4u);

    // One process by its id; without threads; the errors.
    ASSERT_EQ(DosQuerySysState(QS_PROCESS | QS_THREAD, 0, child, 0, buf.data(), ULONG(buf.size())), NO_ERROR);
    // The buffer has been filled anew, so self and kid must not be used from here on.
    auto one = processRecords(buf.data());
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]->pid, child);
    ASSERT_EQ(DosQuerySysState(QS_PROCESS, 0, child, 0, buf.data(), ULONG(buf.size())), NO_ERROR);
    const QSPREC *bare = static_cast<const QSPTRREC *>(static_cast<void *>(buf.data()))->pProcRec;
    EXPECT_EQ(bare->pThrdRec, nullptr);
    // Without thread records the next record follows the process record directly. That is why this
    // looks at bare + 1 instead of calling processRecords.
    EXPECT_EQ(reinterpret_cast<const QSPREC *>(bare + 1)->RecType, QS_END);
    EXPECT_EQ(DosQuerySysState(QS_PROCESS | QS_THREAD, 0, 0, 0, buf.data(), 100), ULONG(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(DosQuerySysState(QS_PROCESS | QS_SEMAPHORE, 0, 0, 0, buf.data(), ULONG(buf.size())),
              ULONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DosQuerySysState(QS_PROCESS, 0, 0xFFF0, 0, buf.data(), ULONG(buf.size())), ULONG(ERROR_INVALID_PROCID));

    // Both threads have been released above; the semaphore is closed only after the waiter is done
    // with it.
    DosWaitThread(&waiter, DCWW_WAIT);
    DosWaitThread(&spinner, DCWW_WAIT);
    DosCloseEventSem(hev);
    ASSERT_EQ(DosKillProcess(DKP_PROCESS, child), NO_ERROR);
    RESULTCODES res{};
    PID ended = 0;
    // Collects the killed child, since other tests expect to find no children left over.
    DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &res, &ended, child);
}
