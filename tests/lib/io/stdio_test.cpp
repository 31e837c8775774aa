// Streams across real processes: each group of checks of the stream
// program runs in a child of its own; the lock protocol's fatal ends, the
// buffer of standard output on a device and on a file, and the ways a
// process ends with buffered output.
#include <fcntl.h>
#include <unistd.h>

#include "../sys/run_program.h"

namespace {

// The group ran and every check of it held.
void expectClean(const char *pszGroup)
{
    // The verdict comes back on standard error, which leaves standard output free as a stream
    // under test; the chars group checks that one separately.
    os2test::ChildRun r = diag::runClean("stdio_calls", pszGroup);
    EXPECT_EQ(r.err, "ok\n") << pszGroup;
}

TEST(Streams, TheTableGrowsByChunksAndReusesTheNewestSlots) { expectClean("table"); }
TEST(Streams, ModeStringsChooseAccessCreationAndTranslation) { expectClean("modes"); }
TEST(Streams, LocksOfThreadsWaitAndTryWithoutWaiting) { expectClean("lock-threads"); }
TEST(Streams, BufferingModesAndDirections) { expectClean("buffering"); }
TEST(Streams, FlushallSkipsAStreamAnotherThreadHolds) { expectClean("flushall"); }
TEST(Streams, PositionsInTextAndBinaryMode) { expectClean("positions"); }
TEST(Streams, ExecutableHeaders) { expectClean("headers"); }
TEST(Streams, CharactersLinesAndBlocks)
{
    os2test::ChildRun r = diag::runClean("stdio_calls", "chars");
    EXPECT_EQ(r.err, "ok\n");
    EXPECT_EQ(r.out, "\r\n") << "puts(\"\") in text mode";
}
TEST(Streams, ShortWritesStayForALaterFlush) { expectClean("short-writes"); }

TEST(Streams, BrokenLockProtocolEndsTheProcess)
{
    struct Case {
        const char *pszGroup;
        const char *pszText;
    } cases[] = {
        {"lock-twice", "\r\nLIBC fatal error - streams: unlock, 0 count\r\n"},
        {"version", "\r\nLIBC fatal error - streams: version error (stream version mismatch (too))\r\n"},
    };
    for (const Case &c : cases) {
        // run instead of runClean, since these groups have to end in an abort. The expected text
        // starts with "before", so a child that died earlier fails the case too.
        os2test::ChildRun r = diag::run("stdio_calls", c.pszGroup, {});
        os2test::expectAborted(r, std::string("before\n") + c.pszText);
    }
}

// Runs a command of the stream program with standard output on the host
// descriptor fdOut; its standard error.
std::string runWithOutput(const char *pszCommand, int fdOut, RESULTCODES *pResult = nullptr)
{
    // The child is started with 1 and 2 swapped, and the parent gets its own back right after. The
    // saved copies and both pipe ends are close-on-exec, so the child doesn't inherit them; dup2
    // clears that flag on 1 and 2, which it does inherit.
    int errPipe[2];
    EXPECT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
    int savedOut = fcntl(1, F_DUPFD_CLOEXEC, 0), savedErr = fcntl(2, F_DUPFD_CLOEXEC, 0);
    dup2(fdOut, 1);
    dup2(errPipe[1], 2);
    // DosExecPgm wants the program name, a NUL, the command line and two NULs:
    // "stdio_calls\0bufsize\0\0".
    std::string args = std::string("stdio_calls") + '\0' + pszCommand + '\0' + '\0';
    RESULTCODES rc{};
    char fail[64] = "";
    APIRET started = DosExecPgm(fail, sizeof(fail), EXEC_ASYNCRESULT, args.c_str(), nullptr, &rc,
                                os2test::program("stdio_calls").c_str());
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    // With 2 restored above, this is the parent's last write end. While one stays open, the read
    // end sees no end of file after the child has gone.
    close(errPipe[1]);
    os2test::Drain err(errPipe[0]);
    EXPECT_EQ(started, NO_ERROR) << fail;
    RESULTCODES result{};
    if (started == NO_ERROR) {
        PID ended;
        // For EXEC_ASYNCRESULT codeTerminate holds the child's process ID, not an ending; the real
        // termination and result codes come from this wait.
        EXPECT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &result, &ended, rc.codeTerminate), NO_ERROR);
    }
    if (pResult)
        *pResult = result;
    return err.take();
}

TEST(Streams, StandardOutputIsUnbufferedOnADeviceAndBufferedOnAFile)
{
    int fdNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // A size of 1 means that nothing gathers in the stream; the 0x2000 expected for the file below
    // is a buffer of 8192 bytes.
    EXPECT_EQ(runWithOutput("bufsize", fdNull), "size=00000001\nok\n");
    close(fdNull);
    int fdFile = open("bufsize.out", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_EQ(runWithOutput("bufsize", fdFile), "size=00002000\nok\n");
    close(fdFile);
    EXPECT_EQ(diag::readFile("bufsize.out"), "x");
}

TEST(Streams, GetsReadsLinesOfStandardInput)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    // Six bytes fit in the pipe without a reader, so this can't block. Closing the write end lets
    // "cd", which has no newline, finish at end of file.
    ASSERT_EQ(write(fds[1], "ab\r\ncd", 6), 6);
    close(fds[1]);
    int savedIn = fcntl(0, F_DUPFD_CLOEXEC, 0);
    dup2(fds[0], 0);
    close(fds[0]);
    int fdNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::string err = runWithOutput("gets", fdNull);
    dup2(savedIn, 0);
    close(savedIn);
    close(fdNull);
    EXPECT_EQ(err, "ok\n");
}

TEST(Streams, BufferedOutputSurvivesEveryEndingBut_exit)
{
    struct Case {
        const char *pszCommand;
        const char *pszExpected;
    } cases[] = {
        {"exit-main", "text"},     {"exit-exit", "text"},   {"exit-dosexit", "text"},
        {"exit-thread", "text"},   {"exit-_exit", ""},      {"exit-blocked", "text"},
    };
    for (const Case &c : cases) {
        os2test::StdinHold hold;
        int fd = open("ending.out", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        RESULTCODES result;
        // These commands print no "ok"; the evidence is the file, truncated for each case so that
        // the text of the one before can't pass. Even _exit, which loses the buffered text, must
        // count as a normal end, TC_EXIT.
        EXPECT_EQ(runWithOutput(c.pszCommand, fd, &result), "") << c.pszCommand;
        close(fd);
        EXPECT_EQ(result.codeTerminate, ULONG(TC_EXIT)) << c.pszCommand;
        EXPECT_EQ(diag::readFile("ending.out"), c.pszExpected) << c.pszCommand;
    }
}

TEST(Streams, AChildForkedWhileAThreadPrintsCanPrint)
{
    int fd = open("fork.out", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    RESULTCODES result;
    EXPECT_EQ(runWithOutput("fork-printing", fd, &result), "child\r\nok\n");
    close(fd);
    EXPECT_EQ(result.codeResult, 0u);
    std::string out = diag::readFile("fork.out");
    // How much the thread prints depends on timing, so one 'x' anywhere is enough.
    EXPECT_NE(out.find('x'), std::string::npos);
}

}  // namespace
