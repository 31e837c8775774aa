// Fast mutexes under contention in real threads, their set-up on first
// use, do-not-wait requests, the must-complete variant, and the fatal
// cases and the shared form in real processes.
#include <os2/hostbridge.h>
#include <signal.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "corvx0_process.h"

using namespace corvx0test;

namespace {

// Threads take the mutex in turns and touch a counter with a
// non-atomic read, pause and write inside it.
void hammer(LibFmutex *m, int cThreads, int cRounds)
{
    std::atomic<int> inside{0}, overlaps{0};
    volatile int counter = 0;
    {
        std::vector<std::unique_ptr<Os2Thread>> threads;
        for (int t = 0; t < cThreads; ++t)
            threads.push_back(std::make_unique<Os2Thread>([&] {
                for (int i = 0; i < cRounds; ++i) {
                    ASSERT_EQ(request(m), 0u);
                    if (inside.fetch_add(1) != 0)
                        overlaps++;
                    int v = counter;
                    if (i % 8 == 0)
                        DosSleep(0);
                    counter = v + 1;
                    inside.fetch_sub(1);
                    ASSERT_EQ(release(m), 0u);
                }
            }));
    }
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(counter, cThreads * cRounds);
    EXPECT_EQ(m->fs, kFsAvailable);
    EXPECT_EQ(m->Owner, 0u);
}

}  // namespace

TEST(Fmutex, CreateFillsTheRecord)
{
    LibFmutex m;
    memset(&m, 0x55, sizeof(m));
    ASSERT_EQ(_fmutex_create2(&m, 0, "test mutex"), 0u);
    EXPECT_NE(m.hev, 0u);
    EXPECT_EQ(m.fs, kFsAvailable);
    EXPECT_EQ(m.flags, 0);
    EXPECT_EQ(m.padding[0], 'f');
    EXPECT_EQ(m.padding[1], 'm');
    EXPECT_EQ(m.Owner, 0u);
    EXPECT_STREQ(m.pszDesc, "test mutex");
    EXPECT_EQ(_fmutex_close(&m), 0u);
    static_assert(sizeof(LibFmutex) == 16);
}

// Every event semaphore of a fast mutex is in the fork registry, so that
// a forked child gets it back: made by the creation and by the set-up on
// first use, opened by _fmutex_open, gone again with the close.
TEST(Fmutex, EventSemaphoresAreInTheForkRegistry)
{
    constexpr int kEventCreate = 5, kEventOpen = 6;
    auto recorded = [](int type, ULONG hev) {
        DosExEntry *p = __libc_dosexFind(type, hev);
        bool found = p && p->au[0] == hev;
        if (p)
            __libc_dosexRelease(p);
        return found;
    };
    LibFmutex priv, shared;
    ASSERT_EQ(_fmutex_create2(&priv, 0, "private"), 0u);
    ASSERT_EQ(_fmutex_create2(&shared, kFlagShared, "shared"), 0u);
    EXPECT_TRUE(recorded(kEventCreate, priv.hev));
    EXPECT_TRUE(recorded(kEventOpen, shared.hev));

    LibFmutex automatic = {0, kFsStatic, 0, {'f', 'm'}, 0, "static"};
    ASSERT_EQ(request(&automatic), 0u);
    EXPECT_TRUE(recorded(kEventCreate, automatic.hev));
    EXPECT_EQ(release(&automatic), 0u);

    // Another opening of the shared one: the record stays until the last close.
    ASSERT_EQ(_fmutex_open(&shared), 0u);
    EXPECT_EQ(_fmutex_close(&shared), 0u);
    EXPECT_EQ(_fmutex_close(&shared), 0u);
    EXPECT_FALSE(recorded(kEventOpen, shared.hev));
    for (LibFmutex *m : {&priv, &automatic}) {
        ULONG hev = m->hev;
        EXPECT_EQ(_fmutex_close(m), 0u);
        EXPECT_FALSE(recorded(kEventCreate, hev));
    }
}

TEST(Fmutex, OwnerIsProcessAndThread)
{
    LibFmutex m;
    ASSERT_EQ(_fmutex_create2(&m, 0, "owner"), 0u);
    ASSERT_EQ(request(&m), 0u);
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    EXPECT_EQ(m.Owner, (pib->pib_ulpid << 16) | tib->tib_ptib2->tib2_ultid);
    EXPECT_EQ(m.fs, kFsOwned);
    EXPECT_EQ(release(&m), 0u);
    EXPECT_EQ(m.Owner, 0u);
    _fmutex_close(&m);
}

