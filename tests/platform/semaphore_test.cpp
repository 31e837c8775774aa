// Event and mutex semaphores: handles, posts and resets, ownership, names,
// and sharing with other processes (real ones, killed for real).
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>

#include "killed_in_call.h"
#include "os2test.h"
#include "programs/thread_waits.h"

using namespace os2test;

namespace {

using Clock = std::chrono::steady_clock;

// The cast cuts off fractions, so a result of 60 means that at least 60 full milliseconds have
// passed.
long msSince(Clock::time_point t)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Waits until a thread has ended; one that ended already has no id left
// to wait for.
void join(TID t)
{
    // The call takes the id by address and may write to it, so it works on this function's own
    // copy.
    APIRET rc = DosWaitThread(&t, DCWW_WAIT);
    EXPECT_TRUE(rc == NO_ERROR || rc == ERROR_INVALID_THREADID) << rc;
}

// Shared by a test and the thread it starts. The test fills in sem and timeout before the thread
// exists, and the thread then reports through the two atomics. The thread gets the object's
// address, so the object must outlive it.
struct Waiter {
    HSEM sem;
    ULONG timeout;
    std::atomic<int> started{0};
    // 0xFFFF means that the call has not returned. It stays there if the thread is killed inside
    // its wait.
    std::atomic<ULONG> rc{0xFFFF};
};

// The argument is the address of a Waiter carried in a ULONG, which works only where a pointer
// fits in one.
void APIENTRY waitEvent(ULONG arg)
{
    auto *w = reinterpret_cast<Waiter *>(arg);
    w->started = 1;
    w->rc = DosWaitEventSem(w->sem, w->timeout);
}

// A mutex it gets is not released, so the thread ends as its owner.
void APIENTRY requestMutex(ULONG arg)
{
    auto *w = reinterpret_cast<Waiter *>(arg);
    w->started = 1;
    w->rc = DosRequestMutexSem(w->sem, w->timeout);
}

// Waits without limit whatever timeout says, then ends while it owns the mutex, which is how a
// test gets a dead owner within its own process.
void APIENTRY requestAndEnd(ULONG arg)
{
    auto *w = reinterpret_cast<Waiter *>(arg);
    w->started = 1;
    w->rc = DosRequestMutexSem(w->sem, SEM_INDEFINITE_WAIT);
}

// Returns once the n threads are blocked, so that what the caller does next meets real waiters. An
// ASSERT that fails here leaves only this function, not the test that called it.
void startAll(Waiter *w, int n, PFNTHREAD fn, TID *tids)
{
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(DosCreateThread(&tids[i], fn, ULONG(&w[i]), 0, 0x8000), NO_ERROR);
    for (int i = 0; i < n; ++i) {
        // Waiting for started first matters: a thread seen blocked before it reached its function
        // would not yet be in the semaphore call. A Waiter used again therefore needs started set
        // back to 0.
        while (!w[i].started.load())
            DosSleep(1);
        ASSERT_TRUE(awaitBlocked(tids[i])) << "into its wait";
    }
}

}  // namespace

