// fork end to end between real processes.
#include <sched.h>

#include "run_program.h"

using diag::number;

// The memory checks' bits: everything the child found as the parent left it.
constexpr unsigned kChildFoundAll = 0xFFF;

TEST(Fork, ReturnsTwiceWithTheParentsMemory)
{
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        diag::ChildRun r = diag::run("fork_e2e", "", {});
        EXPECT_EQ(r.result.codeResult, 0u) << r.out << r.err;
        EXPECT_NE(number(r.out, "pid"), 0u) << r.out;
        EXPECT_LT(number(r.out, "pid"), 0x10000u);
        EXPECT_EQ(number(r.out, "wait"), 0u);
        EXPECT_EQ(number(r.out, "child_term"), 0u);
        // Data, bss, heap, a local, a 64 KiB array; its own pid, one thread
        // (the parent runs three), a sound heap, the environment, its
        // record in the shared process manager; pages the parent has zero,
        // over filled ones of the child's image and fresh ones.
        EXPECT_EQ(number(r.out, "child_result"), kChildFoundAll) << r.out;
        EXPECT_EQ(number(r.out, "data_kept"), 1u) << "the child's writes stay in the child";
        EXPECT_EQ(number(r.out, "check"), 0u);
        EXPECT_EQ(number(r.out, "embryos"), 0u);
    }
}

TEST(Fork, WithoutTheForkFlagItFailsWithENOSYS)
{
    diag::ChildRun r = diag::run("fork_e2e", "noflag", {});
    EXPECT_EQ(number(r.out, "pid"), 0xFFFFFFFFu) << r.out << r.err;
    EXPECT_EQ(number(r.out, "errno"), 78u);
    EXPECT_EQ(number(r.out, "check"), 0u);
    EXPECT_EQ(number(r.out, "embryos"), 0u);
}

TEST(Fork, AChildCallbackFailingInExecChildFailsTheFork)
{
    diag::ChildRun r = diag::run("fork_e2e", "fail-exec-child", {});
    EXPECT_EQ(number(r.out, "pid"), 0xFFFFFFFFu) << r.out << r.err;
    EXPECT_EQ(number(r.out, "errno"), 13u) << "the callback's errno";
    EXPECT_EQ(number(r.out, "check"), 0u);
    EXPECT_EQ(number(r.out, "embryos"), 0u);
}

TEST(Fork, AChildThatEndsMidExchangeFailsTheForkAtOnce)
{
    diag::ChildRun r = diag::run("fork_e2e", "exit-in-child", {});
    EXPECT_EQ(number(r.out, "pid"), 0xFFFFFFFFu) << r.out << r.err;
    EXPECT_NE(number(r.out, "errno"), 0u);
    EXPECT_LT(number(r.out, "elapsed"), 1000u) << "no wait for the time-out";
    EXPECT_EQ(number(r.out, "check"), 0u);
    EXPECT_EQ(number(r.out, "embryos"), 0u);
}

// The fork handle takes host room as the exchange fills it: a host with
// no room for it fails the fork, and no child or embryo is left.
TEST(Fork, AHostWithoutRoomForTheExchangeFailsTheForkWithENOMEM)
{
    std::string folder = std::string(getcwd(nullptr, 0)) + "/small";
    os2test::HostRun r = os2test::runHostCommand({OS2_BIN_DIR "/os2run", os2test::program("fork_e2e"), "noroom"},
                                                 os2test::onSmallFileSystem(folder, 16 << 20));
    if (!r.setupFailure.empty())
        GTEST_SKIP() << r.setupFailure;
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
    EXPECT_GT(number(r.out, "pieces"), 2u) << r.out;
    EXPECT_EQ(number(r.out, "pid"), 0xFFFFFFFFu) << r.out;
    EXPECT_EQ(number(r.out, "errno"), 12u) << r.out;
    EXPECT_EQ(number(r.out, "again"), 7u) << r.out;
    EXPECT_EQ(number(r.out, "check"), 0u);
    EXPECT_EQ(number(r.out, "embryos"), 0u);
}

// A fault in the child's rebuild fails the fork with EINTR at once; one in
// the parent's sends the child away before the program's handler runs.
TEST(Fork, AFaultDuringTheExchangeEndsTheForkOnBothSides)
{
    diag::ChildRun r = diag::run("fork_e2e", "fault-in-child", {});
    EXPECT_EQ(number(r.out, "pid"), 0xFFFFFFFFu) << r.out << r.err;
    EXPECT_EQ(number(r.out, "errno"), 4u);
    EXPECT_LT(number(r.out, "elapsed"), 10000u) << "no wait for the time-out";
    EXPECT_EQ(number(r.out, "check"), 0u);
    EXPECT_EQ(number(r.out, "embryos"), 0u);
    EXPECT_NE(r.err.find("LIBC fork: Child aborting fork()! rc=0xfffffffc"), std::string::npos) << r.err;

    r = diag::run("fork_e2e", "fault-in-parent", {});
    EXPECT_EQ(r.result.codeResult, 78u) << r.out << r.err;
    EXPECT_EQ(number(r.out, "fault_embryos"), 0u);
    EXPECT_EQ(r.out.find("pid="), std::string::npos) << "fork never returned";
}

