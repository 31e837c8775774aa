// Signal-safe semaphores: a shared mutex whose owner process was killed
// is recovered by the next locker, sleepers woken together, a sleep that
// a signal interrupts, and a sleep on a thread without a thread block.
#include <fcntl.h>
#include <os2/thread.h>
#include <os2/hostbridge.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "../../platform/programs/thread_waits.h"
#include "run_program.h"

extern "C" {
// A lock may overwrite hmtx with a new handle while other threads and processes use the same
// record. That is why the field is volatile, and why the tests read it again after a lock instead
// of trusting an earlier copy.
struct SafeMtx {
    volatile unsigned long hmtx;
    unsigned long fShared;
};
int __libc_Back_safesemMtxOpen(SafeMtx *);
int __libc_Back_safesemMtxLock(SafeMtx *);
int __libc_Back_safesemMtxUnlock(SafeMtx *);
int __libc_Back_safesemMtxClose(SafeMtx *);
}

using diag::negated;
using diag::number;

namespace {

// These follow the library's own errno numbering, in which EDEADLK is 11; on Linux 11 is EAGAIN.
// The host's errno constants must not be mixed in here.
constexpr unsigned long kEINTR = 4, kEDEADLK = 11, kENOSYS = 78;

// Blocks until this one child has ended. A failed wait is only recorded as a failure, so the
// caller still gets a result, which was zeroed beforehand.
RESULTCODES waitForChild(PID pid)
{
    RESULTCODES result{};
    PID ended = 0;
    EXPECT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &result, &ended, pid), NO_ERROR);
    return result;
}

// Insists on a normal termination only. The program's exit code is left unchecked, and the caller
// judges the run by the key values it printed.
diag::ChildRun runCalls(const char *command, const std::vector<std::string> &env = {})
{
    diag::ChildRun r = diag::run("safesem_calls", command, env);
    EXPECT_EQ(r.result.codeTerminate, 0u) << r.out << r.err;
    return r;
}

}  // namespace

// Three processes share one semaphore record: the holder dies owning it, this process recovers it,
// and the joiner must then cope with a handle that changed behind its back. The waits on printed
// markers put these steps in order.
TEST(SafeSemaphores, AMutexWhoseOwnerProcessWasKilledIsRecovered)
{
    diag::PipedChild holder("safesem_calls", "hold");
    std::string text = holder.readUntil("owned");
    ASSERT_NE(text.find("owned"), std::string::npos) << text;
    EXPECT_EQ(number(text, "lock"), 0u) << text;

    SafeMtx *pmtx = nullptr;
    ASSERT_EQ(DosGetNamedSharedMem(reinterpret_cast<PPVOID>(&pmtx), "\\SHAREMEM\\CORVX0\\SAFESEM", PAG_READ | PAG_WRITE),
              NO_ERROR)
        << text;
    EXPECT_EQ(pmtx->fShared, 1u);
    const unsigned long hmtxDead = pmtx->hmtx;
    EXPECT_EQ(hmtxDead, number(text, "hmtx"));
    // This has to come before the kill, so that this process has the old semaphore open when its
    // owner dies. The later query of hmtxDead relies on that handle as well.
    ASSERT_EQ(__libc_Back_safesemMtxOpen(pmtx), 0);
    // A third process that opened the semaphore too, and locks it later.
    diag::PipedChild joiner("safesem_calls", "join");
    // The joiner must have opened the first semaphore before the owner dies. Otherwise it might
    // open the replacement straight away and never meet a changed handle.
    std::string joined = joiner.readUntil("opened");
    EXPECT_EQ(number(joined, "join_open"), 0u) << joined;

    // kill() needs the host's process id while the waits take the OS/2 one, hence the translation.
    ASSERT_EQ(kill(os2QueryHostPid(holder.pid()), SIGKILL), 0);
    EXPECT_EQ(waitForChild(holder.pid()).codeTerminate, ULONG(TC_KILLPROCESS));

    // The lock replaces the dead semaphore in place with one it owns.
    ASSERT_EQ(__libc_Back_safesemMtxLock(pmtx), 0);
    EXPECT_NE(pmtx->hmtx, hmtxDead);
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    PID pid = 0;
    TID tid = 0;
    ULONG count = 0;
    EXPECT_EQ(DosQueryMutexSem(pmtx->hmtx, &pid, &tid, &count), NO_ERROR);
    EXPECT_EQ(pid, pib->pib_ulpid);
    EXPECT_EQ(tid, os2CurrentTid());
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(tib->tib_ptib2->tib2_usMCCount, 1u) << "held inside a must-complete section";
    // The dead semaphore still answers a query through its old handle, which shows that the
    // recovery left it open in this process.
    EXPECT_EQ(DosQueryMutexSem(hmtxDead, &pid, &tid, &count), ERROR_SEM_OWNER_DIED) << "abandoned, not closed";

    ASSERT_EQ(__libc_Back_safesemMtxUnlock(pmtx), 0);
    EXPECT_EQ(tib->tib_ptib2->tib2_usMCCount, 0u);
    // The new semaphore serves from now on.
    ASSERT_EQ(__libc_Back_safesemMtxLock(pmtx), 0);
    ASSERT_EQ(__libc_Back_safesemMtxUnlock(pmtx), 0);

    // The third process meets a handle it never opened, opens it and
    // takes the semaphore.
    joiner.poke();
    joined = joiner.readUntil("joined");
    EXPECT_EQ(number(joined, "join_lock"), 0u) << joined;
    // Without this value a join that still used the old handle could pass unnoticed, since
    // join_lock alone does not tell which semaphore was taken.
    EXPECT_EQ(number(joined, "join_changed"), 1u) << joined;
    EXPECT_EQ(number(joined, "join_unlock"), 0u) << joined;
    EXPECT_EQ(waitForChild(joiner.pid()).codeResult, 0u);
    EXPECT_EQ(__libc_Back_safesemMtxClose(pmtx), 0);
}