TEST(Fmutex, ContendedByManyThreadsExcludesAndWakes)
{
    LibFmutex m;
    ASSERT_EQ(_fmutex_create2(&m, 0, "contended"), 0u);
    hammer(&m, 8, 2000);
    _fmutex_close(&m);
}

TEST(Fmutex, MustCompleteVariantExcludesAndLeavesTheSection)
{
    LibFmutex m;
    ASSERT_EQ(_fmutex_create2(&m, kFlagMustComplete, "must complete"), 0u);
    // Held: the owner is inside a must-complete section; released: out.
    ASSERT_EQ(request(&m), 0u);
    EXPECT_EQ(os2CurrentTib()->tib_ptib2->tib2_usMCCount, 1);
    ASSERT_EQ(release(&m), 0u);
    EXPECT_EQ(os2CurrentTib()->tib_ptib2->tib2_usMCCount, 0);
    hammer(&m, 4, 500);
    _fmutex_close(&m);
}

TEST(Fmutex, StaticMutexSetsItselfUpOnceUnderARace)
{
    // The lowest free private handle before the race.
    HEV probe;
    ASSERT_EQ(DosCreateEventSem(nullptr, &probe, 0, FALSE), NO_ERROR);
    const HEV first = probe;
    DosCloseEventSem(probe);

    LibFmutex m = {0, kFsStatic, 0, {'f', 'm'}, 0, "static"};
    std::atomic<int> ready{0}, go{0}, owners{0}, maxOwners{0};
    {
        std::vector<std::unique_ptr<Os2Thread>> threads;
        for (int t = 0; t < 2; ++t)
            threads.push_back(std::make_unique<Os2Thread>([&] {
                ready++;
                while (!go.load())
                    ;
                ASSERT_EQ(request(&m), 0u);
                int n = owners.fetch_add(1) + 1;
                if (n > maxOwners.load())
                    maxOwners = n;
                DosSleep(5);
                owners.fetch_sub(1);
                ASSERT_EQ(release(&m), 0u);
            }));
        ASSERT_TRUE(eventually([&] { return ready.load() == 2; }));
        go = 1;
    }
    EXPECT_EQ(maxOwners.load(), 1);
    EXPECT_EQ(m.fs, kFsAvailable);
    ASSERT_NE(m.hev, 0u);
    // Exactly one semaphore survived: the next free handle is the one the
    // mutex does not hold.
    ASSERT_EQ(DosCreateEventSem(nullptr, &probe, 0, FALSE), NO_ERROR);
    EXPECT_NE(probe, m.hev);
    EXPECT_EQ(probe, m.hev == first ? first + 1 : first);
    DosCloseEventSem(probe);
    _fmutex_close(&m);
}

TEST(Fmutex, NoWaitRequestOnAnOwnedMutexKeepsTheWaitersMark)
{
    LibFmutex m;
    ASSERT_EQ(_fmutex_create2(&m, 0, "nowait"), 0u);
    std::atomic<int> held{0}, done{0}, gotIt{0};
    Os2Thread owner([&] {
        request(&m);
        held = 1;
        while (!done.load())
            DosSleep(1);
        release(&m);
    });
    ASSERT_TRUE(eventually([&] { return held.load() == 1; }));
    EXPECT_EQ(request(&m, kRequestNoWait), 287u);  // ERROR_MUTEX_OWNED
    EXPECT_EQ(m.fs, kFsOwned);

    Os2Thread waiter([&] {
        request(&m);
        gotIt = 1;
        release(&m);
    });
    ASSERT_TRUE(eventually([&] { return m.fs == kFsOwnedWaiters; }));
    EXPECT_EQ(request(&m, kRequestNoWait), 287u);
    EXPECT_EQ(m.fs, kFsOwnedWaiters);
    done = 1;
    owner.join();
    waiter.join();
    EXPECT_EQ(gotIt.load(), 1);
    EXPECT_EQ(request(&m, kRequestNoWait), 0u);
    EXPECT_EQ(release(&m), 0u);
    _fmutex_close(&m);
}