TEST(Semaphores, PrivateHandlesAreTheLowestFreeInAscendingOrder)
{
    HSEM h[6];
    for (int i = 0; i < 6; ++i) {
        // Even places are events and odd ones mutexes. The run of consecutive handles expected
        // below holds only if the process has no gaps among its lower private handles.
        APIRET rc = i % 2 ? DosCreateMutexSem(nullptr, &h[i], 0, FALSE) : DosCreateEventSem(nullptr, &h[i], 0, FALSE);
        ASSERT_EQ(rc, NO_ERROR);
        EXPECT_LT(h[i] & 0xFFFF, 0x3000u);
        EXPECT_EQ(h[i] & OS2_SEM_SHARED_BIT, 0u);
        if (i)
            EXPECT_EQ(h[i], h[i - 1] + 1) << "one space for events and mutexes";
    }
    // Closed out of order on purpose: the next creations must fill places 0, 3 and 4 by height,
    // not by order of closing, and the fourth goes past the end. The first two also change kind, a
    // mutex in place of an event and the reverse.
    EXPECT_EQ(DosCloseMutexSem(h[3]), NO_ERROR);
    EXPECT_EQ(DosCloseEventSem(h[0]), NO_ERROR);
    EXPECT_EQ(DosCloseEventSem(h[4]), NO_ERROR);
    HSEM again[4];
    ASSERT_EQ(DosCreateMutexSem(nullptr, &again[0], 0, FALSE), NO_ERROR);
    ASSERT_EQ(DosCreateEventSem(nullptr, &again[1], 0, FALSE), NO_ERROR);
    ASSERT_EQ(DosCreateEventSem(nullptr, &again[2], 0, FALSE), NO_ERROR);
    ASSERT_EQ(DosCreateEventSem(nullptr, &again[3], 0, FALSE), NO_ERROR);
    EXPECT_EQ(again[0], h[0]);
    EXPECT_EQ(again[1], h[3]);
    EXPECT_EQ(again[2], h[4]);
    EXPECT_EQ(again[3], h[5] + 1);
    // A closed handle, a handle of the other kind and a made-up one.
    EXPECT_EQ(DosPostEventSem(h[5] + 7), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosPostEventSem(h[1]), ERROR_INVALID_HANDLE);
    // again[1] has the number that mutex h[3] had, but is an event now, so the kind must come from
    // the present object.
    EXPECT_EQ(DosRequestMutexSem(again[1], 0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosPostEventSem(0x12345678), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosPostEventSem(0x80001234), ERROR_INVALID_HANDLE);
    HEV shared;
    ASSERT_EQ(DosCreateEventSem(nullptr, &shared, DC_SEM_SHARED, FALSE), NO_ERROR);
    EXPECT_NE(shared & OS2_SEM_SHARED_BIT, 0u);
    EXPECT_EQ(DosCreateEventSem(nullptr, &shared, 0x10, FALSE), ERROR_INVALID_PARAMETER);
    // Address 8 cannot be written, and the call has to report that instead of faulting.
    EXPECT_EQ(DosCreateEventSem(nullptr, reinterpret_cast<PHEV>(8), 0, FALSE), ERROR_INVALID_ADDRESS);
}

TEST(Semaphores, EventPostsCountAndReport)
{
    HEV h;
    // A start value that no query here should return, so a call that leaves n alone is noticed.
    ULONG n = 99;
    ASSERT_EQ(DosCreateEventSem(nullptr, &h, 0, FALSE), NO_ERROR);
    EXPECT_EQ(DosQueryEventSem(h, &n), NO_ERROR);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(DosResetEventSem(h, &n), ERROR_ALREADY_RESET);
    EXPECT_EQ(DosWaitEventSem(h, SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT);
    auto t0 = Clock::now();
    EXPECT_EQ(DosWaitEventSem(h, 60), ERROR_TIMEOUT);
    EXPECT_GE(msSince(t0), 60);
    EXPECT_EQ(DosPostEventSem(h), NO_ERROR);
    // The event is posted already, yet this post is counted: one success and two of these make 3.
    EXPECT_EQ(DosPostEventSem(h), ERROR_ALREADY_POSTED);
    EXPECT_EQ(DosPostEventSem(h), ERROR_ALREADY_POSTED);
    EXPECT_EQ(DosQueryEventSem(h, &n), NO_ERROR);
    EXPECT_EQ(n, 3u) << "the count still rises";
    // A wait does not use up the post; the reset that follows still returns the full count of 3.
    EXPECT_EQ(DosWaitEventSem(h, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_EQ(DosResetEventSem(h, &n), NO_ERROR);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(DosQueryEventSem(h, &n), NO_ERROR);
    EXPECT_EQ(n, 0u);
    // The reset above left the count at 0, so these 65535 posts bring it to its limit and the next
    // one is refused.
    for (int i = 0; i < 0xFFFF; ++i)
        DosPostEventSem(h);
    EXPECT_EQ(DosPostEventSem(h), ERROR_TOO_MANY_POSTS);
    EXPECT_EQ(DosCloseEventSem(h), NO_ERROR);
    EXPECT_EQ(DosCloseEventSem(h), ERROR_INVALID_HANDLE);

    HEV posted;
    ASSERT_EQ(DosCreateEventSem(nullptr, &posted, 0, TRUE), NO_ERROR);
    EXPECT_EQ(DosWaitEventSem(posted, SEM_IMMEDIATE_RETURN), NO_ERROR);
    EXPECT_EQ(DosResetEventSem(posted, &n), NO_ERROR);
    // Creating the event in the posted state counts as one post.
    EXPECT_EQ(n, 1u);
}

TEST(Semaphores, APostReleasesEveryWaiterEvenIfOneResetsAtOnce)
{
    HEV h;
    ASSERT_EQ(DosCreateEventSem(nullptr, &h, 0, FALSE), NO_ERROR);
    constexpr int kWaiters = 6;
    Waiter w[kWaiters];
    TID tids[kWaiters];
    for (auto &x : w) {
        x.sem = h;
        // Finite, so a waiter that misses the post ends with ERROR_TIMEOUT instead of hanging
        // join.
        x.timeout = 10000;
    }
    startAll(w, kWaiters, waitEvent, tids);
    ULONG n;
    EXPECT_EQ(DosCloseEventSem(h), ERROR_SEM_BUSY) << "threads wait on it";
    ASSERT_EQ(DosPostEventSem(h), NO_ERROR);
    // The event may be reset before a released thread runs again. A waiter that merely looked at
    // the state after waking would go back to sleep, so the post itself has to release those
    // waiting at that moment.
    ASSERT_EQ(DosResetEventSem(h, &n), NO_ERROR);
    for (int i = 0; i < kWaiters; ++i) {
        join(tids[i]);
        EXPECT_EQ(w[i].rc.load(), NO_ERROR) << "waiter " << i;
    }
    EXPECT_EQ(DosCloseEventSem(h), NO_ERROR);
}

TEST(Semaphores, MutexesAreRecursiveAndOwnedByAThread)
{
    HMTX m;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &m, 0, FALSE), NO_ERROR);
    PID pid;
    TID tid;
    ULONG count;
    EXPECT_EQ(DosQueryMutexSem(m, &pid, &tid, &count), NO_ERROR);
    // The OR is zero only if all three values are: no process, no thread, no count.
    EXPECT_EQ(pid | tid | count, 0u);
    EXPECT_EQ(DosReleaseMutexSem(m), ERROR_NOT_OWNER);
    EXPECT_EQ(DosRequestMutexSem(m, SEM_INDEFINITE_WAIT), NO_ERROR);
    // The owner gets in again even with timeout 0, and its count rises to 2. It then takes two
    // releases to free the mutex, and a third is refused.
    EXPECT_EQ(DosRequestMutexSem(m, 0), NO_ERROR);
    EXPECT_EQ(DosQueryMutexSem(m, &pid, &tid, &count), NO_ERROR);
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    EXPECT_EQ(pid, pib->pib_ulpid);
    EXPECT_EQ(tid, 1u);
    EXPECT_EQ(count, 2u);

    Waiter other;
    other.sem = m;
    other.timeout = 80;
    TID t;
    // Taken before the thread is created, so its start-up adds to the measured time and can only
    // lengthen it.
    auto t0 = Clock::now();
    ASSERT_EQ(DosCreateThread(&t, requestMutex, ULONG(&other), 0, 0x8000), NO_ERROR);
    join(t);
    EXPECT_EQ(other.rc.load(), ERROR_TIMEOUT);
    EXPECT_GE(msSince(t0), 80);

    EXPECT_EQ(DosCloseMutexSem(m), ERROR_SEM_BUSY) << "owned";
    EXPECT_EQ(DosReleaseMutexSem(m), NO_ERROR);
    EXPECT_EQ(DosReleaseMutexSem(m), NO_ERROR);
    EXPECT_EQ(DosReleaseMutexSem(m), ERROR_NOT_OWNER);

    // A waiter gets it once it is released.
    ASSERT_EQ(DosRequestMutexSem(m, 0), NO_ERROR);
    other.timeout = SEM_INDEFINITE_WAIT;
    // The Waiter is used a second time, so both marks go back to their start values; a leftover
    // ERROR_TIMEOUT would spoil the check that the thread is still waiting.
    other.started = 0;
    other.rc = 0xFFFF;
    TID waiting[1];
    startAll(&other, 1, requestAndEnd, waiting);
    EXPECT_EQ(other.rc.load(), 0xFFFFu);
    EXPECT_EQ(DosReleaseMutexSem(m), NO_ERROR);
    join(waiting[0]);
    EXPECT_EQ(other.rc.load(), NO_ERROR);

    // That thread ended owning it: the owner died.
    EXPECT_EQ(DosRequestMutexSem(m, 0), ERROR_SEM_OWNER_DIED);
    // The query returns an error and still fills in the ids, which name the dead thread.
    EXPECT_EQ(DosQueryMutexSem(m, &pid, &tid, &count), ERROR_SEM_OWNER_DIED);
    EXPECT_EQ(tid, waiting[0]);
    EXPECT_EQ(DosCloseMutexSem(m), NO_ERROR);

    HMTX owned;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &owned, 0, TRUE), NO_ERROR);
    EXPECT_EQ(DosQueryMutexSem(owned, &pid, &tid, &count), NO_ERROR);
    EXPECT_EQ(tid, 1u);
    EXPECT_EQ(count, 1u);
}

