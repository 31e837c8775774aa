// Byte-range locks between processes (conflicts, a wait the holder ends, a
// wait a DosKillThread ends), the deny-mode marks that whole-file locks
// leave alone, file sizes, and the file-system calls of a thread killed in
// the middle of them.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fs_support.h"
#include "killed_in_call.h"
#include "os2test.h"

using namespace fstest;
using namespace os2test;

namespace {

constexpr ULONG kRW = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;
constexpr ULONG kForever = 0xFFFFFFFF;

APIRET lock(HFILE h, LONG off, LONG len, ULONG timeout = 0, ULONG flags = 0)
{
    FILELOCK none = {0, 0}, range = {off, len};
    return DosSetFileLocks(h, &none, &range, timeout, flags);
}

APIRET unlock(HFILE h, LONG off, LONG len)
{
    FILELOCK none = {0, 0}, range = {off, len};
    return DosSetFileLocks(h, &range, &none, 0, 0);
}

std::string holderSteps(const std::string &path, const std::string &lockSteps)
{
    return "open,0x42," + path + " " + lockSteps;
}

struct Waiter {
    HFILE h;
    volatile APIRET rc;
    volatile bool done;
    ULONG timeout = kForever;
    HEV ready = 0;      // posted once the handler stands
};

void APIENTRY waitForLock(ULONG arg)
{
    auto *w = reinterpret_cast<Waiter *>(arg);
    w->rc = lock(w->h, 0, 10, w->timeout);
    w->done = true;
}

ULONG APIENTRY continueTermination(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    return rep->ExceptionNum == XCPT_ASYNC_PROCESS_TERMINATE ? XCPT_CONTINUE_EXECUTION : XCPT_CONTINUE_SEARCH;
}

// The wait with a handler that continues the kill: the call returns.
void APIENTRY waitForLockWithHandler(ULONG arg)
{
    EXCEPTIONREGISTRATIONRECORD reg{nullptr, continueTermination};
    DosSetExceptionHandler(&reg);
    DosPostEventSem(reinterpret_cast<Waiter *>(arg)->ready);
    waitForLock(arg);
    DosUnsetExceptionHandler(&reg);
}

}  // namespace

