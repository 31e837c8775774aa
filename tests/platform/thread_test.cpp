// Threads of the platform, in real host threads: ids, blocks and stacks,
// waiting, killing, suspension, sleeping, priorities and must-complete
// sections with the events they hold.
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>

#include <atomic>
#include <chrono>
#include <string>

#include "entries16_calls.h"
#include "host_threads.h"
#include "os2test.h"
#include "programs/thread_waits.h"

namespace {

using Clock = std::chrono::steady_clock;

// The cast drops the fraction of a millisecond, so a result of 60 means that at least 60 full
// milliseconds have passed, and a lower-bound check on it is strict.
long msSince(Clock::time_point t)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Waits (briefly polling) until the flag is set; false after 5 s.
bool eventually(const std::atomic<int> &flag, int value = 1)
{
    // The limit counts polls, not time: 5000 sleeps of at least 1 ms each may take longer on a
    // busy host. The load after the loop decides the result, so a value set during the last sleep
    // still counts.
    for (int i = 0; i < 5000 && flag.load() != value; ++i)
        DosSleep(1);
    return flag.load() == value;
}

// Filled in by the new thread and read by the test. Only done is atomic, so the other fields may
// be read only after the thread has been joined. The object lives on the test's stack and must
// outlast the thread.
struct BlockFacts {
    std::atomic<int> done{0};
    TID tid = 0;
    PVOID chainHead = nullptr;
    PVOID stackBase = nullptr, stackLimit = nullptr;
    void *local = nullptr;
    USHORT fs = 0;
};

// Runs on the thread under test, since DosGetInfoBlocks gives the blocks of its caller. The
// argument is the address of a BlockFacts carried in a ULONG, which relies on 32-bit pointers.
void APIENTRY recordBlock(ULONG arg)
{
    auto *f = reinterpret_cast<BlockFacts *>(arg);
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    // Its address is a point inside the running thread's stack; the test compares it with the
    // bounds that the block reports.
    int here;
    f->tid = tib->tib_ptib2->tib2_ultid;
    f->chainHead = tib->tib_pexchain;
    f->stackBase = tib->tib_pstack;
    f->stackLimit = tib->tib_pstacklimit;
    f->local = &here;
    __asm__ __volatile__("movw %%fs, %0" : "=r"(f->fs));
    // Stored last, so a reader that sees 1 also sees the plain fields written above.
    f->done = 1;
}

// Waits until a thread has ended; one that ended already has no id left
// to wait for.
void join(TID t)
{
    // The call may write the id of the ended thread through its argument. As t is a by-value copy,
    // the caller's variable keeps its old id.
    APIRET rc = DosWaitThread(&t, DCWW_WAIT);
    EXPECT_TRUE(rc == NO_ERROR || rc == ERROR_INVALID_THREADID) << rc;
}

void APIENTRY returnAtOnce(ULONG) {}

void APIENTRY sleepAWhile(ULONG ms) { DosSleep(ms); }

void APIENTRY waitForThePost(ULONG hev) { DosWaitEventSem(HEV(hev), SEM_INDEFINITE_WAIT); }

// The argument is the address of an atomic that receives the sleep's return code. It is written
// only if the sleep returns, so a start value of -1 that is still there shows that the thread
// never came back from it.
void APIENTRY sleepForever(ULONG arg)
{
    auto *rc = reinterpret_cast<std::atomic<int> *>(arg);
    *rc = int(DosSleep(SEM_INDEFINITE_WAIT));
}

}  // namespace

TEST(Threads, EachThreadHasItsOwnBlockStackAndSmallId)
{
    BlockFacts f;
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, recordBlock, ULONG(&f), STACK_COMMITTED, 0x8000), NO_ERROR);
    EXPECT_EQ(tid, 2u);
    join(tid);
    ASSERT_EQ(f.done.load(), 1);
    EXPECT_EQ(f.tid, 2u);
    // This value marks the end of the exception handler chain: the thread starts with no handler
    // registered.
    EXPECT_EQ(f.chainHead, reinterpret_cast<PVOID>(0xFFFFFFFF));
    EXPECT_EQ(f.fs, OS2_TIB_SELECTOR);
    // The base is the lowest address of the stack and the limit is one past its highest, hence the
    // inclusive check here and the exclusive one below.
    EXPECT_GE(f.local, f.stackBase);
    EXPECT_LT(f.local, f.stackLimit);
    // Stacks and blocks come from the low arena.
    EXPECT_LT(reinterpret_cast<uintptr_t>(f.stackLimit), 0x08000000u);
    EXPECT_GE(reinterpret_cast<uintptr_t>(f.stackBase), 0x00010000u);
    EXPECT_EQ(os2CurrentTid(), 1u);
}