namespace {

// DosKillThread raises this exception in the target thread. Continuing execution calls the
// termination off, and the interrupted wait then returns to its caller.
ULONG APIENTRY continueTermination(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    return rep->ExceptionNum == XCPT_ASYNC_PROCESS_TERMINATE ? XCPT_CONTINUE_EXECUTION : XCPT_CONTINUE_SEARCH;
}

void APIENTRY requestMutexWithHandler(ULONG arg)
{
    // The record lives on this thread's stack and is linked into its handler chain, so it has to
    // be taken off before the function returns.
    EXCEPTIONREGISTRATIONRECORD reg{nullptr, continueTermination};
    DosSetExceptionHandler(&reg);
    requestMutex(arg);
    DosUnsetExceptionHandler(&reg);
}

}  // namespace

TEST(Semaphores, KillThreadInterruptsAMutexRequest)
{
    HMTX m;
    // The main thread owns the mutex from the start and keeps it until the end, so neither waiter
    // can be granted it and only the kill ends their waits.
    ASSERT_EQ(DosCreateMutexSem(nullptr, &m, 0, TRUE), NO_ERROR);
    Waiter w;
    w.sem = m;
    w.timeout = SEM_INDEFINITE_WAIT;
    TID t[1];
    startAll(&w, 1, requestMutexWithHandler, t);
    ASSERT_EQ(DosKillThread(t[0]), NO_ERROR);
    join(t[0]);
    EXPECT_EQ(w.rc.load(), ERROR_INTERRUPT) << "its handler continued";

    // Without a handler that continues, the thread ends inside its wait.
    w.started = 0;
    w.rc = 0xFFFF;
    startAll(&w, 1, requestMutex, t);
    ASSERT_EQ(DosKillThread(t[0]), NO_ERROR);
    join(t[0]);
    // The thread ended before the assignment of the result, so the mark is untouched.
    EXPECT_EQ(w.rc.load(), 0xFFFFu);
    EXPECT_EQ(DosReleaseMutexSem(m), NO_ERROR);
    EXPECT_EQ(DosCloseMutexSem(m), NO_ERROR) << "nobody waits on it any more";
}