TEST(Fmutex, WaiterWhosePostWentMissingTakesTheFreedMutex)
{
    // Owned in the state only (no owner stored), then freed without a
    // post: the waiter's timeout finds no owner and tries again rather
    // than fail.
    LibFmutex m;
    ASSERT_EQ(_fmutex_create2(&m, 0, "missed post"), 0u);
    m.fs = kFsOwned;
    std::atomic<int> done{0};
    std::atomic<unsigned> rc{~0u};
    Os2Thread waiter([&] {
        rc = request(&m);
        done = 1;
    });
    ASSERT_TRUE(eventually([&] { return m.fs == kFsOwnedWaiters; }));
    __atomic_store_n(&m.fs, kFsAvailable, __ATOMIC_SEQ_CST);
    waiter.join();
    EXPECT_EQ(rc.load(), 0u);
    EXPECT_EQ(m.fs, kFsOwnedWaiters);
    EXPECT_EQ(release(&m), 0u);
    _fmutex_close(&m);
}

TEST(Fmutex, UninitialisedMutexIsRefused)
{
    LibFmutex m = {};
    EXPECT_EQ(request(&m), 6u);  // ERROR_INVALID_HANDLE
    LibFmutex mc = {};
    mc.flags = kFlagMustComplete;
    EXPECT_EQ(request(&mc), 6u);
    EXPECT_EQ(os2CurrentTib()->tib_ptib2->tib2_usMCCount, 0);
}

TEST(Fmutex, DummyWorksWithoutSemaphore)
{
    LibFmutex m;
    _fmutex_dummy(&m);
    EXPECT_EQ(m.hev, 0u);
    EXPECT_EQ(m.flags, 4);
    EXPECT_STREQ(m.pszDesc, "dummy");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(request(&m), 0u);
        EXPECT_EQ(release(&m), 0u);
    }
    EXPECT_EQ(m.hev, 0u);
}

TEST(Fmutex, RecursiveRequestPanics)
{
    ChildRun r = runProgram("fmx_calls", "recursive");
    EXPECT_NE(r.out.find("requested once\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("requested twice"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("fmutex deadlock: Recursive mutex!"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Desc=\"recursive\""), std::string::npos) << r.err;
    EXPECT_NE(r.result.codeTerminate | r.result.codeResult, 0u);
}