TEST(Threads, IdsAreTheLowestFreeAndReused)
{
    std::atomic<int> rc2{-1}, rc3{-1};
    TID a, b, c;
    ASSERT_EQ(DosCreateThread(&a, sleepForever, ULONG(&rc2), 0, 0x4000), NO_ERROR);
    ASSERT_EQ(DosCreateThread(&b, sleepForever, ULONG(&rc3), 0, 0x4000), NO_ERROR);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 3u);
    ASSERT_EQ(DosKillThread(a), NO_ERROR);  // no handler: the thread ends
    TID w = a;
    join(w);
    // Id 2 is free once the join is over, while the second thread still sleeps and holds 3. The
    // lowest free id is therefore 2 again, not 4.
    ASSERT_EQ(DosCreateThread(&c, returnAtOnce, 0, 0, 0x4000), NO_ERROR);
    EXPECT_EQ(c, 2u);
    join(c);
    // This thread would sleep for ever and holds the address of rc3, a local of the test, so it
    // has to end before the test returns.
    ASSERT_EQ(DosKillThread(b), NO_ERROR);
    join(b);
    EXPECT_EQ(rc2.load(), -1) << "a killed thread without a handler does not return from its sleep";
}

TEST(Threads, WaitThreadForOneOrAnyAndItsErrors)
{
    TID self = 1;
    EXPECT_EQ(DosWaitThread(&self, DCWW_WAIT), ERROR_INVALID_THREADID);
    // Id 0 asks for any other thread of the process. With none running the call reports an error
    // instead of blocking.
    TID none = 0;
    EXPECT_EQ(DosWaitThread(&none, DCWW_WAIT), ERROR_INVALID_THREADID) << "no other thread to wait for";
    TID unknown = 77;
    EXPECT_EQ(DosWaitThread(&unknown, DCWW_NOWAIT), ERROR_INVALID_THREADID);
    EXPECT_EQ(DosWaitThread(nullptr, DCWW_WAIT), ERROR_INVALID_ADDRESS);

    HEV go;
    ASSERT_EQ(DosCreateEventSem(nullptr, &go, 0, FALSE), NO_ERROR);
    TID t;
    ASSERT_EQ(DosCreateThread(&t, waitForThePost, go, 0, 0x4000), NO_ERROR);
    TID w = t;
    // The thread still waits for the event, which is posted further down, so this answer does not
    // depend on timing.
    EXPECT_EQ(DosWaitThread(&w, DCWW_NOWAIT), ERROR_THREAD_NOT_TERMINATED);
    EXPECT_EQ(DosWaitThread(&w, 7), ERROR_INVALID_PARAMETER);
    ASSERT_EQ(DosPostEventSem(go), NO_ERROR);
    // The 0 is replaced by the id of the thread that ended, which is how the caller learns which
    // one it was.
    TID any = 0;
    ASSERT_EQ(DosWaitThread(&any, DCWW_WAIT), NO_ERROR);
    EXPECT_EQ(any, t);
    ASSERT_EQ(DosCreateThread(&t, sleepAWhile, 100, 0, 0x4000), NO_ERROR);
    w = t;
    ASSERT_EQ(DosWaitThread(&w, DCWW_WAIT), NO_ERROR);
    EXPECT_EQ(w, t);
    DosCloseEventSem(go);
}

namespace {

std::atomic<int> gAfterExit;

// Recurses from depth 10 to 0, so DosExit is called with eleven of these frames on the stack. The
// increment after the recursive call would show if any frame were resumed, and it keeps the call
// from becoming a tail call that needs no frame.
__attribute__((noinline)) void endFromDeepDown(int depth)
{
    if (depth == 0)
        DosExit(EXIT_THREAD, 5);
    endFromDeepDown(depth - 1);
    ++gAfterExit;
}

void APIENTRY exitThreadDeepDown(ULONG)
{
    endFromDeepDown(10);
    ++gAfterExit;
}

}  // namespace

