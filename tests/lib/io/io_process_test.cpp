// Transfers across real processes: text mode through a pipe to another
// process, the end of a pipe whose writer exited, SIGPIPE, and keys read
// from a pseudo terminal.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "../sys/run_program.h"

namespace {

TEST(IoProcess, TextModeReachesAPipeReaderAsCrLf)
{
    // The program's output goes through a pipe to this process, which sees the bytes after text
    // mode has turned "\n" into "\r\n".
    os2test::Os2runResult r = os2test::runThroughOs2run("io_calls", {"write-x"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "x\r\n");
}

TEST(IoProcess, APipeEndsWhenItsWriterExits)
{
    os2test::ChildRun r = diag::run("io_calls", "pipe-reader", {});
    EXPECT_EQ(os2test::field(r.out, "exec"), "00000000");
    // Hex of the bytes read: 78 is x, 0d 0a the line end.
    EXPECT_EQ(os2test::field(r.out, "bytes"), "780d0a");
    // The read after the last byte returns 0, the end of the pipe, instead of waiting for more.
    EXPECT_EQ(os2test::field(r.out, "last"), "00000000");
    EXPECT_EQ(os2test::field(r.out, "child"), "00000000");
}

TEST(IoProcess, AWriteIntoAClosedPipeEndsTheProcess)
{
    os2test::ChildRun r = diag::run("io_calls", "sigpipe", {});
    EXPECT_NE(r.out.find("before"), std::string::npos);
    EXPECT_EQ(r.out.find("after"), std::string::npos);
    // The process is ended by the signal, not by an exit of its own, so "after" is never printed.
    EXPECT_EQ(r.result.codeTerminate, ULONG(TC_KILLPROCESS));
}

TEST(IoProcess, KeysComeFromTheKeyboardWithExtendedKeysInTwoCalls)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    // The child takes its keyboard from handle 0. The old handle is kept and put back once the
    // child is done.
    int saved = dup(0);
    dup2(slave, 0);
    close(slave);
    // ESC [ A is the Up key. The program gets 71 for q, then 0 and 48 for the one extended key,
    // and -1 when nothing is left.
    ASSERT_EQ(write(master, "q\x1b[A", 4), 4);
    os2test::ChildRun r = diag::run("io_calls", "kbd", {});
    dup2(saved, 0);
    close(saved);
    close(master);
    EXPECT_EQ(r.out.substr(0, 1), "q") << "echoed on handle 1";
    EXPECT_EQ(os2test::field(r.out, "a"), "00000071");
    EXPECT_EQ(os2test::field(r.out, "b"), "00000000");
    EXPECT_EQ(os2test::field(r.out, "c"), "00000048");
    EXPECT_EQ(os2test::field(r.out, "d"), "ffffffff");
}

}  // namespace