TEST(Fmutex, RecursiveRequestWhileEndingFails)
{
    ChildRun r = runProgram("fmx_calls", "recursive-ending");
    EXPECT_NE(r.out.find("rc=ffffffff\n"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.err.find("fmutex deadlock"), std::string::npos) << r.err;
}

TEST(Fmutex, DeadOwnerIsDetected)
{
    ChildRun r = runProgram("fmx_calls", "dead-owner");
    EXPECT_NE(r.out.find("owner ended\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("fmutex deadlock: Owner died!"), std::string::npos) << r.err;
    EXPECT_NE(r.result.codeTerminate | r.result.codeResult, 0u);
}

TEST(Fmutex, DeadOwnerWhileEndingGivesOwnerDied)
{
    ChildRun r = runProgram("fmx_calls", "dead-owner-ending");
    EXPECT_NE(r.out.find("rc=00000069\n"), std::string::npos) << r.out << r.err;  // ERROR_SEM_OWNER_DIED
}

TEST(Fmutex, AbortWithoutMutexWritesTheOperationOnly)
{
    ChildRun r = runProgram("fmx_calls", "abort");
    os2test::expectAborted(r, "\r\n_fmutex operation failed: some op\r\n");
}

TEST(Fmutex, AbortNamesTheMutex)
{
    ChildRun r = runProgram("fmx_calls", "abort-named");
    os2test::expectAborted(r, "\r\n_fmutex operation failed: named one release\r\n");
}

TEST(Fmutex, CheckedOperationFailureIsFatal)
{
    ChildRun r = runProgram("fmx_calls", "checked-open");
    os2test::expectAborted(r, "\r\n_fmutex operation failed: closed open\r\n");
}

TEST(Fmutex, SharedMutexExcludesAcrossProcesses)
{
    ChildRun r = runProgram("fmx_shared", "parent");
    EXPECT_NE(r.out.find("overlaps=00000000\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("counter=00001770\n"), std::string::npos) << r.out << r.err;  // 3 processes x 2000
    EXPECT_EQ(r.result.codeResult, 0u) << r.err;
}

// A shared mutex whose owner process was killed outright: a waiter in a
// third process notices it at an owner check and ends in the same report
// as for a private mutex, instead of waiting for good. So it does when the
// kill came between the exchange of the state and the store of the owner:
// the mutex stays owned by nobody for a whole wait after the first check.
TEST(Fmutex, SharedMutexOfAKilledOwnerProcessIsDetected)
{
    for (const char *holderMode : {"holder", "halftaken"}) {
        SCOPED_TRACE(holderMode);
        std::string args = std::string("fmx_shared") + '\0' + holderMode + '\0' + '\0';
        RESULTCODES rc{};
        char fail[64] = "";
        ASSERT_EQ(DosExecPgm(fail, sizeof(fail), EXEC_ASYNCRESULT, args.c_str(), nullptr, &rc,
                             os2test::program("fmx_shared").c_str()),
                  NO_ERROR);
        const PID holder = rc.codeTerminate;
        PVOID pv = nullptr;
        ASSERT_TRUE(eventually([&] {
            return DosGetNamedSharedMem(&pv, "\\SHAREMEM\\CORVX0\\FMXDEAD", PAG_READ | PAG_WRITE) == NO_ERROR;
        }));
        auto *m = static_cast<LibFmutex *>(pv);
        auto *held = reinterpret_cast<volatile int *>(m + 1);
        ASSERT_TRUE(eventually([&] { return __atomic_load_n(held, __ATOMIC_SEQ_CST) == 1; }));
        ASSERT_EQ(_fmutex_open(m), 0u);  // the event semaphore outlives its maker
        ASSERT_EQ(kill(os2QueryHostPid(holder), SIGKILL), 0);
        PID ended = 0;
        ASSERT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rc, &ended, holder), NO_ERROR);
        EXPECT_EQ(rc.codeTerminate, ULONG(TC_KILLPROCESS));
        EXPECT_EQ(m->fs, kFsOwned);

        int errPipe[2];
        ASSERT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
        int savedErr = fcntl(2, F_DUPFD_CLOEXEC, 0);
        dup2(errPipe[1], 2);
        args = std::string("fmx_shared") + '\0' + "waiter" + '\0' + '\0';
        APIRET started = DosExecPgm(fail, sizeof(fail), EXEC_ASYNCRESULT, args.c_str(), nullptr, &rc,
                                    os2test::program("fmx_shared").c_str());
        dup2(savedErr, 2);
        close(savedErr);
        close(errPipe[1]);
        os2test::Drain err(errPipe[0]);
        ASSERT_EQ(started, NO_ERROR) << fail;
        const PID waiter = rc.codeTerminate;
        // The waiter's owner checks come every 3 s; a minute is the margin
        // of a loaded machine. One that still waits then is ended.
        APIRET rcWait = ERROR_CHILD_NOT_COMPLETE;
        for (ULONG t0 = os2MsCount(); rcWait == ERROR_CHILD_NOT_COMPLETE && os2MsCount() - t0 < 60000; DosSleep(10))
            rcWait = DosWaitChild(DCWA_PROCESS, DCWW_NOWAIT, &rc, &ended, waiter);
        if (rcWait != NO_ERROR) {
            DosKillProcess(DKP_PROCESS, waiter);
            DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rc, &ended, waiter);
        }
        std::string text = err.take();
        _fmutex_close(m);
        DosFreeMem(pv);
        ASSERT_EQ(rcWait, NO_ERROR) << "the waiter still waited for the dead owner";
        EXPECT_NE(text.find("fmutex deadlock: Owner died!"), std::string::npos) << text;
        EXPECT_NE(text.find("Desc=\"dead owner\""), std::string::npos) << text;
        EXPECT_EQ(rc.codeResult, 127u) << text;
    }
}

TEST(Smutex, TakenLockWaitsForItsRelease)
{
    volatile unsigned char spin = 0;
    std::atomic<int> held{0}, waiting{0}, released{0};
    Os2Thread holder([&] {
        __atomic_exchange_n(&spin, 1, __ATOMIC_ACQUIRE);
        held = 1;
        // Let go only once the other thread has found the lock taken.
        while (!waiting.load())
            DosSleep(1);
        released = 1;
        __atomic_store_n(&spin, 0, __ATOMIC_RELEASE);
    });
    ASSERT_TRUE(eventually([&] { return held.load() == 1; }));
    // The inline request found it taken: the slow path returns once it is
    // the caller's, which is after the holder let go.
    ASSERT_NE(__atomic_exchange_n(&spin, 1, __ATOMIC_ACQUIRE), 0);
    waiting = 1;
    _smutex_request_internal(&spin);
    EXPECT_EQ(released.load(), 1);
    EXPECT_EQ(spin, 1);
    holder.join();
}

TEST(Smutex, TakenLockWhileEndingPanics)
{
    ChildRun r = runProgram("fmx_calls", "smutex-ending");
    EXPECT_EQ(r.out.find("spin lock taken"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("smutex deadlock: "), std::string::npos) << r.err;
}