TEST(Semaphores, NamesAreCheckedUniqueAndFoundWithoutRegardToCase)
{
    HEV a, b;
    ASSERT_EQ(DosCreateEventSem("\\SEM32\\Corvx0\\Names", &a, 0, FALSE), NO_ERROR);
    EXPECT_NE(a & OS2_SEM_SHARED_BIT, 0u) << "named semaphores are shared";
    EXPECT_EQ(DosCreateEventSem("\\sem32\\CORVX0\\NAMES", &b, 0, FALSE), ERROR_DUPLICATE_NAME);
    // Events and mutexes share one set of names when created, whereas opening by the wrong kind
    // reports the name as not found.
    EXPECT_EQ(DosCreateMutexSem("\\SEM32\\CORVX0\\NAMES", &b, 0, FALSE), ERROR_DUPLICATE_NAME);
    ASSERT_EQ(DosOpenEventSem("\\sem32\\corvx0\\names", &b), NO_ERROR);
    // A second open in the same process gives the same handle and adds one to its opens.
    EXPECT_EQ(b, a);
    HMTX m;
    EXPECT_EQ(DosOpenMutexSem("\\SEM32\\CORVX0\\NAMES", &m), ERROR_SEM_NOT_FOUND) << "an event of that name";
    EXPECT_EQ(DosOpenEventSem("\\SEM32\\CORVX0\\NONE", &b), ERROR_SEM_NOT_FOUND);
    // 307 characters: the prefix has 7.
    std::string tooLong = "\\SEM32\\" + std::string(300, 'x');
    for (const char *bad : {"SEM32\\X", "\\SEM32\\", "\\SEM\\X", "", tooLong.c_str()})
        EXPECT_EQ(DosCreateEventSem(bad, &b, 0, FALSE), ERROR_INVALID_NAME) << bad;
    // A name that cannot be read counts as an invalid name, unlike the unwritable result pointer
    // in the first test, which gives ERROR_INVALID_ADDRESS.
    EXPECT_EQ(DosCreateEventSem(reinterpret_cast<PCSZ>(24), &b, 0, FALSE), ERROR_INVALID_NAME);
    // Two opens need two closes; then the name is free again.
    EXPECT_EQ(DosCloseEventSem(a), NO_ERROR);
    // One open is left after the first close, so the handle still works.
    EXPECT_EQ(DosPostEventSem(a), NO_ERROR);
    EXPECT_EQ(DosCloseEventSem(a), NO_ERROR);
    EXPECT_EQ(DosPostEventSem(a), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosCreateEventSem("\\SEM32\\CORVX0\\NAMES", &b, 0, FALSE), NO_ERROR);
    EXPECT_NE(b, a) << "a new use of the record has a new handle";
}