// The child of a fork on a second thread is thread 1 on a copy of that
// thread's stack; returning from the thread function ends it cleanly.
TEST(Fork, FromASecondThread)
{
    struct Case {
        const char *pszMode;
        unsigned uResult;
    } const aCases[] = {{"thread-exit", 0x3F}, {"thread-return", 0}, {"os2-thread-return", 0}};
    for (const Case &c : aCases) {
        SCOPED_TRACE(c.pszMode);
        diag::ChildRun r = diag::run("fork_e2e", c.pszMode, {});
        EXPECT_EQ(r.result.codeResult, 0u) << r.out << r.err;
        EXPECT_LT(number(r.out, "pid"), 0x10000u) << r.out << r.err;
        EXPECT_EQ(number(r.out, "child_term"), 0u) << r.out << r.err;
        EXPECT_EQ(number(r.out, "child_result"), c.uResult);
        EXPECT_EQ(number(r.out, "check"), 0u);
        EXPECT_EQ(number(r.out, "embryos"), 0u);
        EXPECT_EQ(r.err, "");
    }
}

// Each owner's state in the child, over several forks in a row: the heaps
// though another thread of the parent was using the default one, a fast
// mutex of the parent's contended by two child threads.
TEST(Fork, OwnersHandTheirStateToTheChild)
{
    struct Case {
        const char *pszMode;
        unsigned uBits;
    } const aCases[] = {{"heaps", 0x3F}, {"fmutex", 0xF}, {"files", 0x7}, {"ids", 0x7}};
    for (const Case &c : aCases) {
        SCOPED_TRACE(c.pszMode);
        diag::ChildRun r = diag::run("fork_owners", c.pszMode, {});
        EXPECT_EQ(r.result.codeResult, 0u) << r.out << r.err;
        EXPECT_EQ(number(r.out, "rounds"), 8u) << r.out << r.err;
        EXPECT_EQ(number(r.out, "last"), c.uBits);
        EXPECT_EQ(number(r.out, "check"), 0u);
        if (!strcmp(c.pszMode, "files")) {
            EXPECT_EQ(number(r.out, "position"), 3u + 3u * 8u) << "the children shared the file position";
            EXPECT_EQ(number(r.out, "pipe_bytes"), 8u);
        }
        if (!strcmp(c.pszMode, "ids"))
            EXPECT_EQ(number(r.out, "seteuid"), 0u);
    }
}

TEST(Fork, AHandlerRegisteredBeforeForkCatchesAFaultInTheChild)
{
    diag::ChildRun r = diag::run("fork_e2e", "handler", {});
    EXPECT_EQ(number(r.out, "child_result"), 77u) << r.out << r.err;
}

TEST(Fork, WithTheLogOnEachSideWritesItsOwnLog)
{
    diag::ChildRun r = diag::run("fork_e2e", "", {"LIBC_LOGGING=ALL"});
    EXPECT_EQ(number(r.out, "child_result"), kChildFoundAll) << r.out << r.err;
    PID pidChild = PID(number(r.out, "pid"));
    std::string parentLog = diag::readFile(diag::logName(r.pid));
    std::string childLog = diag::readFile(diag::logName(pidChild));
    EXPECT_NE(parentLog.find("DosExecPgm created process"), std::string::npos) << parentLog.substr(0, 2000);
    EXPECT_FALSE(childLog.empty()) << "the child's own log";
    for (const std::string *log : {&parentLog, &childLog})
        for (const diag::LogLine &l : diag::reportLines(*log))
            EXPECT_NE(l.type, "Asrt") << l.text;
}

TEST(Fork, TrackedObjectsArriveInTheChild)
{
    diag::ChildRun r = diag::run("fork_e2e", "registry", {});
    // The bytes of an OBJ_FORK object, an event's two posts, a mutex owned
    // twice (and released twice).
    EXPECT_EQ(number(r.out, "child_result"), 0xFu) << r.out << r.err;
    EXPECT_EQ(number(r.out, "check"), 0u);
}

TEST(Fork, TheChildAndItsThreadsMayRunOnTheParentsProcessors)
{
    // Two processors of this test's own, which the program inherits.
    cpu_set_t all, two;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    CPU_ZERO(&two);
    for (int n = 0, c = 0; n < CPU_SETSIZE && c < 2; ++n)
        if (CPU_ISSET(n, &all)) {
            CPU_SET(n, &two);
            ++c;
        }
    if (CPU_COUNT(&two) < 2)
        GTEST_SKIP() << "one processor";
    ASSERT_EQ(sched_setaffinity(0, sizeof(two), &two), 0);
    diag::ChildRun r = diag::run("fork_e2e", "processors", {});
    sched_setaffinity(0, sizeof(all), &all);
    EXPECT_EQ(number(r.out, "before"), 2u) << r.out << r.err;
    EXPECT_EQ(number(r.out, "after"), 2u) << r.out;
    EXPECT_EQ(number(r.out, "child_result"), 2u | 2u << 8) << r.out;
}