TEST(SafeSemaphores, OneWakeupWakesBothSleepers)
{
    // With the log on, a failed check would be an assertion, which ends
    // the program with a breakpoint.
    diag::ChildRun r = runCalls("two-sleepers", {"LIBC_LOGGING=-ALL+future"});
    EXPECT_EQ(number(r.out, "wakeup"), 0u) << r.out;
    for (const char *key : {"rc0", "rc1", "waiters", "ev_close", "mtx_close"})
        EXPECT_EQ(number(r.out, key), 0u) << key << "\n" << r.out;
    // Each sleeper has a completion count of its own, and both must be exactly 1: a 0 would be
    // skipped work and a 2 work done twice.
    EXPECT_EQ(number(r.out, "completions0"), 1u) << r.out;
    EXPECT_EQ(number(r.out, "completions1"), 1u) << r.out;
    std::string log = diag::readFile(diag::logName(r.pid));
    int woken = 0;
    for (const diag::LogLine &l : diag::reportLines(log)) {
        EXPECT_NE(l.type, "Asrt") << l.text;
        // The comparison adds 1 for a line with the text and 0 for others, so the total of 2
        // checked below means one successful wake-up line for each sleeper.
        woken += l.text.find("woke up - rc2=0") != std::string::npos;
    }
    EXPECT_EQ(woken, 2) << log;
}

TEST(SafeSemaphores, ASignalEndsASleepAfterItsCompletionWork)
{
    diag::ChildRun r = runCalls("signal");
    EXPECT_EQ(number(r.out, "kill"), 0u) << r.out;
    // The high byte is the priority class and the low byte the delta: 0x31F is class 3 with delta
    // 31, and the 0x204 expected in the handler and afterwards is class 2 with delta 4.
    EXPECT_EQ(number(r.out, "pri_sleeping"), 0x31Fu) << "the top of the time-critical class\n" << r.out;
    EXPECT_EQ(number(r.out, "rc"), negated(kEINTR)) << r.out;
    EXPECT_EQ(number(r.out, "completions"), 1u) << "exactly once, from the signal callback\n" << r.out;
    EXPECT_EQ(number(r.out, "pri_in_handler"), 0x204u) << "the handler runs at the sleeper's own priority\n" << r.out;
    EXPECT_EQ(number(r.out, "pri_after"), 0x204u) << r.out;
    EXPECT_EQ(number(r.out, "callback"), 1u) << "set while asleep, cleared afterwards\n" << r.out;
    EXPECT_EQ(number(r.out, "waiters"), 0u) << r.out;
}

TEST(SafeSemaphores, ASleepWithoutAThreadBlockCompletesAndFailsWithENOSYS)
{
    diag::ChildRun r = runCalls("no-block");
    EXPECT_EQ(number(r.out, "rc"), negated(kENOSYS)) << r.out;
    EXPECT_EQ(number(r.out, "completions"), 1u) << r.out;
    // The query itself has to succeed first, or the zero owner and count below would prove nothing
    // about the mutex.
    EXPECT_EQ(number(r.out, "query"), 0u) << r.out;
    EXPECT_EQ(number(r.out, "owner"), 0u) << "the mutex was not touched\n" << r.out;
    EXPECT_EQ(number(r.out, "count"), 0u) << r.out;
}