TEST(Threads, ExitThreadEndsOnlyTheCallingThread)
{
    gAfterExit = 0;
    TID t;
    ASSERT_EQ(DosCreateThread(&t, exitThreadDeepDown, 0, 0, 0x8000), NO_ERROR);
    join(t);
    EXPECT_EQ(gAfterExit.load(), 0);
    // Its id is free again.
    ASSERT_EQ(DosCreateThread(&t, returnAtOnce, 0, 0, 0x4000), NO_ERROR);
    EXPECT_EQ(t, 2u);
    join(t);
}

TEST(Threads, CreateThreadRejectsBadArguments)
{
    TID t;
    EXPECT_EQ(DosCreateThread(nullptr, returnAtOnce, 0, 0, 0x4000), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(DosCreateThread(&t, nullptr, 0, 0, 0x4000), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosCreateThread(&t, returnAtOnce, 0, 0x80, 0x4000), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosCreateThread(&t, returnAtOnce, 0, 0, 0), ERROR_INVALID_PARAMETER);
    // A stack of 3.75 GB cannot fit in the address space, so the size fails as a lack of memory,
    // unlike the size of 0 above, which is a bad parameter.
    EXPECT_EQ(DosCreateThread(&t, returnAtOnce, 0, 0, 0xF0000000), ERROR_NOT_ENOUGH_MEMORY);
}

namespace {

std::atomic<int> gCounter;
std::atomic<int> gRun;

// Makes no platform call and never blocks, so a suspension has to stop it in the middle of running
// code. It ends only when gRun becomes 0.
void APIENTRY countUp(ULONG)
{
    while (gRun.load())
        ++gCounter;
}

}  // namespace

TEST(Threads, SuspendStopsAThreadAndResumeLetsItGoOn)
{
    gRun = 1;
    gCounter = 0;
    TID t;
    ASSERT_EQ(DosCreateThread(&t, countUp, 0, CREATE_SUSPENDED, 0x4000), NO_ERROR);
    DosSleep(50);
    EXPECT_EQ(gCounter.load(), 0) << "created suspended";
    EXPECT_EQ(DosResumeThread(t), NO_ERROR);
    // The first resume took the suspend count from 1 to 0, so there is nothing left to undo.
    EXPECT_EQ(DosResumeThread(t), ERROR_NOT_FROZEN);
    for (int i = 0; i < 1000 && gCounter.load() == 0; ++i)
        DosSleep(1);
    ASSERT_GT(gCounter.load(), 0);

    // Two suspensions bring the count to 2: the first resume below leaves the thread stopped at 1,
    // and only the second lets it run.
    EXPECT_EQ(DosSuspendThread(t), NO_ERROR);
    EXPECT_EQ(DosSuspendThread(t), NO_ERROR);  // suspensions count
    // The suspension reaches the thread as an event: once it is there, the
    // counter, which never blocks, waits.
    ASSERT_TRUE(awaitBlocked(t)) << "never suspended";
    // Read only after the thread is known to be stopped; an earlier reading could be overtaken by
    // increments made before the suspension took effect.
    int frozen = gCounter.load();
    DosSleep(50);  // a while in which nothing moves
    EXPECT_EQ(gCounter.load(), frozen);
    EXPECT_EQ(DosResumeThread(t), NO_ERROR);
    DosSleep(30);
    EXPECT_EQ(gCounter.load(), frozen) << "still suspended once";
    EXPECT_EQ(DosResumeThread(t), NO_ERROR);
    for (int i = 0; i < 1000 && gCounter.load() == frozen; ++i)
        DosSleep(1);
    EXPECT_GT(gCounter.load(), frozen);

    EXPECT_EQ(DosSuspendThread(1), ERROR_INVALID_THREADID) << "the caller itself";
    EXPECT_EQ(DosSuspendThread(99), ERROR_INVALID_THREADID);
    // Must come before the join, and after the last resume: the loop ends only when the running
    // thread sees 0, and the join waits without a limit.
    gRun = 0;
    join(t);
}

TEST(Threads, SleepYieldsTimesAndForever)
{
    EXPECT_EQ(DosSleep(0), NO_ERROR);
    auto t0 = Clock::now();
    EXPECT_EQ(DosSleep(60), NO_ERROR);
    EXPECT_GE(msSince(t0), 60);

    std::atomic<int> rc{-1};
    TID t;
    ASSERT_EQ(DosCreateThread(&t, sleepForever, ULONG(&rc), 0, 0x4000), NO_ERROR);
    DosSleep(100);
    EXPECT_EQ(rc.load(), -1) << "a sleep for ever does not end by itself";
    ASSERT_EQ(DosKillThread(t), NO_ERROR);
    join(t);
}

// The value holds the class in its high byte and the level, 0 to 31, in its low byte: 0x0305 is
// class 3 at level 5.
TEST(Threads, PriorityIsKeptAsClassAndLevel)
{
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    EXPECT_EQ(tib->tib_ptib2->tib2_ulpri, 0x0200u);
    EXPECT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, 5, 0), NO_ERROR);
    EXPECT_EQ(tib->tib_ptib2->tib2_ulpri, 0x0305u);
    // With the class unchanged the delta is added to the current level: 5 + 30 = 35, which is cut
    // to 31, or 0x1F.
    EXPECT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_NOCHANGE, 30, 0), NO_ERROR);
    EXPECT_EQ(tib->tib_ptib2->tib2_ulpri, 0x031Fu) << "levels stop at 31";
    // 31 - 10 = 21, or 0x15. Thread id 1 names the calling thread outright, where 0 stood for it
    // before.
    EXPECT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_NOCHANGE, -10, 1), NO_ERROR);
    EXPECT_EQ(tib->tib_ptib2->tib2_ulpri, 0x0315u);
    // Naming a class starts again from level 0, so the old level of 21 is gone. This also puts
    // back the priority the test began with.
    EXPECT_EQ(DosSetPriority(PRTYS_PROCESS, PRTYC_REGULAR, 0, 0), NO_ERROR);
    EXPECT_EQ(tib->tib_ptib2->tib2_ulpri, 0x0200u);

    // Each row has one bad argument. A delta of -1 is refused together with a class, although -10
    // was accepted above with PRTYC_NOCHANGE.
    struct Case {
        ULONG scope, cls;
        LONG delta;
        ULONG id;
        APIRET rc;
    } cases[] = {
        {3, PRTYC_REGULAR, 0, 0, ERROR_INVALID_SCOPE},
        {PRTYS_THREAD, 5, 0, 0, ERROR_INVALID_PCLASS},
        {PRTYS_THREAD, PRTYC_NOCHANGE, 32, 0, ERROR_INVALID_PDELTA},
        {PRTYS_THREAD, PRTYC_REGULAR, -1, 0, ERROR_INVALID_PDELTA},
        {PRTYS_THREAD, PRTYC_REGULAR, 0, 500, ERROR_INVALID_THREADID},
        {PRTYS_PROCESS, PRTYC_REGULAR, 0, 0xFFF0, ERROR_INVALID_PROCID},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DosSetPriority(c.scope, c.cls, c.delta, c.id), c.rc) << c.scope << " " << c.cls << " " << c.delta;
}

