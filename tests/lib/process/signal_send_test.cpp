// Faults as signals, signals between real processes, process flag A with
// a process that does not use the library (this driver), exit handlers and
// abort. The library's side runs in child programs.

#include <os2/hostbridge.h>
#include <signal.h>

#include <vector>

#include "../sys/run_program.h"
#include "entries16_calls.h"

using diag::number;
using namespace os2test;

namespace {

// The children print results as 32-bit hex words, so a call that returns -1 reads back as
// 0xFFFFFFFF.
constexpr unsigned long kEINVAL = 22, kESRCH = 3, kEPERM = 1, kECHILD = 10, kMinus1 = 0xFFFFFFFF;

// Gives only the standard output; a test that also checks standard error or the ending calls diag
// itself and keeps the ChildRun.
std::string run(const std::string &command)
{
    return diag::runClean("signal_send", command).out;
}

// This process's handler of flag A: the arguments that came.
std::vector<USHORT> gFlags;
// The test thread polls this count rather than gFlags, so it may rise only once the entry is in
// the vector.
volatile int gcFlags;

// Runs as a 16-bit signal handler through the entry made in takeFlagA, so its arguments come as a
// packed block of 16-bit words. The flag's argument is the little-endian word at offset 2: bytes
// 10 00 give 0x10 | 0x00 << 8 = 16.
ULONG APIENTRY onFlag(const void *args, ULONG)
{
    const unsigned char *a = static_cast<const unsigned char *>(args);
    gFlags.push_back(USHORT(a[2] | a[3] << 8));
    __atomic_add_fetch(&gcFlags, 1, __ATOMIC_SEQ_CST);
    // Until the signal is acknowledged it counts as still being handled, and a further flag A
    // would not be delivered.
    setFlagAHandler(0, SIGA_ACKNOWLEDGE);
    return 0;
}

ULONG takeFlagA()
{
    PTR16 handler;
    // The handler is registered by a 16:16 address, which a flat 32-bit function does not have by
    // itself.
    EXPECT_EQ(os2MakeEntry16(onFlag, &handler), NO_ERROR);
    return setFlagAHandler(handler, SIGA_ACCEPT);
}

// This process's handler of signal exceptions: the one that came.
volatile ULONG gulSignalXcpt;

// Stores the signal's number for the polling test and ends the search, so that the default action,
// which would end this driver, is not reached.
ULONG APIENTRY onSignalXcpt(PEXCEPTIONREPORTRECORD pReport, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    // The unwind passes call the handler with a record too; without the flag test such a call
    // could be taken for a new signal. Other exceptions, real faults among them, go on to the next
    // handler.
    if (pReport->ExceptionNum != XCPT_SIGNAL || (pReport->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND)))
        return XCPT_CONTINUE_SEARCH;
    gulSignalXcpt = pReport->ExceptionInfo[0];
    DosAcknowledgeSignalException(pReport->ExceptionInfo[0]);
    return XCPT_CONTINUE_EXECUTION;
}

// The platform's process id, which the children get on their command line as a target. It is not
// the host's id, which the console test has to look up.
PID ownPid()
{
    PPIB pib;
    PTIB tib;
    DosGetInfoBlocks(&tib, &pib);
    return pib->pib_ulpid;
}

}  // namespace

TEST(SignalBridge, FaultsBecomeSignalsWithTheirCodeAndAddress)
{
    struct Case {
        const char *pszKey;
        unsigned long uSignal, uCode;
    };
    // Signal numbers here are those of the library, where SIGUSR1 is 30 and SIGSTOP 17. The
    // signal.h included above is the host's and need not agree, so the values are written out.
    const Case aCases[] = {
        {"div0", 8, 2},           {"intmin", 8, 2},         {"into", 8, 1},
        {"bound", 8, 8},          {"x87", 8, 3},            {"read0", 11, 0x80003002},
        {"ud2", 4, 0x80001001},   {"int3", 5, 0x80005001},  {"align", 10, 0x80004001},
    };
    // One child raises all the faults; if it dies at one, the keys it had not yet printed are
    // missing, and several rows fail together.
    std::string out = run("faults");
    for (const Case &c : aCases) {
        SCOPED_TRACE(c.pszKey);
        std::string key = c.pszKey;
        EXPECT_EQ(number(out, key + "_sig"), c.uSignal) << out;
        EXPECT_EQ(number(out, key + "_code"), c.uCode);
        EXPECT_EQ(number(out, key + "_addr_ok"), 1u) << out;
    }
}