TEST(FsLocks, ConflictsBetweenProcesses)
{
    makeFile("locked.dat", std::string(100, 'x'));
    std::string path = cwd() + "/locked.dat";
    Holder holder(holderSteps(path, "lock,10,20,0,0 lock,50,10,0,1"));
    ASSERT_EQ(field(holder.said, "open"), "00000000") << holder.said;
    HFILE h;
    ASSERT_EQ(openPath("locked.dat", kOpen, kRW, &h), NO_ERROR);
    struct Case {
        LONG off, len;
        ULONG flags;
        APIRET rc;
    } cases[] = {
        {0, 10, 0, NO_ERROR},                    // before the holder's range
        {15, 2, 0, ERROR_LOCK_VIOLATION},        // inside its exclusive range
        {29, 5, LOCK_SHARED, ERROR_LOCK_VIOLATION},
        {30, 5, 0, NO_ERROR},                    // just after it
        {55, 1, LOCK_SHARED, NO_ERROR},          // its shared range takes more readers
        {52, 1, 0, ERROR_LOCK_VIOLATION},        // but no writer
        {0, LONG(0xFFFFFFFF), 0, ERROR_LOCK_VIOLATION},  // the whole file
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.off);
        EXPECT_EQ(lock(h, c.off, c.len, 0, c.flags), c.rc);
    }
    // A bounded wait ends in a conflict when the holder keeps its lock.
    ULONG t0 = os2MsCount();
    EXPECT_EQ(lock(h, 12, 1, 150), ULONG(ERROR_LOCK_VIOLATION));
    EXPECT_GE(os2MsCount() - t0, 140u);

    EXPECT_EQ(lock(h, -1, 5), ULONG(ERROR_INVALID_PARAMETER));
    FILELOCKL none = {0, 0}, negative = {0, -5};
    EXPECT_EQ(DosSetFileLocksL(h, &none, &negative, 0, 0), ULONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(lock(h, 0, 5, 0, 0x10), ULONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(lock(999, 0, 5), ULONG(ERROR_INVALID_HANDLE));

    // The holder's end lets its locks go.
    holder.release();
    EXPECT_EQ(lock(h, 15, 2), NO_ERROR);
    // Locks are the handle's: another handle of this process conflicts, and
    // closing the handle lets them go.
    HFILE other;
    ASSERT_EQ(openPath("locked.dat", kOpen, kRW, &other), NO_ERROR);
    EXPECT_EQ(lock(other, 15, 2), ULONG(ERROR_LOCK_VIOLATION));
    EXPECT_EQ(unlock(h, 15, 2), NO_ERROR);
    EXPECT_EQ(lock(other, 15, 2), NO_ERROR);
    DosClose(other);
    EXPECT_EQ(lock(h, 15, 2), NO_ERROR);
    // Unlock and lock in one call: the range moves.
    FILELOCK from = {15, 2}, to = {40, 2};
    EXPECT_EQ(DosSetFileLocks(h, &from, &to, 0, 0), NO_ERROR);
    DosClose(h);
}

// A wait for ever ends when the holder lets go, or with the thread when
// DosKillThread ends it.
TEST(FsLocks, WaitsEndWithTheHolderOrAKill)
{
    makeFile("wait.dat", std::string(20, 'w'));
    std::string path = cwd() + "/wait.dat";
    HFILE h;
    ASSERT_EQ(openPath("wait.dat", kOpen, kRW, &h), NO_ERROR);
    {
        Holder holder(holderSteps(path, "lock,0,10,0,0"));
        ASSERT_EQ(field(holder.said, "lock"), "00000000") << holder.said;
        Waiter w{h, ~APIRET(0), false, kForever};
        TID tid;
        ASSERT_EQ(DosCreateThread(&tid, waitForLock, ULONG(&w), 0, 0x10000), NO_ERROR);
        holder.release();
        TID wait = tid;
        // A thread that has ended already cannot be waited for any more.
        APIRET rcWait = DosWaitThread(&wait, DCWW_WAIT);
        ASSERT_TRUE(rcWait == NO_ERROR || rcWait == ERROR_INVALID_THREADID) << rcWait;
        EXPECT_TRUE(w.done);
        EXPECT_EQ(w.rc, NO_ERROR) << "the lock came once the holder ended";
    }
    EXPECT_EQ(unlock(h, 0, 10), NO_ERROR);
    {
        Holder holder(holderSteps(path, "lock,0,10,0,0"));
        ASSERT_EQ(field(holder.said, "lock"), "00000000") << holder.said;
        Waiter w{h, ~APIRET(0), false, kForever};
        TID tid;
        ASSERT_EQ(DosCreateThread(&tid, waitForLock, ULONG(&w), 0, 0x10000), NO_ERROR);
        ASSERT_EQ(DosKillThread(tid), NO_ERROR);
        TID wait = tid;
        APIRET rcWait = DosWaitThread(&wait, DCWW_WAIT);
        ASSERT_TRUE(rcWait == NO_ERROR || rcWait == ERROR_INVALID_THREADID) << "the kill ended the wait: " << rcWait;
        EXPECT_FALSE(w.done) << "the thread ended inside the call";
        EXPECT_EQ(lock(h, 0, 10), ULONG(ERROR_LOCK_VIOLATION)) << "the holder still holds it";

        // A thread whose handler continues sees the event end its wait,
        // for ever or bounded.
        for (ULONG timeout : {kForever, 60000ul}) {
            SCOPED_TRACE(timeout);
            Waiter c{h, ~APIRET(0), false, timeout};
            ASSERT_EQ(DosCreateEventSem(nullptr, &c.ready, 0, FALSE), NO_ERROR);
            ASSERT_EQ(DosCreateThread(&tid, waitForLockWithHandler, ULONG(&c), 0, 0x10000), NO_ERROR);
            ASSERT_EQ(DosWaitEventSem(c.ready, SEM_INDEFINITE_WAIT), NO_ERROR);
            ASSERT_EQ(DosKillThread(tid), NO_ERROR);
            wait = tid;
            // The handler lets the thread return and end, maybe before the
            // wait begins.
            rcWait = DosWaitThread(&wait, DCWW_WAIT);
            ASSERT_TRUE(rcWait == NO_ERROR || rcWait == ERROR_INVALID_THREADID) << rcWait;
            EXPECT_TRUE(c.done);
            EXPECT_EQ(c.rc, ULONG(ERROR_INTERRUPT));
            DosCloseEventSem(c.ready);
        }
    }
    DosClose(h);
}

// A whole-file lock stops below the deny-mode marks: it conflicts with no
// other open, and its unlock leaves the handle's deny mode in force.
TEST(FsLocks, WholeFileLocksLeaveTheDenyModes)
{
    makeFile("deny.dat", "abc");
    HFILE h;
    ASSERT_EQ(openPath("deny.dat", kOpen, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYWRITE, &h), NO_ERROR);
    FILELOCKL none = {0, 0}, whole = {0, 0x7FFFFFFFFFFFFFFFLL};
    ASSERT_EQ(DosSetFileLocksL(h, &none, &whole, 0, 0), NO_ERROR);
    ASSERT_EQ(DosSetFileLocksL(h, &whole, &none, 0, 0), NO_ERROR);
    ChildRun r = runChild("fs_agent", "open,0x42," + cwd() + "/deny.dat open,0x40," + cwd() + "/deny.dat");
    EXPECT_NE(r.out.find("open=00000020\nopen=00000000\n"), std::string::npos)
        << "writers still refused, readers let in: " << r.out;
    DosClose(h);
}

TEST(FsLocks, TheLongFormCanBeRefused)
{
    makeFile("l.dat", "x");
    HFILE h;
    ASSERT_EQ(openPath("l.dat", kOpen, kRW, &h), NO_ERROR);
    FILELOCKL none = {0, 0}, range = {0, 1};
    EXPECT_EQ(DosSetFileLocksL(h, &none, &range, 0, 0), ULONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(lock(h, 0, 1), NO_ERROR) << "the 32-bit form works";
    DosClose(h);
}

TEST(FsSizes, GrowthIsZeroedOrPatternedAsTheDriveSays)
{
    mkdir("ram", 0755);
    ASSERT_EQ(os2SetDrive(18, (cwd() + "/ram").c_str(), "RAMFS"), NO_ERROR);
    for (const char *name : {"zero.dat", "R:\\pattern.dat"}) {
        SCOPED_TRACE(name);
        HFILE h;
        ASSERT_EQ(openPath(name, kCreate, kRW, &h), NO_ERROR);
        ULONG cb;
        ASSERT_EQ(DosWrite(h, "abc", 3, &cb), NO_ERROR);
        ASSERT_EQ(DosSetFileSize(h, 40000), NO_ERROR);
        FILESTATUS3 st;
        ASSERT_EQ(DosQueryFileInfo(h, FIL_STANDARD, &st, sizeof(st)), NO_ERROR);
        EXPECT_EQ(st.cbFile, 40000u);
        ULONG pos;
        ASSERT_EQ(DosSetFilePtr(h, 0, FILE_BEGIN, &pos), NO_ERROR);
        std::string data(40000, '?');
        ASSERT_EQ(DosRead(h, data.data(), 40000, &cb), NO_ERROR);
        ASSERT_EQ(cb, 40000u);
        EXPECT_EQ(data.substr(0, 3), "abc");
        bool zeros = data.find_first_not_of('\0', 3) == std::string::npos;
        bool filled = data.find('\0', 3) == std::string::npos;
        if (name[0] == 'R')
            EXPECT_TRUE(filled) << "a RAM disk leaves what lay there";
        else
            EXPECT_TRUE(zeros);
        ASSERT_EQ(DosSetFileSizeL(h, 2), NO_ERROR);
        ASSERT_EQ(DosQueryFileInfo(h, FIL_STANDARD, &st, sizeof(st)), NO_ERROR);
        EXPECT_EQ(st.cbFile, 2u);
        EXPECT_EQ(DosSetFileSizeL(h, -1), ULONG(ERROR_INVALID_PARAMETER));
        DosClose(h);
        ASSERT_EQ(openPath(name, kOpen, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &h), NO_ERROR);
        EXPECT_EQ(DosSetFileSize(h, 10), ULONG(ERROR_ACCESS_DENIED));
        DosClose(h);
    }
}

// Threads killed inside the calls that take the file services' locks (the
// current directories, a file's list, the search table, the lock
// companions) leave the calls working.
TEST(FsLocks, AThreadKilledInACallLeavesTheCallsWorking)
{
    mkdir("kdir", 0755);
    makeFile("kdir\\k.dat", "k");
    static HFILE h;
    static std::string home;
    home = cwd();
    ASSERT_EQ(openPath("kdir\\k.dat", kOpen, kRW, &h), NO_ERROR);
    // The lists are made beforehand: a round calls nothing but the file
    // services, as a kill outside them (in the host's heap, say) may leave
    // what it interrupted half done.
    static Bytes fea, gea, found;
    fea = feaList({{"K", std::string(100, 'k')}});
    gea = geaList({"K"});
    found.assign(4096, 0);
    expectCallsWorkAfterKills(
        [](void *) -> APIRET {
            if (APIRET rc = DosSetCurrentDir("kdir"))
                return rc;
            if (APIRET rc = DosSetCurrentDir(".."))
                return rc;
            EAOP2 set = {nullptr, reinterpret_cast<PFEA2LIST>(fea.data()), 0};
            if (APIRET rc = DosSetPathInfo("kdir\\k.dat", FIL_QUERYEASIZE, &set, sizeof(set), 0))
                return rc;
            ULONG room = ULONG(found.size());
            memcpy(found.data(), &room, 4);
            EAOP2 query = {reinterpret_cast<PGEA2LIST>(gea.data()), reinterpret_cast<PFEA2LIST>(found.data()), 0};
            if (APIRET rc = DosQueryPathInfo("kdir\\k.dat", FIL_QUERYEASFROMLIST, &query, sizeof(query)))
                return rc;
            alignas(4) char buf[256];
            HDIR hdir = HDIR_CREATE;
            ULONG count = 1;
            if (APIRET rc = DosFindFirst("kdir\\*", &hdir, 0, buf, sizeof(buf), &count, FIL_STANDARD))
                return rc;
            DosFindClose(hdir);
            if (APIRET rc = lock(h, 0, 1))
                return rc;
            return unlock(h, 0, 1);
        },
        nullptr, [](void *) {
            unlock(h, 0, 1);
            DosSetCurrentDir(home.c_str());  // where a killed round may have left it
        });
    DosClose(h);
}

// Processes killed outright while they change their current directories
// and a file's list leave both sound: the list holds one whole value and
// the calls of others go on.
TEST(FsLocks, ProcessesKilledInTheMiddleLeaveTheStoreSound)
{
    makeFile("churn.dat", "c");
    std::string path = cwd() + "/churn.dat";
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        std::string args = std::string("fs_agent") + '\0' + "churn," + path + '\0' + '\0';
        std::string exe = "C:" + program("fs_agent");
        StdoutCapture cap;
        RESULTCODES rc{};
        char fail[64] = "";
        ASSERT_EQ(DosExecPgm(fail, sizeof(fail), EXEC_ASYNCRESULT, args.c_str(), nullptr, &rc, exe.c_str()),
                  NO_ERROR);
        // A different number of rounds each time, so that the kill falls
        // on different steps.
        std::string said = cap.readUntil("ready\n" + std::string(size_t(1 + i * 7), '.'));
        int host = os2QueryHostPid(rc.codeTerminate);
        ASSERT_GT(host, 0);
        kill(host, SIGKILL);
        RESULTCODES end{};
        PID ended;
        ASSERT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &end, &ended, rc.codeTerminate), NO_ERROR);

        std::vector<Ea> got;
        ASSERT_EQ(queryEas("churn.dat", {"CHURN"}, &got), NO_ERROR);
        ASSERT_EQ(got.size(), 1u);
        const std::string &v = got[0].value;
        EXPECT_TRUE(v.size() == 100 || v.size() == 5000) << v.size();
        if (!v.empty())
            EXPECT_EQ(v.find_first_not_of(v[0]), std::string::npos) << "one round's whole value";
        ASSERT_EQ(setEas("churn.dat", {{"CHURN", "mine"}}), NO_ERROR) << "the list's lock was let go";
        ASSERT_EQ(DosSetCurrentDir("."), NO_ERROR) << "the directories' lock was let go";
    }
}