TEST(Threads, MustCompleteCountsInTheTib)
{
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    ULONG n = 99;
    // The count is 0 at this point, so an exit without a matching enter is refused.
    EXPECT_EQ(DosExitMustComplete(&n), ERROR_ALREADY_RESET);
    EXPECT_EQ(DosEnterMustComplete(&n), NO_ERROR);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(DosEnterMustComplete(&n), NO_ERROR);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(tib->tib_ptib2->tib2_usMCCount, 2u);
    EXPECT_EQ(DosExitMustComplete(&n), NO_ERROR);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(DosExitMustComplete(&n), NO_ERROR);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(tib->tib_ptib2->tib2_usMCCount, 0u);
    EXPECT_EQ(DosEnterMustComplete(reinterpret_cast<PULONG>(16)), ERROR_INVALID_ADDRESS);
}

// ---- asynchronous termination -------------------------------------------

namespace {

// Shared by the test and the thread it kills. The start values -1 and 0xFFFF mean "not written
// yet". The thread sets ready to 1 when it can be killed; in the must-complete test the main
// thread then sets it to 2 once the kill has been sent.
struct KillProbe {
    std::atomic<int> ready{0};
    std::atomic<int> handlerRan{0};
    std::atomic<int> handlerRanAtReturn{-1};
    std::atomic<ULONG> killer{0};
    std::atomic<ULONG> rc{0xFFFF};
    std::atomic<ULONG> beforeExit{0xFFFF};
    std::atomic<ULONG> sleepInSection{0xFFFF};
    std::atomic<ULONG> sleepAfter{0xFFFF};
    HEV never = 0;
};
// The exception handler gets no argument of the test's own, so it finds the probe here. It points
// to a local of the running test and must be set before the thread is created.
KillProbe *gProbe;

// Records the termination and declines it: XCPT_CONTINUE_EXECUTION keeps the thread alive, so its
// interrupted wait returns to the code that made it. Other exceptions are passed on to the next
// handler.
ULONG APIENTRY continueTermination(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    if (rep->ExceptionNum != XCPT_ASYNC_PROCESS_TERMINATE)
        return XCPT_CONTINUE_SEARCH;
    gProbe->killer = rep->ExceptionInfo[0];
    ++gProbe->handlerRan;
    return XCPT_CONTINUE_EXECUTION;
}

void APIENTRY waitOnEventWithHandler(ULONG)
{
    // The record is linked into the thread's handler chain while it lies in this frame, so it has
    // to be unset before the function returns.
    EXCEPTIONREGISTRATIONRECORD reg{nullptr, continueTermination};
    DosSetExceptionHandler(&reg);
    // Announced only after the handler is in place; a kill that came earlier would simply end the
    // thread.
    gProbe->ready = 1;
    APIRET rc = DosWaitEventSem(gProbe->never, SEM_INDEFINITE_WAIT);
    // Copied straight after the wait: a handler that ran only later would leave 0 here, though
    // handlerRan itself would end up as 1.
    gProbe->handlerRanAtReturn = gProbe->handlerRan.load();
    gProbe->rc = rc;
    DosUnsetExceptionHandler(&reg);
}

void APIENTRY holdInMustComplete(ULONG)
{
    EXCEPTIONREGISTRATIONRECORD reg{nullptr, continueTermination};
    DosSetExceptionHandler(&reg);
    ULONG n;
    DosEnterMustComplete(&n);
    gProbe->ready = 1;
    // Holds the section open until the test has sent the kill, so that the sleep below is measured
    // with the event already pending.
    while (gProbe->ready.load() != 2)
        DosSleep(1);
    // The event has been sent: it waits, and so does not end this sleep.
    gProbe->sleepInSection = DosSleep(100);
    gProbe->beforeExit = ULONG(gProbe->handlerRan.load());
    DosExitMustComplete(&n);
    gProbe->handlerRanAtReturn = gProbe->handlerRan.load();
    // It was dispatched just before this wait: the wait ends at once.
    gProbe->sleepAfter = DosSleep(SEM_INDEFINITE_WAIT);
    DosUnsetExceptionHandler(&reg);
}

}  // namespace