// The handler needs a stack of its own, as the thread's has no room left for its frame. The same
// is asked of two overflows: recovery from the first must leave the process able to take another.
TEST(SignalBridge, AStackOverflowReachesTheAlternateStackHandler)
{
    std::string out = run("overflow");
    for (const char *key : {"overflow1", "overflow2"}) {
        SCOPED_TRACE(key);
        std::string k = key;
        EXPECT_EQ(number(out, k + "_sig"), 11u) << out;
        EXPECT_EQ(number(out, k + "_onstack"), 1u);
        EXPECT_EQ(number(out, k + "_below"), 1u) << "the fault is in the guard page below the stack";
    }
    EXPECT_EQ(number(out, "tid_ok"), 1u) << "the thread's block is intact";
}

// A fault cannot be put off: going back to the faulting instruction would only fault again. So
// blocking or ignoring SIGSEGV must end the child just as the default does, with signal 11 as its
// ending.
TEST(SignalBridge, AFaultAtTheDefaultBlockedOrIgnoredEndsTheProcess)
{
    diag::ChildRun r = diag::runClean("signal_send", "endings");
    for (const char *key : {"dfl", "blocked", "ignored"}) {
        SCOPED_TRACE(key);
        std::string k = key;
        EXPECT_EQ(number(r.out, k + "_waited"), 1u) << r.out;
        EXPECT_EQ(number(r.out, k + "_termsig"), 11u);
        EXPECT_EQ(number(r.out, k + "_ms_ok"), 1u);
    }
    EXPECT_EQ(number(r.out, "usr1_termsig"), 30u);
    EXPECT_EQ(r.out.find("survived"), std::string::npos) << r.out;
    // One report for each of the three modes; the child that SIGUSR1 ends must not add a fourth.
    // Searching on from at + 1 keeps the loop from finding the same report again.
    size_t cKilled = 0;
    for (size_t at = r.err.find("Killed by SIGSEGV"); at != std::string::npos; at = r.err.find("Killed by SIGSEGV", at + 1))
        cKilled++;
    EXPECT_EQ(cKilled, 3u) << r.err;
    EXPECT_NE(r.err.find("cs:eip="), std::string::npos) << "the registers of the fault\n" << r.err;
}