TEST(SafeSemaphores, ALockThatWaitsWhileTheProcessEndsGivesUpWithEDEADLK)
{
    diag::ChildRun r = runCalls("dying-lock");
    EXPECT_EQ(number(r.out, "dying_rc"), negated(kEDEADLK)) << r.out;
    EXPECT_LT(number(r.out, "dying_elapsed"), 5000u) << "at the end of the interrupted round\n" << r.out;
    EXPECT_EQ(number(r.out, "dying_mc"), 0u) << "outside the must-complete section\n" << r.out;
}

namespace {

// The starting values mark a thread that has not got far enough: rc stays -1 until the lock has
// returned, so it cannot be taken for a success.
struct Locker {
    SafeMtx *pmtx;
    volatile int locking = 0;
    int rc = -1;
    unsigned long hmtxHeld = 0;
};

// Reads the handle while still holding the mutex, then keeps it for 50 ms so that the other waiter
// meets the replacement while it is owned. The unlock is skipped if the lock failed.
void APIENTRY lockHoldAndUnlock(ULONG arg)
{
    auto *l = reinterpret_cast<Locker *>(arg);
    l->locking = 1;
    l->rc = __libc_Back_safesemMtxLock(l->pmtx);
    l->hmtxHeld = l->pmtx->hmtx;
    DosSleep(50);
    if (l->rc == 0)
        __libc_Back_safesemMtxUnlock(l->pmtx);
}

}  // namespace

TEST(SafeSemaphores, TwoWaitersOfADeadOwnerShareOneReplacement)
{
    diag::PipedChild holder("safesem_calls", "hold");
    std::string text = holder.readUntil("owned");
    ASSERT_NE(text.find("owned"), std::string::npos) << text;
    SafeMtx *pmtx = nullptr;
    ASSERT_EQ(DosGetNamedSharedMem(reinterpret_cast<PPVOID>(&pmtx), "\\SHAREMEM\\CORVX0\\SAFESEM", PAG_READ | PAG_WRITE),
              NO_ERROR);
    ASSERT_EQ(__libc_Back_safesemMtxOpen(pmtx), 0);
    const unsigned long hmtxDead = pmtx->hmtx;

    // Both wait on the dead owner's semaphore when its owner goes (past the
    // lock's short first try, in the wait after it): one installs its
    // replacement, the other drops its own and waits on that.
    Locker lockers[2] = {{pmtx}, {pmtx}};
    TID tids[2];
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(DosCreateThread(&tids[i], lockHoldAndUnlock, reinterpret_cast<ULONG>(&lockers[i]), 0, 0x10000),
                  NO_ERROR);
    // The flag is set just before the lock call, so it proves only that the thread has started.
    // The wait for the blocked state then shows that it really sleeps, and only after both do may
    // the owner be killed.
    for (int i = 0; i < 2; ++i) {
        for (int ms = 0; ms < 20000 && !lockers[i].locking; ++ms)
            DosSleep(1);
        ASSERT_TRUE(lockers[i].locking && awaitBlocked(tids[i], 20)) << "locker " << i << " never waited";
    }
    ASSERT_EQ(kill(os2QueryHostPid(holder.pid()), SIGKILL), 0);
    for (TID &t : tids)
        DosWaitThread(&t, DCWW_WAIT);
    EXPECT_EQ(waitForChild(holder.pid()).codeTerminate, ULONG(TC_KILLPROCESS));

    for (const Locker &l : lockers) {
        EXPECT_EQ(l.rc, 0);
        EXPECT_EQ(l.hmtxHeld, pmtx->hmtx) << "one replacement for both";
    }
    EXPECT_NE(pmtx->hmtx, hmtxDead);
    // These start at 1 so that the zero count expected below must have been written by the query.
    PID pid = 1;
    TID tid = 1;
    ULONG count = 1;
    EXPECT_EQ(DosQueryMutexSem(pmtx->hmtx, &pid, &tid, &count), NO_ERROR);
    EXPECT_EQ(count, 0u) << "free again";
    EXPECT_EQ(__libc_Back_safesemMtxClose(pmtx), 0);
}