TEST(Semaphores, ASharedHandleWorksInAnotherProcessAfterAnOpen)
{
    HEV h;
    ASSERT_EQ(DosCreateEventSem(nullptr, &h, DC_SEM_SHARED, FALSE), NO_ERROR);
    char hex[16];
    // The 0x prefix is needed: the program's parseNumber reads hexadecimal only after it.
    snprintf(hex, sizeof(hex), "0x%lx", h);
    StdoutCapture cap;
    PID pid = startProgram("sem_openpost", hex, cap);
    // Only the child posts this event, so the wait ends through the other process.
    EXPECT_EQ(DosWaitEventSem(h, 20000), NO_ERROR);
    std::string text = cap.readAll();
    EXPECT_EQ(waitFor(pid).codeTerminate, ULONG(TC_EXIT));
    // outHex prints digits without a prefix, hence base 16 here. The child's first post comes
    // before its open and must fail: knowing the number alone gives no access.
    EXPECT_EQ(strtoul(field(text, "before").c_str(), nullptr, 16), ULONG(ERROR_INVALID_HANDLE)) << text;
    EXPECT_EQ(strtoul(field(text, "open").c_str(), nullptr, 16), ULONG(NO_ERROR)) << text;
    EXPECT_EQ(strtoul(field(text, "post").c_str(), nullptr, 16), ULONG(NO_ERROR)) << text;
    EXPECT_EQ(DosCloseEventSem(h), NO_ERROR);
}

TEST(Semaphores, ANamedMutexExcludesAcrossProcesses)
{
    // Both copies write to one pipe: inside the section each writes "<",
    // sleeps and writes ">", so without exclusion "<<" would show.
    StdoutCapture cap;
    PID a = startProgram("sem_exclusive", "150", cap, false);
    PID b = startProgram("sem_exclusive", "150", cap);
    std::string text = cap.readAll();
    EXPECT_EQ(waitFor(a).codeResult, 0u) << text;
    EXPECT_EQ(waitFor(b).codeResult, 0u) << text;
    // 150 rounds from each of two copies make 300 pairs. Comparing the whole text also catches
    // missing output and a "request failed" between the pairs.
    std::string want;
    for (int i = 0; i < 300; ++i)
        want += "<>";
    EXPECT_EQ(text, want);
}