// Such a thread starts without the library's exception handler, so no signal is made of the fault
// and the platform's own report and trap code are expected.
TEST(SignalBridge, AFaultOnAThreadOfDosCreateThreadIsThePlatformsTrap)
{
    diag::ChildRun r = diag::run("signal_send", "rawthread", {});
    EXPECT_EQ(r.result.codeTerminate, ULONG(TC_TRAP)) << r.out << r.err;
    EXPECT_EQ(r.out.find("survived"), std::string::npos);
    EXPECT_NE(r.err.find("(access violation)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("read access at 00000000"), std::string::npos) << r.err;
}

TEST(SignalsBetweenProcesses, KillAndSigqueueReachAChildWithTheSender)
{
    std::string out = run("peer");
    EXPECT_EQ(number(out, "ready"), 1u) << out;
    EXPECT_EQ(number(out, "probe"), 0u);
    EXPECT_EQ(number(out, "kill"), 0u);
    EXPECT_EQ(number(out, "sigqueue"), 0u);
    EXPECT_EQ(number(out, "child_code"), 0x3Fu);
    EXPECT_EQ(number(out, "dead"), kMinus1);
    EXPECT_EQ(number(out, "dead_errno"), kESRCH);
    EXPECT_EQ(number(out, "minus1"), kMinus1);
    EXPECT_EQ(number(out, "minus1_errno"), kEINVAL);
    EXPECT_EQ(number(out, "bad_signal"), kMinus1);
    EXPECT_EQ(number(out, "bad_signal_errno"), kEINVAL);
}

// The children are forked one after the other, each told to go on only
// once the last is ready; a library process started apart is in a group of
// its own.
TEST(SignalsBetweenProcesses, KillOfTheOwnGroupReachesCallerAndChildren)
{
    // This process must be ready before the group is signalled, or its silence would prove
    // nothing.
    diag::PipedChild apart("signal_send", "waitflags");
    ASSERT_NE(apart.readUntil("ready\n").find("ready"), std::string::npos);
    std::string out = run("group");
    EXPECT_EQ(number(out, "kill0"), 0u) << out;
    EXPECT_EQ(number(out, "self_runs"), 1u);
    EXPECT_EQ(number(out, "child1"), 0x11u) << out;
    EXPECT_EQ(number(out, "child2"), 0x11u) << out;
    // Sent only after the group run is over. SIGTERM ends the wait, so the text up to "done"
    // covers the whole time in which a stray SIGUSR1 (0x1e is 30) could have arrived.
    EXPECT_EQ(flagProcessA(apart.pid(), 15), NO_ERROR);
    std::string text = apart.readUntil("done\n");
    EXPECT_NE(text.find("done"), std::string::npos) << text;
    EXPECT_EQ(text.find("arrived 0000001e"), std::string::npos) << text;
    EXPECT_EQ(waitFor(apart.pid()).codeResult, 0u);
}

// Queued signals must neither merge nor get lost, unlike plain ones, of which one may stand for
// many. The second round of 200 shows that the first gave its queue entries back.
TEST(SignalsBetweenProcesses, TwoHundredSigqueueToItselfBlockedAllRun)
{
    std::string out = run("queue");
    EXPECT_EQ(number(out, "queued"), 200u) << out;
    EXPECT_EQ(number(out, "runs_blocked"), 0u);
    EXPECT_EQ(number(out, "runs"), 200u);
    EXPECT_EQ(number(out, "in_order"), 1u);
    EXPECT_EQ(number(out, "again"), 200u);
    EXPECT_EQ(number(out, "again_runs"), 200u);
}

TEST(SignalsBetweenProcesses, ASignalHeldByEveryThreadIsPendingThenRuns)
{
    std::string out = run("held");
    EXPECT_EQ(number(out, "ready"), 1u) << out;
    EXPECT_EQ(number(out, "ignored_gone"), 1u) << "SIG_IGN discards a signal still in shared memory";
    EXPECT_EQ(number(out, "kill"), 0u) << out;
    EXPECT_EQ(number(out, "child_code"), 7u);
}

TEST(SignalsBetweenProcesses, StopAndContinueOfAChildAreNoticedByItsParent)
{
    std::string out = run("jobs");
    EXPECT_EQ(number(out, "stop_seen"), 1u) << out;
    EXPECT_EQ(number(out, "cont_seen"), 1u);
    EXPECT_EQ(number(out, "code1"), 0x80006005u);
    // The status of a notice is the signal that caused it: 18 for the stop, 19 for the continue.
    EXPECT_EQ(number(out, "status1"), 18u);
    EXPECT_EQ(number(out, "code2"), 0x80006006u);
    EXPECT_EQ(number(out, "status2"), 19u);
    // With SA_NOCLDSTOP the parent gets no SIGCHLD for a child that stops or continues.
    EXPECT_EQ(number(out, "nocldstop_notices"), 0u);
    EXPECT_EQ(number(out, "killed"), 9u);
}

// The answers go 1, 0, 1: the child responds, is silent while stopped, and responds again after
// SIGCONT. The silence means something only because the first answer was seen.
TEST(SignalsBetweenProcesses, AChildStoppedBySIGSTOPRunsNothingUntilSIGCONTAndWaitpidReportsBoth)
{
    std::string out = run("jobwait");
    EXPECT_EQ(number(out, "ready"), 1u) << out;
    EXPECT_EQ(number(out, "answers"), 1u);
    EXPECT_EQ(number(out, "stop"), 0u);
    EXPECT_EQ(number(out, "stopped_pid"), 1u);
    EXPECT_EQ(number(out, "stopped"), 17u);  // SIGSTOP
    EXPECT_EQ(number(out, "answers_stopped"), 0u);
    EXPECT_EQ(number(out, "cont"), 0u);
    EXPECT_EQ(number(out, "continued_pid"), 1u);
    EXPECT_EQ(number(out, "continued"), 1u);
    EXPECT_EQ(number(out, "answers_continued"), 1u);
    EXPECT_EQ(number(out, "killed"), 9u);
}

// Children of a parent that ignores SIGCHLD leave no status behind when they end, so waitpid finds
// nothing to collect and fails with ECHILD.
TEST(SignalsBetweenProcesses, IgnoringSIGCHLDLeavesNoChildToWaitFor)
{
    std::string out = run("nochild");
    EXPECT_EQ(number(out, "waitpid"), kMinus1) << out;
    EXPECT_EQ(number(out, "waitpid_errno"), kECHILD);
}

// A handler's address means nothing in the new program, so a caught signal goes back to its
// default, while an ignored one stays ignored. SIGCHLD is the exception checked here.
TEST(SignalsBetweenProcesses, ASpawnedChildKeepsOnlyTheIgnoredSignals)
{
    std::string out = run("spawned");
    EXPECT_EQ(number(out, "spawned"), 1u) << out;
    EXPECT_EQ(number(out, "int_ignored"), 1u) << out;
    EXPECT_EQ(number(out, "usr1_default"), 1u) << "a handler is not passed on";
    EXPECT_EQ(number(out, "chld_default"), 1u) << "SIGCHLD ignored is not passed on";
    EXPECT_EQ(number(out, "waitpid"), kMinus1);
    EXPECT_EQ(number(out, "waitpid_errno"), kECHILD);
}

TEST(SignalsBetweenProcesses, AProcessWithoutTheLibraryGetsFlagA)
{
    ASSERT_EQ(takeFlagA(), NO_ERROR);
    gFlags.clear();
    gcFlags = 0;
    std::string out = run("sendto " + std::to_string(ownPid()) + " 30");
    EXPECT_EQ(number(out, "rc"), 0u) << out;
    // The sender has already ended, but the handler may run later; this waits for it, for 10000
    // sleeps of at least 1 ms.
    for (int i = 0; i < 10000 && !gcFlags; i++)
        DosSleep(1);
    // Must stop the test on failure, as the next line reads the first element.
    ASSERT_EQ(gFlags.size(), 1u);
    EXPECT_EQ(gFlags[0], 16u) << "SIGUSR1 as argument 16";

    // The record lies on this stack frame and is linked into the thread's handler chain, so it
    // must be unset before the function returns. The platform raises signal exceptions on thread
    // 1, so the test has to run there.
    EXCEPTIONREGISTRATIONRECORD reg = {nullptr, onSignalXcpt};
    ASSERT_EQ(DosSetExceptionHandler(&reg), NO_ERROR);
    gulSignalXcpt = 0;
    out = run("sendto " + std::to_string(ownPid()) + " 2");
    EXPECT_EQ(number(out, "rc"), 0u) << out;
    for (int i = 0; i < 10000 && !gulSignalXcpt; i++)
        DosSleep(1);
    DosUnsetExceptionHandler(&reg);
    EXPECT_EQ(gulSignalXcpt, ULONG(XCPT_SIGNAL_INTR)) << "SIGINT as the signal exception";

    out = run("sendto_user " + std::to_string(ownPid()) + " 15");
    EXPECT_EQ(number(out, "rc"), kMinus1) << out;
    EXPECT_EQ(number(out, "errno"), kEPERM) << "SIGTERM to a process without the library needs euid 0";
    // Here 16 is a signal number, SIGURG, not the flag argument 16 that stood for SIGUSR1 above.
    out = run("sendto " + std::to_string(ownPid()) + " 16");
    EXPECT_EQ(number(out, "errno"), kEPERM) << "SIGURG has no flag argument";
}

TEST(SignalsBetweenProcesses, FlagAArgumentsArriveAsSignals)
{
    diag::PipedChild child("signal_send", "waitflags");
    ASSERT_NE(child.readUntil("ready\n").find("ready"), std::string::npos);
    // 16 is SIGUSR1, 19 means nothing and is dropped, 1 is SIGHUP; 15
    // (SIGTERM) ends the wait. A flag whose handler is busy waits; one more
    // is refused until then.
    for (USHORT arg : {16, 19, 1, 15}) {
        ULONG rc;
        // The bound is tested before the call, so rc is set at least once. If every try is
        // refused, rc keeps ERROR_SIGNAL_PENDING and the check after the loop reports it.
        for (int i = 0; i < 10000 && (rc = flagProcessA(child.pid(), arg)) == ERROR_SIGNAL_PENDING; i++)
            DosSleep(1);
        EXPECT_EQ(rc, NO_ERROR) << arg;
    }
    std::string text = child.readUntil("done\n");
    // Flag arguments are not signal numbers: 16 arrives as 0x1e, which is 30, while 1 stays 1. An
    // argument 19 passed through unchanged would show as 0x13.
    EXPECT_NE(text.find("arrived 0000001e"), std::string::npos) << text;
    EXPECT_NE(text.find("arrived 00000001"), std::string::npos) << text;
    EXPECT_EQ(text.find("arrived 00000013"), std::string::npos) << text;
    EXPECT_EQ(waitFor(child.pid()).codeResult, 0u);
}

TEST(SignalsBetweenProcesses, FlagAIsTakenOnlyFromASenderAllowedToSignal)
{
    diag::PipedChild child("signal_send", "waitflags");
    ASSERT_NE(child.readUntil("ready\n").find("ready"), std::string::npos);
    std::string pid = std::to_string(child.pid());
    // A library process of another user may not signal it: SIGUSR1 is
    // dropped. One of the same user may: SIGHUP arrives. So does SIGTERM
    // from this process, which does not use the library.
    diag::PipedChild stranger("signal_send", "rawflag_user " + pid + " 16");
    // Raising the flag succeeds even for the other user; it is the receiver that drops it, so the
    // refusal shows only in the child's text.
    EXPECT_EQ(number(stranger.readUntil("\n"), "rc"), 0u);
    EXPECT_EQ(number(run("rawflag " + pid + " 1"), "rc"), 0u);
    ULONG rc;
    for (int i = 0; i < 10000 && (rc = flagProcessA(child.pid(), 15)) == ERROR_SIGNAL_PENDING; i++)
        DosSleep(1);
    EXPECT_EQ(rc, NO_ERROR);
    std::string text = child.readUntil("done\n");
    EXPECT_EQ(text.find("arrived 0000001e"), std::string::npos) << text;
    EXPECT_NE(text.find("arrived 00000001"), std::string::npos) << text;
    EXPECT_EQ(waitFor(child.pid()).codeResult, 0u);
}

// A library program holds the console's signal focus from its start:
// Ctrl-C (the host's SIGINT) and Ctrl-Break (the host's SIGQUIT) run its
// SIGINT and SIGBREAK handlers.
TEST(SignalsBetweenProcesses, TheConsoleSignalsReachTheHandlersOfTheProcessWithTheFocus)
{
    diag::PipedChild child("signal_send", "console");
    ASSERT_NE(child.readUntil("ready\n").find("ready"), std::string::npos);
    pid_t host = os2QueryHostPid(child.pid());
    // Must stop the test: kill with 0 or a negative id would signal whole process groups on the
    // host, this driver's included.
    ASSERT_GT(host, 0);
    EXPECT_EQ(kill(host, SIGINT), 0);
    EXPECT_EQ(kill(host, SIGQUIT), 0);
    std::string text = child.readUntil("done\n");
    EXPECT_EQ(number(text, "sigint"), 1u) << text;
    EXPECT_EQ(number(text, "sigbreak"), 1u) << text;
    EXPECT_EQ(waitFor(child.pid()).codeResult, 0u);
}

TEST(ExitHandlers, RunNewestFirstWithTheirArguments)
{
    diag::ChildRun r = diag::run("signal_send", "exit", {});
    EXPECT_EQ(r.result.codeResult, 5u) << r.out << r.err;
    const std::string &out = r.out;
    size_t at65 = out.find("sixty-fifth"), atNumbered = out.find("numbered=00000000");
    size_t atH = out.find("handler h\n"), atLate = out.find("handler late\n"), atG = out.find("handler g\n"),
           atF = out.find("handler f\n");
    EXPECT_LT(at65, atNumbered) << out;
    // Hex 3b is 59; the numbers start from the 0 searched for above.
    EXPECT_NE(out.find("numbered=0000003b"), std::string::npos) << out;
    EXPECT_EQ(number(out, "on_exit_status"), 5u);
    EXPECT_EQ(number(out, "on_exit_arg_ok"), 1u);
    EXPECT_LT(out.find("on_exit_status"), atH);
    EXPECT_LT(atH, atLate) << "a handler registered during exit runs next";
    EXPECT_LT(atLate, atG);
    EXPECT_LT(atG, atF);
    // npos is the largest value, so a missing text would pass as the right side of a comparison.
    // With "handler f" known to be found, the chain above proves that the others were found too.
    EXPECT_NE(atF, std::string::npos);
}

// The "keep" run is the control: it shows that the module's handler does run at exit while the
// library is loaded. After "free" its code is gone, and calling it would fault.
TEST(ExitHandlers, TheHandlerOfALibraryFreedBeforeExitIsSkipped)
{
    for (const char *mode : {"keep", "free"}) {
        SCOPED_TRACE(mode);
        bool fFree = !strcmp(mode, "free");
        diag::ChildRun r = diag::runClean("signal_send", std::string("unload ") + mode);
        EXPECT_EQ(number(r.out, "load"), 0u) << r.out << r.err;
        EXPECT_EQ(number(r.out, "registered"), 0u);
        if (fFree)
            EXPECT_EQ(number(r.out, "freed"), 0u);
        EXPECT_NE(r.out.find("main handler"), std::string::npos) << r.out;
        // Compares two truths: with "keep" both are true, with "free" both false.
        EXPECT_EQ(r.out.find("module handler") != std::string::npos, !fFree) << r.out;
    }
}

TEST(ExitHandlers, AbortEndsByTheDefaultSIGABRTWithoutTheExitHandlers)
{
    for (const char *mode : {"handler", "ignored"}) {
        SCOPED_TRACE(mode);
        diag::ChildRun r = diag::runClean("signal_send", std::string("abort ") + mode);
        EXPECT_EQ(number(r.out, "termsig"), 6u) << r.out << r.err;
        EXPECT_NE(r.err.find("Killed by SIGABRT"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("destructor"), std::string::npos) << "the program's destructors are exit handlers\n" << r.out;
        // With "handler" the program's own SIGABRT handler runs first, yet the process still ends
        // by signal 6; with "ignored" its text must be absent.
        EXPECT_EQ(r.out.find("abort handler") != std::string::npos, !strcmp(mode, "handler")) << r.out;
    }
}

TEST(ExitHandlers, AssertWritesItsLineAndAborts)
{
    diag::ChildRun r = diag::run("signal_send", "assert", {});
    EXPECT_EQ(r.result.codeResult, 127u) << r.out << r.err;
    // Through the standard error stream, in text mode.
    EXPECT_EQ(r.err.rfind("Assertion failed: x > 0, file a.c, line 7\r\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Killed by SIGABRT"), std::string::npos) << r.err;
    // After what waited in the stream's buffer.
    r = diag::run("signal_send", "assert_buffered", {});
    // The buffered text has to come out first, so the order of the two pieces is checked, not just
    // their presence.
    EXPECT_EQ(r.err.rfind("earlier Assertion failed: x > 0, file a.c, line 7\r\n", 0), 0u) << r.err;
}