TEST(Threads, KillThreadInterruptsAWaitAfterItsHandlerRan)
{
    KillProbe probe;
    gProbe = &probe;
    ASSERT_EQ(DosCreateEventSem(nullptr, &probe.never, 0, FALSE), NO_ERROR);
    TID t;
    ASSERT_EQ(DosCreateThread(&t, waitOnEventWithHandler, 0, 0, 0x8000), NO_ERROR);
    ASSERT_TRUE(eventually(probe.ready));
    // The ready flag is set before the wait begins, so it alone does not show that the thread is
    // blocked. Without this check the kill could arrive ahead of the wait that it is meant to
    // interrupt.
    ASSERT_TRUE(awaitBlocked(t)) << "into the wait";
    ASSERT_EQ(DosKillThread(t), NO_ERROR);
    join(t);
    EXPECT_EQ(probe.rc.load(), ERROR_INTERRUPT);
    EXPECT_EQ(probe.handlerRanAtReturn.load(), 1) << "the handler runs before the wait returns";
    EXPECT_EQ(probe.killer.load(), 1u) << "ExceptionInfo[0] is the killer's id";
    EXPECT_EQ(DosKillThread(t), ERROR_INVALID_THREADID) << "it has ended";
    EXPECT_EQ(DosKillThread(1), ERROR_INVALID_THREADID) << "the caller itself";
    DosCloseEventSem(probe.never);
}

TEST(Threads, AnEventHeldByMustCompleteArrivesWhenTheSectionEnds)
{
    KillProbe probe;
    gProbe = &probe;
    TID t;
    ASSERT_EQ(DosCreateThread(&t, holdInMustComplete, 0, 0, 0x8000), NO_ERROR);
    ASSERT_TRUE(eventually(probe.ready));
    ASSERT_EQ(DosKillThread(t), NO_ERROR);
    // Set after DosKillThread has returned: the order is what guarantees that the event is pending
    // during the thread's 100 ms sleep.
    probe.ready = 2;
    join(t);
    EXPECT_EQ(probe.sleepInSection.load(), NO_ERROR);
    EXPECT_EQ(probe.beforeExit.load(), 0u) << "not inside the section";
    EXPECT_EQ(probe.handlerRanAtReturn.load(), 1) << "as the section ends";
    EXPECT_EQ(probe.sleepAfter.load(), ERROR_INTERRUPT) << "the wake-up is not lost";
}