TEST(Semaphores, AMutexOwnerKilledOutrightIsReportedAsDead)
{
    const char *name = "\\SEM32\\CORVX0\\TEST\\HOLDER";
    // sem_holder keeps the mutex only while its read of standard input blocks; at end of input it
    // would return and exit by itself.
    StdinHold hold;
    StdoutCapture cap;
    PID pid = startProgram("sem_holder", name, cap);
    // The program prints this after its request succeeded, so from here on the mutex exists and is
    // owned.
    ASSERT_NE(cap.readUntil("owned").find("owned"), std::string::npos);
    HMTX m;
    ASSERT_EQ(DosOpenMutexSem(name, &m), NO_ERROR);
    EXPECT_EQ(DosRequestMutexSem(m, 50), ERROR_TIMEOUT);
    PID owner;
    TID tid;
    ULONG count;
    EXPECT_EQ(DosQueryMutexSem(m, &owner, &tid, &count), NO_ERROR);
    EXPECT_EQ(owner, pid);
    EXPECT_EQ(tid, 1u);

    Waiter waiter;
    waiter.sem = m;
    waiter.timeout = SEM_INDEFINITE_WAIT;
    TID t[1];
    // Blocked before the kill, so this thread checks that a wait in progress is ended by the
    // owner's death. The request made after the join checks one that starts later.
    startAll(&waiter, 1, requestMutex, t);
    // kill needs the host's process id, which os2QueryHostPid supplies for the PID. SIGKILL cannot
    // be caught, so the owner runs no cleanup of its own.
    ASSERT_EQ(kill(os2QueryHostPid(pid), SIGKILL), 0);
    join(t[0]);
    EXPECT_EQ(waiter.rc.load(), ERROR_SEM_OWNER_DIED);
    EXPECT_EQ(DosRequestMutexSem(m, SEM_INDEFINITE_WAIT), ERROR_SEM_OWNER_DIED);
    EXPECT_EQ(DosQueryMutexSem(m, &owner, &tid, &count), ERROR_SEM_OWNER_DIED);
    EXPECT_EQ(owner, pid);
    EXPECT_EQ(waitFor(pid).codeTerminate, ULONG(TC_KILLPROCESS));
    EXPECT_EQ(DosCloseMutexSem(m), NO_ERROR);
    // The killed process's open went with it: the semaphore is gone, and its
    // name is free.
    EXPECT_EQ(DosOpenMutexSem(name, &m), ERROR_SEM_NOT_FOUND);
    EXPECT_EQ(DosCreateMutexSem(name, &m, 0, FALSE), NO_ERROR);
}

namespace {

// Closes the event even if the post failed, so a completed call leaves no handle behind, and
// returns the first error.
APIRET createPostAndClose(void *)
{
    HEV h = 0;
    APIRET rc = DosCreateEventSem(nullptr, &h, 0, FALSE);
    if (rc != NO_ERROR)
        return rc;
    rc = DosPostEventSem(h);
    APIRET closed = DosCloseEventSem(h);
    return rc != NO_ERROR ? rc : closed;
}

}  // namespace

TEST(Semaphores, AThreadKilledInAPrivateEventCallLeavesTheCallsWorking)
{
    expectCallsWorkAfterKills(createPostAndClose, nullptr);
}

