// Socket descriptors, select, device control and the vector and
// positional transfers in programs of the runtime, each group of checks in
// a process of its own; the stack errors as the socket layer maps them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <os2.h>
#include <stdlib.h>
#include <unistd.h>

#include "../sys/run_program.h"
#include "sys/tcpip_errors.h"

namespace {

void expectGroup(const char *pszProgram, const char *pszWord, const std::vector<std::string> &env = {})
{
    EXPECT_EQ(diag::runClean(pszProgram, pszWord, env).out, "");
}

}  // namespace

TEST(SocketErrors, StackErrorsBecomeErrnoValues)
{
    using corvx0::tcpip::errnoOfStackError;
    const struct {
        int iSockErr, iErrno;
    } aCases[] = {
        {10035, 35}, {10004, 4}, {10001, 1}, {10999, 999}, {11000, 88}, {9999, 88}, {10000, 88}, {0, 88}, {-1, 88},
    };
    for (const auto &c : aCases)
        EXPECT_EQ(errnoOfStackError(c.iSockErr), c.iErrno) << c.iSockErr;
}

TEST(Sockets, ADuplicateKeepsTheSocketUntilTheLastClose) { expectGroup("socket_calls", "dup"); }
TEST(Sockets, NonBlockingModeReachesTheStack) { expectGroup("socket_calls", "nonblock"); }
TEST(Sockets, AForkedChildKeepsASocketTheParentClosed) { expectGroup("socket_calls", "fork"); }
TEST(Sockets, AChildsExitLeavesTheParentsSocketOpen) { expectGroup("socket_calls", "stay"); }
TEST(Sockets, ASpawnedChildTakesASocketByNumber) { expectGroup("socket_calls", "spawn"); }
TEST(Sockets, AHiddenStackFailsWithEnosys)
{
    // The instance takes the hidden stacks from the first process that
    // looks at a stack: this one, whose environment names TCPIP32.
    HMODULE hmod = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, "SO32DLL", &hmod), NO_ERROR);
    ASSERT_NE(DosLoadModule(nullptr, 0, "TCPIP32", &hmod), NO_ERROR);
    expectGroup("socket_calls", "hidden");
}
TEST(Sockets, BothStacksInOneProcess) { expectGroup("socket_calls", "layers"); }
TEST(Sockets, BsdSelectOfBothStacks) { expectGroup("socket_calls", "bsdselect"); }
TEST(Sockets, ASignalEndsASocketSelect) { expectGroup("socket_calls", "interrupt"); }
TEST(Select, SleepsRefusesAndCountsLookAheadBytes) { expectGroup("socket_calls", "select"); }

TEST(Terminal, RequestsHandleTypesSpeedsAndNames)
{
    // A terminal as the program's standard input is its console.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    int saved = dup(0);
    dup2(slave, 0);
    close(slave);
    expectGroup("device_calls", "terminal");
    dup2(saved, 0);
    close(saved);
    close(master);
}
TEST(PositionalIo, PreadAndPwriteKeepThePosition) { expectGroup("device_calls", "positional"); }
TEST(VectorIo, ReadvAndWritevWithTheirLimits) { expectGroup("device_calls", "vector"); }
TEST(Trslash, TrailingSeparatorsAndTrailBytes) { expectGroup("device_calls", "trslash"); }