// ---- process flags ------------------------------------------------------------

namespace {

using os2test::flagProcessA;
using os2test::setFlagAHandler;

// What a flag handler's own wait gave.
std::atomic<ULONG> gFlagWait{~0UL};

// Nobody posts the event, so the wait can end only by its 30 ms time-out or by an interruption,
// and the stored code tells which. Acknowledging the flag at the end lets a further one be
// delivered.
ULONG APIENTRY waitInFlagHandler(const void *, ULONG)
{
    HEV hev = 0;
    DosCreateEventSem(nullptr, &hev, 0, FALSE);
    gFlagWait = DosWaitEventSem(hev, 30);
    DosCloseEventSem(hev);
    setFlagAHandler(0, SIGA_ACKNOWLEDGE);
    return 0;
}

}  // namespace

// A flag to the own process arrives while its DosFlagProcess runs, which
// does not wait: the flag is dispatched as the call ends, and the mark its
// arrival left for the call is not the handler's: the handler's wait runs
// to its time-out. The thread's next wait ends at once: no wake-up is lost.
TEST(Threads, AFlagHandlerWaitsAlthoughTheFlagArrivedInACallThatDidNotWait)
{
    PTR16 handler = 0;
    // Flag handlers are registered by a 16:16 address, so the flat function needs an entry that
    // 16-bit callers can use.
    ASSERT_EQ(os2MakeEntry16(waitInFlagHandler, &handler), NO_ERROR);
    ASSERT_EQ(setFlagAHandler(handler, SIGA_ACCEPT), NO_ERROR);
    PPIB pib;
    PTIB tib;
    DosGetInfoBlocks(&tib, &pib);
    // Process flags are handled on thread 1. The test has to run there for the handler and the
    // later sleep to share one thread.
    ASSERT_EQ(tib->tib_ptib2->tib2_ultid, 1u);
    EXPECT_EQ(flagProcessA(pib->pib_ulpid, 3), NO_ERROR);
    EXPECT_EQ(gFlagWait.load(), ULONG(ERROR_TIMEOUT));
    // The sleep is finite so that a lost wake-up shows as a failed check after 10 s, not as a
    // hang.
    EXPECT_EQ(DosSleep(10000), ULONG(ERROR_INTERRUPT));
    setFlagAHandler(0, SIGA_IGNORE);
}

TEST(Threads, AProcessFlagWaitsForTheEndOfAMustCompleteSection)
{
    os2test::StdinHold hold;
    os2test::StdoutCapture cap;
    std::string exe = os2test::program("thr_flag");
    RESULTCODES rc{};
    char fail[64] = "";
    ASSERT_EQ(DosExecPgm(fail, sizeof(fail), EXEC_ASYNCRESULT, "thr_flag\0\0", nullptr, &rc, exe.c_str()), NO_ERROR)
        << fail;
    cap.release();
    // For an asynchronous start this field holds the child's process id. It is saved now because
    // DosWaitChild below overwrites rc with the child's end codes.
    PID child = rc.codeTerminate;
    // The child's first output serves as the sign that it has entered the section; a flag sent
    // earlier could arrive outside it.
    ASSERT_NE(cap.readUntil("in\n").find("in\n"), std::string::npos);
    EXPECT_EQ(flagProcessA(child, 0x29), NO_ERROR);
    // The section ends once the flag has reached the process and waits.
    pid_t host = os2QueryHostPid(child);
    EXPECT_TRUE(os2test::waitUntil([host] { return os2test::hostSignalsTaken(host); }));
    hold.poke();
    PID ended = 0;
    ASSERT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rc, &ended, child), NO_ERROR);
    // The order is the proof: "flag" follows "out", although the flag had reached the process
    // before the poke let it go on.
    EXPECT_EQ(cap.readAll(), "in\nout\nflag\n");
    EXPECT_EQ(rc.codeTerminate, ULONG(TC_EXIT));
    EXPECT_EQ(rc.codeResult, 0x29u);
}