TEST(Semaphores, TheNameOfAKilledOpenerIsFreeBeforeItsEndIsCollected)
{
    const char *name = "\\SEM32\\CORVX0\\TEST\\UNCOLLECTED";
    StdinHold hold;
    StdoutCapture cap;
    PID pid = startProgram("sem_holder", name, cap);
    ASSERT_NE(cap.readUntil("owned").find("owned"), std::string::npos);
    HMTX m;
    EXPECT_EQ(DosCreateMutexSem(name, &m, 0, FALSE), ERROR_DUPLICATE_NAME);
    pid_t host = os2QueryHostPid(pid);
    ASSERT_EQ(kill(host, SIGKILL), 0);
    // Dead, and not yet collected by its parent (this process).
    siginfo_t si{};
    // WNOWAIT waits for the end but leaves the process uncollected. Its host id still exists then,
    // so the mere existence of the id must not count as a living opener.
    ASSERT_EQ(waitid(P_PID, id_t(host), &si, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(DosOpenMutexSem(name, &m), ERROR_SEM_NOT_FOUND);
    EXPECT_EQ(DosCreateMutexSem(name, &m, 0, FALSE), NO_ERROR);
    // Collected only now, after the name has been found free and used again.
    EXPECT_EQ(waitFor(pid).codeTerminate, ULONG(TC_KILLPROCESS));
    EXPECT_EQ(DosCloseMutexSem(m), NO_ERROR);
}

// A process that requests and releases a named mutex in a loop is killed
// outright at random moments, also between taking the lock and recording
// itself as its owner: the mutex is then free or reports its owner's death,
// and never stays held by nobody.
TEST(Semaphores, AMutexOfAProcessKilledAtAnyMomentIsFreeOrReportsItsDeath)
{
    // Seeded from the clock, so the kills fall at different moments from run to run.
    std::minstd_rand random(unsigned(time(nullptr)));
    for (int round = 0; round < 20 && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        // A fresh name for each round keeps what one round leaves behind out of the next.
        std::string name = "\\SEM32\\CORVX0\\TEST\\CHURN" + std::to_string(round);
        StdinHold hold;
        StdoutCapture cap;
        PID pid = startProgram("sem_holder", "churn " + name, cap);
        ASSERT_NE(cap.readUntil("ready").find("ready"), std::string::npos);
        HMTX m;
        // This open keeps the mutex in existence after the kill; without it the semaphore would go
        // with its last opener and there would be nothing to request.
        ASSERT_EQ(DosOpenMutexSem(name.c_str(), &m), NO_ERROR);
        // A busy loop of up to 199999 turns spreads the kills more finely than a sleep in
        // milliseconds could. The volatile counter stops the compiler from removing it.
        for (volatile unsigned spin = random() % 200000; spin > 0; --spin) {
        }
        ASSERT_EQ(kill(os2QueryHostPid(pid), SIGKILL), 0);
        EXPECT_EQ(waitFor(pid).codeTerminate, ULONG(TC_KILLPROCESS));
        // The limit turns a mutex held by nobody into a reported timeout instead of a hang.
        APIRET rc = DosRequestMutexSem(m, 5000);
        EXPECT_TRUE(rc == NO_ERROR || rc == ERROR_SEM_OWNER_DIED) << rc;
        if (rc == NO_ERROR)
            EXPECT_EQ(DosReleaseMutexSem(m), NO_ERROR);
        DosCloseMutexSem(m);
    }
}

// Two processes create, open and close one named event over and over and
// are killed outright at random moments, also inside the semaphores' lock:
// afterwards the name is free, and a new event of that name works.
TEST(Semaphores, OpenersKilledAtRandomMomentsLeaveTheNameFree)
{
    const std::string name = "\\SEM32\\CORVX0\\TEST\\KILLEDOPENERS";
    std::minstd_rand random(unsigned(time(nullptr)));
    StdinHold hold;
    PID workers[2] = {};
    // An ASSERT that fails in here leaves only the lambda; the loop below stops because it checks
    // HasFailure. The program says "ready" before its first create, so a kill may come before it
    // has touched the name at all.
    auto start = [&](int w) {
        StdoutCapture cap;
        workers[w] = startProgram("sem_holder", "events " + name, cap);
        ASSERT_NE(cap.readUntil("ready").find("ready"), std::string::npos);
    };
    start(0);
    start(1);
    for (int round = 0; round < 24 && !HasFailure(); ++round) {
        // The two workers are killed in turn, 12 times each, while the other goes on using the
        // same name.
        int w = round % 2;
        for (volatile unsigned spin = random() % 400000; spin > 0; --spin) {
        }
        ASSERT_EQ(kill(os2QueryHostPid(workers[w]), SIGKILL), 0);
        EXPECT_EQ(waitFor(workers[w]).codeTerminate, ULONG(TC_KILLPROCESS));
        start(w);
    }
    // Both must have ended before the name is checked, since a living worker could hold the event
    // open at that moment.
    for (PID pid : workers) {
        kill(os2QueryHostPid(pid), SIGKILL);
        waitFor(pid);
    }
    HEV h;
    EXPECT_EQ(DosOpenEventSem(name.c_str(), &h), ERROR_SEM_NOT_FOUND);
    ASSERT_EQ(DosCreateEventSem(name.c_str(), &h, 0, FALSE), NO_ERROR);
    EXPECT_EQ(DosPostEventSem(h), NO_ERROR);
    EXPECT_EQ(DosWaitEventSem(h, 0), NO_ERROR);
    EXPECT_EQ(DosCloseEventSem(h), NO_ERROR);
}
