// Signals inside one process, in a program of the runtime, chosen by the
// first word of the command tail; results are "key=hex" lines.
//   handler       a raise runs the handler with the sender's information
//   mask          a blocked signal waits and runs inside the unblocking call
//   dispositions  SA_RESETHAND, the handler's mask, refused actions
//   order         the delivery order and signals that record nothing
//   pool          the 64 queued records, and merging when they run out
//   ignore        ignoring a signal drops it from the pending state
//   threads       which thread a signal goes to
//   altstack      the alternate stack
//   interrupt     a handled signal cuts another thread's sleep
//   section [fmutex]  a handler for a thread in a must-complete section
//                 (or holding a must-complete _fmutex) runs right after it
//   fork          what a fork child has of the signal state
//   inherit       the ignored signals a spawned child is given
//   parent        starts "child" with an inheritance block whose signal
//                 part lists 1, 15, SIGCHLD and 63, and reports its result
//   child         ends with a bit for each of 1, 15, 20, 63 and 2 it finds
//                 ignored
//   bench N       N rounds of each: a raise to a handler on the own thread,
//                 a raise from a thread that blocks it to a handler on
//                 another, a sigprocmask block/unblock pair; the
//                 nanoseconds per round
//   die SIGNAL    raise the signal at SIG_DFL, with a SIGTERM handler set
#include <errno.h>
#include <os2.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/fmutex.h>
#include <sys/wait.h>
#include <unistd.h>
#include <PellanLIBC/back_thread.h>
#include <PellanLIBC/sharedpm.h>
#include <PellanLIBC/signals.h>
#include <PellanLIBC/startup_services.h>
#include <PellanLIBC/thread.h>

#include "../../../platform/programs/out.h"
#include "../../sys/programs/exec_with_block.h"

namespace {

constexpr int kRT5 = SIGRTMIN + 5;

sigset_t setOf(int iSignalNo)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, iSignalNo);
    return set;
}

// With a null set sigprocmask changes nothing and only reports the mask of the calling thread, so
// the answer depends on which thread asks.
bool blocked(int iSignalNo)
{
    sigset_t cur;
    sigprocmask(SIG_BLOCK, nullptr, &cur);
    return sigismember(&cur, iSignalNo) == 1;
}

// Comparing with 1 makes the -1 that sigismember gives for an invalid number count as not pending.
bool pending(int iSignalNo)
{
    sigset_t set;
    sigpending(&set);
    return sigismember(&set, iSignalNo) == 1;
}

// SA_SIGINFO is added to whatever flags are given, because the handler is stored as the
// three-argument kind. Without pMask the handler's extra mask is empty.
int install(int iSignalNo, void (*pfn)(int, siginfo_t *, void *), int fFlags, const sigset_t *pMask = nullptr)
{
    struct sigaction act = {};
    act.sa_sigaction = pfn;
    act.sa_flags = fFlags | SA_SIGINFO;
    if (pMask)
        act.sa_mask = *pMask;
    return sigaction(iSignalNo, &act, nullptr);
}

void block(int iSignalNo) { sigset_t s = setOf(iSignalNo); sigprocmask(SIG_BLOCK, &s, nullptr); }
void unblock(int iSignalNo) { sigset_t s = setOf(iSignalNo); sigprocmask(SIG_UNBLOCK, &s, nullptr); }

// What the last handler saw.
volatile int gcRuns;
volatile int giLastSignal;
volatile int gfBlockedInside;
volatile unsigned gtidLast;
siginfo_t gLastInfo;
int gaiOrder[8];
volatile int gcOrder;

// Runs on whichever thread takes the signal and leaves its findings in the globals above. Cases
// that expect another thread use signalledHandler, which posts an event after this has stored
// them.
void recordingHandler(int iSignalNo, siginfo_t *pInfo, void *)
{
    giLastSignal = iSignalNo;
    // Copied whole, as the information is only sure to exist while the handler runs.
    gLastInfo = *pInfo;
    gfBlockedInside = blocked(iSignalNo);
    gtidLast = _gettid();
    // The order array has 8 places, while pool runs this handler 64 times in one go; later runs
    // are counted in gcRuns only.
    if (gcOrder < 8)
        gaiOrder[gcOrder++] = iSignalNo;
    gcRuns = gcRuns + 1;
}

// The raising thread does not block the signal, so the handler has finished by the time raise
// returns and the globals can be read without waiting.
void handler()
{
    install(SIGUSR1, recordingHandler, 0);
    int rc = raise(SIGUSR1);
    outKey("rc", ULONG(rc));
    outKey("runs", ULONG(gcRuns));
    outKey("signo", ULONG(gLastInfo.si_signo));
    outKey("code", ULONG(gLastInfo.si_code));
    outKey("pid_ok", gLastInfo.si_pid == getpid());
    outKey("uid_ok", gLastInfo.si_uid == unsigned(__libc_spmGetId(__LIBC_SPMID_UID)));
    outKey("tid", gLastInfo.si_tid);
    outKey("bad_signal", ULONG(raise(64)));
    outKey("bad_signal_errno", ULONG(errno));
    // Signal 0 delivers nothing; only the checks of the call are made.
    outKey("null_signal", ULONG(raise(0)));
}

// Follows one signal from blocked to delivered. The counter is read right after the unblocking
// call with no wait, since a pending signal that becomes unblocked is delivered before sigprocmask
// returns.
void mask()
{
    install(SIGUSR1, recordingHandler, 0);
    block(SIGUSR1);
    raise(SIGUSR1);
    outKey("blocked_runs", ULONG(gcRuns));
    outKey("pending", pending(SIGUSR1));
    sigset_t s = setOf(SIGUSR1);
    sigprocmask(SIG_UNBLOCK, &s, nullptr);
    outKey("unblocked_runs", ULONG(gcRuns));
    outKey("pending_after", pending(SIGUSR1));
    outKey("bad_how", ULONG(sigprocmask(7, &s, nullptr)));
    outKey("bad_how_errno", ULONG(errno));
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    // The full set is accepted and these two are left out silently, so the mask is asked and not
    // the return code. SIGUSR2 below is the counter-check that the rest was blocked.
    outKey("kill_blockable", blocked(SIGKILL) || blocked(SIGSTOP));
    outKey("usr2_blocked", blocked(SIGUSR2));
}

void dispositions()
{
    // SA_RESETHAND: SIGUSR1 goes back to the default, SIGILL keeps it.
    struct Reset {
        const char *pszKey;
        int iSignalNo;
    };
    const Reset aResets[] = {{"reset_usr1", SIGUSR1}, {"reset_ill", SIGILL}};
    for (const Reset &r : aResets) {
        install(r.iSignalNo, recordingHandler, SA_RESETHAND);
        // Cleared for each signal, so that reset_runs counts that signal's own delivery and not
        // the sum of both.
        gcRuns = 0;
        raise(r.iSignalNo);
        struct sigaction now;
        sigaction(r.iSignalNo, nullptr, &now);
        // The longest key, "reset_usr1_inside", needs 18 bytes with its null.
        char szKey[32];
        strcpy(szKey, r.pszKey);
        outKey(szKey, now.sa_handler == SIG_DFL);
        strcat(szKey, "_inside");
        outKey(szKey, ULONG(gfBlockedInside));
        outKey("reset_runs", ULONG(gcRuns));
    }
    // The handler's mask.
    struct Mask {
        const char *pszKey;
        int fFlags;
    };
    // SA_NODEFER asks that the signal stay deliverable while its own handler runs; the plain case
    // is there for comparison. Each line prints what the handler found in its thread's mask.
    const Mask aMasks[] = {{"mask_plain", 0}, {"mask_nodefer", SA_NODEFER}, {"mask_nodefer_ack", SA_NODEFER | SA_ACK}};
    for (const Mask &m : aMasks) {
        install(SIGUSR2, recordingHandler, m.fFlags);
        raise(SIGUSR2);
        outKey(m.pszKey, ULONG(gfBlockedInside));
    }
    // Prints 0 when the mask is back as it was, since it asks whether the signal is still blocked
    // after the handler returned.
    outKey("mask_restored", blocked(SIGUSR2));
    // Refused actions, queries, stripped masks.
    struct sigaction act = {}, old = {};
    act.sa_handler = SIG_IGN;
    outKey("kill_set", ULONG(sigaction(SIGKILL, &act, nullptr)));
    outKey("kill_set_errno", ULONG(errno));
    outKey("stop_set", ULONG(sigaction(SIGSTOP, &act, nullptr)));
    // A null new action makes this a query, which is a different request from the refused change
    // of the same signal above.
    outKey("kill_query", ULONG(sigaction(SIGKILL, nullptr, &old)));
    outKey("bad_signal", ULONG(sigaction(64, nullptr, &old)));
    act.sa_flags = 0x80;
    outKey("bad_flags", ULONG(sigaction(SIGUSR1, &act, nullptr)));
    // The flags are put right again before SIG_HOLD is tried, so that a refusal there can only
    // come from the handler value.
    act.sa_flags = 0;
    act.sa_handler = SIG_HOLD;
    outKey("hold", ULONG(sigaction(SIGUSR1, &act, nullptr)));
    outKey("signal_hold", signal(SIGUSR1, SIG_HOLD) == SIG_ERR);
    act.sa_handler = SIG_IGN;
    // A full mask is stored and read back to see what was taken out of it; SIGTERM shows that the
    // other signals were kept.
    sigfillset(&act.sa_mask);
    sigaction(SIGUSR1, &act, nullptr);
    sigaction(SIGUSR1, nullptr, &old);
    outKey("stored_kill", ULONG(sigismember(&old.sa_mask, SIGKILL)));
    outKey("stored_stop", ULONG(sigismember(&old.sa_mask, SIGSTOP)));
    outKey("stored_term", ULONG(sigismember(&old.sa_mask, SIGTERM)));
    // signal gives the previous handler.
    outKey("signal_prev", signal(SIGUSR1, SIG_DFL) == SIG_IGN);
    // The call before has just set SIG_DFL, so this one has to get that back as the previous
    // handler.
    outKey("signal_now", signal(SIGUSR1, SIG_DFL) == SIG_DFL);
    // The sets.
    sigset_t set;
    sigfillset(&set);
    // Signal 63 is the highest a set holds; 64 and 0 lie just outside the range at either end.
    outKey("set_63", ULONG(sigismember(&set, 63)));
    outKey("set_add64", ULONG(sigaddset(&set, 64)));
    outKey("set_add0", ULONG(sigaddset(&set, 0)));
    outKey("set_errno", ULONG(errno));
    sigemptyset(&set);
    outKey("set_empty_1", ULONG(sigismember(&set, 1)));
}

// All signals are blocked while the raises pile up and are then let through by one call, so the
// sequence in gaiOrder is the library's choice and not the order of unblocking.
void order()
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    const int aiSignals[] = {SIGHUP, SIGTERM, kRT5};
    for (int iSignalNo : aiSignals)
        install(iSignalNo, recordingHandler, 0);
    raise(SIGHUP);
    raise(SIGTERM);
    raise(kRT5);
    // These two have no handler, and their default action is to do nothing. The pending checks
    // show whether such a signal is recorded even while it is blocked.
    raise(SIGCHLD);
    raise(SIGURG);
    outKey("chld_pending", pending(SIGCHLD));
    outKey("urg_pending", pending(SIGURG));
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // gcOrder is never cleared, so it is read here, before the runs of signal 40 below add to it.
    outKey("runs", ULONG(gcOrder));
    outKey("first", ULONG(gaiOrder[0]));
    outKey("second", ULONG(gaiOrder[1]));
    outKey("third", ULONG(gaiOrder[2]));
    // Two records of signal 40: accepting one leaves it pending.
    gcRuns = 0;
    install(40, recordingHandler, 0);
    block(40);
    raise(40);
    raise(40);
    unblock(40);
    outKey("rt40_runs", ULONG(gcRuns));
}

// Both signals stay blocked while the records are used up. SIGUSR1 is raised only when none is
// left, which shows how a standard signal fares compared with the real-time one that took them.
void pool()
{
    install(kRT5, recordingHandler, 0);
    install(SIGUSR1, recordingHandler, 0);
    block(kRT5);
    block(SIGUSR1);
    int cOk = 0;
    for (int i = 0; i < 64; i++)
        cOk += raise(kRT5) == 0;
    outKey("rt_ok", ULONG(cOk));
    // One raise more than there are records; errno is printed on the next line to tell why it
    // failed.
    outKey("rt_65th", ULONG(raise(kRT5)));
    outKey("rt_65th_errno", ULONG(errno));
    outKey("usr1_65th", ULONG(raise(SIGUSR1)));
    outKey("usr1_pending", pending(SIGUSR1));
    gcRuns = 0;
    // Runs the queued deliveries first, with the counter cleared before, so that the runs of the
    // two signals are reported apart.
    unblock(kRT5);
    outKey("rt_runs", ULONG(gcRuns));
    gcRuns = 0;
    unblock(SIGUSR1);
    outKey("usr1_runs", ULONG(gcRuns));
    // The pool is whole again.
    block(kRT5);
    // A record that was not given back after its delivery would make this second count fall short
    // of 64.
    cOk = 0;
    for (int i = 0; i < 64; i++)
        cOk += raise(kRT5) == 0;
    outKey("rt_again", ULONG(cOk));
}

// The handler is installed again before the signal is unblocked. A leftover pending signal would
// then be counted in runs, where SIG_IGN would have swallowed it unseen.
void ignore()
{
    install(SIGUSR1, recordingHandler, 0);
    block(SIGUSR1);
    raise(SIGUSR1);
    signal(SIGUSR1, SIG_IGN);
    outKey("pending_ignored", pending(SIGUSR1));
    install(SIGUSR1, recordingHandler, 0);
    unblock(SIGUSR1);
    outKey("runs", ULONG(gcRuns));
}

// Threads with masks that the main thread sets through commands.
constexpr int kWorkers = 3;
// No lock is needed: the main thread writes the mask before it posts hevCmd, the worker reads it
// after that wait, and setMask returns only after the acknowledgement. The tid is stored before
// the first one, so it is known from then on.
struct Worker {
    HEV hevCmd;
    sigset_t mask;
    volatile unsigned tid;
} gaWorkers[kWorkers];
HEV ghevAck, ghevRan;

// A handler that runs on the waiting thread ends the wait with ERROR_INTERRUPT, so the wait is
// taken up again. Any other result, the time limit of 10 seconds included, ends the loop. The
// event is reset by hand for its next use.
void waitFor(HEV hev)
{
    while (DosWaitEventSem(hev, 10000) == ERROR_INTERRUPT) {
    }
    ULONG c;
    DosResetEventSem(hev, &c);
}

void workerMain(void *pvArg)
{
    // The argument is the worker's index carried in the pointer itself, not an address.
    Worker &w = gaWorkers[reinterpret_cast<int>(pvArg)];
    w.tid = _gettid();
    for (;;) {
        if (DosWaitEventSem(w.hevCmd, SEM_INDEFINITE_WAIT) == ERROR_INTERRUPT)
            continue;
        ULONG c;
        DosResetEventSem(w.hevCmd, &c);
        // sigprocmask affects the calling thread only, so each worker has to set its own mask.
        // Posting the acknowledgement afterwards tells the main thread that the mask is in force.
        sigprocmask(SIG_SETMASK, &w.mask, nullptr);
        DosPostEventSem(ghevAck);
    }
}

void setMask(int iWorker, bool fBlock)
{
    sigemptyset(&gaWorkers[iWorker].mask);
    if (fBlock) {
        sigaddset(&gaWorkers[iWorker].mask, SIGUSR1);
        sigaddset(&gaWorkers[iWorker].mask, SIGURG);
    }
    DosPostEventSem(gaWorkers[iWorker].hevCmd);
    waitFor(ghevAck);
}

// Posts only after everything is recorded, so that ranOn reads the thread id of this delivery and
// not of the one before.
void signalledHandler(int iSignalNo, siginfo_t *pInfo, void *pv)
{
    recordingHandler(iSignalNo, pInfo, pv);
    DosPostEventSem(ghevRan);
}

// The thread that ran the handler: 0 main, 1-3 the workers.
ULONG ranOn()
{
    waitFor(ghevRan);
    for (int i = 0; i < kWorkers; i++)
        if (gtidLast == gaWorkers[i].tid)
            return ULONG(i + 1);
    // Called from the main thread, whose own id therefore stands for 0; 0xFF means a thread that
    // is none of the four.
    return gtidLast == _gettid() ? 0 : 0xFF;
}

void threads()
{
    DosCreateEventSem(nullptr, &ghevAck, 0, FALSE);
    DosCreateEventSem(nullptr, &ghevRan, 0, FALSE);
    for (int i = 0; i < kWorkers; i++) {
        DosCreateEventSem(nullptr, &gaWorkers[i].hevCmd, 0, FALSE);
        _beginthread(workerMain, nullptr, 0x10000, reinterpret_cast<void *>(i));
        // Only worker 0 starts out blocking. Once the main thread blocks too, the oldest thread
        // open to the signal is worker 1, which ranOn reports as 2.
        setMask(i, i == 0);
    }
    install(SIGUSR1, signalledHandler, 0);
    install(SIGURG, signalledHandler, 0);
    // The raiser takes it when it does not block it.
    raise(SIGUSR1);
    outKey("raiser", ranOn());
    // Else the oldest thread that does not.
    block(SIGUSR1);
    raise(SIGUSR1);
    outKey("oldest", ranOn());
    // Blocked everywhere it waits for the process, then runs in the thread
    // that unblocks it.
    setMask(1, true);
    // Worker 0 and the main thread block SIGUSR1 already, so with this one no thread is left that
    // could take it.
    setMask(2, true);
    gcRuns = 0;
    raise(SIGUSR1);
    outKey("all_blocked_pending", pending(SIGUSR1));
    outKey("all_blocked_runs", ULONG(gcRuns));
    // Worker 2 takes the waiting signal as it changes its mask, which ranOn reports as 3.
    setMask(2, false);
    outKey("unblocker", ranOn());
    // A thread-kind signal stays with its thread.
    block(SIGURG);
    // Workers 1 and 2 are now both open to SIGURG while the main thread blocks it. If it still
    // stays pending, it was not handed to another thread.
    setMask(1, false);
    gcRuns = 0;
    raise(SIGURG);
    outKey("urg_pending", pending(SIGURG));
    outKey("urg_runs", ULONG(gcRuns));
    unblock(SIGURG);
    outKey("urg_on", ranOn());
}

// A thread that sleeps when told; the main thread raises a signal that
// only this thread takes. A signal that lands just before the sleep starts
// does not cut it, so the case is tried until one does.
HEV ghevBlockerReady, ghevBlockerGo, ghevBlockerDone;
volatile int giBlockerRc;
unsigned long long gullBlockerRem;

// Ready is posted before the sleep, as a sleeping thread cannot report. The result and the
// remaining time are stored before done is posted, and the main thread reads them after that.
void blockerMain(void *)
{
    unblock(SIGUSR1);  // a new thread starts with its creator's mask
    for (;;) {
        waitFor(ghevBlockerGo);
        DosPostEventSem(ghevBlockerReady);
        // Cleared in each round, so that a value from an earlier try cannot pass for this one's.
        gullBlockerRem = 0;
        giBlockerRc = __libc_Back_threadSleep(1000000000ULL, &gullBlockerRem);
        DosPostEventSem(ghevBlockerDone);
    }
}

void interrupt()
{
    DosCreateEventSem(nullptr, &ghevRan, 0, FALSE);
    DosCreateEventSem(nullptr, &ghevBlockerReady, 0, FALSE);
    DosCreateEventSem(nullptr, &ghevBlockerGo, 0, FALSE);
    DosCreateEventSem(nullptr, &ghevBlockerDone, 0, FALSE);
    install(SIGUSR1, signalledHandler, 0);
    // Blocked before the thread is created, which leaves the sleeper as the only thread that can
    // take the signal.
    block(SIGUSR1);
    _beginthread(blockerMain, nullptr, 0x10000, nullptr);
    int cTries = 0;
    bool fCut = false;
    // At most 20 tries. Each one waits for both the handler and the end of the sleep, so no event
    // stays posted into the next try.
    while (!fCut && cTries++ < 20) {
        DosPostEventSem(ghevBlockerGo);
        waitFor(ghevBlockerReady);
        raise(SIGUSR1);
        waitFor(ghevRan);
        waitFor(ghevBlockerDone);
        fCut = giBlockerRc < 0;
    }
    outKey("sleep", ULONG(giBlockerRc));
    outKey("sleep_cut", fCut);
    // Time must be left over, but less than the whole amount asked for, or the sleep was not cut
    // part way.
    outKey("sleep_rem_ok", gullBlockerRem > 0 && gullBlockerRem < 1000000000ULL);
    outKey("handler_on_sleeper", gtidLast != _gettid());
}

// -1 means that the handler has not run yet; then it is 1 if it ran inside the section and 0 if
// outside.
volatile int gfInSection, gfRanInSection = -1;
HEV ghevInside, ghevLeave;

void sectionHandler(int)
{
    gfRanInSection = gfInSection;
    DosPostEventSem(ghevRan);
}

// The section is DosEnterMustComplete's, or a must-complete _fmutex's
// when pvMutex is one.
void sectionMain(void *pvMutex)
{
    unblock(SIGUSR1);
    auto *pMutex = static_cast<_fmutex *>(pvMutex);
    ULONG cNesting;
    if (pMutex)
        _fmutex_request(pMutex, 0);
    else
        DosEnterMustComplete(&cNesting);
    gfInSection = 1;
    DosPostEventSem(ghevInside);
    // The section is held across this wait, so that the main thread can raise the signal while it
    // is surely inside.
    waitFor(ghevLeave);
    // Cleared before the section is left, because the delayed handler may run within the leaving
    // call and must then find 0.
    gfInSection = 0;
    if (pMutex)
        _fmutex_release(pMutex);
    else
        DosExitMustComplete(&cNesting);
}

void section()
{
    // Static, as the other thread can still be inside its release when this function returns: the
    // handler posts ghevRan from there.
    static _fmutex s_Mutex;
    _fmutex *pMutex = nullptr;
    if (!strcmp(commandArgument(), "fmutex")) {
        _fmutex_create(&s_Mutex, _FMC_MUST_COMPLETE);
        pMutex = &s_Mutex;
    }
    DosCreateEventSem(nullptr, &ghevRan, 0, FALSE);
    DosCreateEventSem(nullptr, &ghevInside, 0, FALSE);
    DosCreateEventSem(nullptr, &ghevLeave, 0, FALSE);
    signal(SIGUSR1, sectionHandler);
    block(SIGUSR1);
    _beginthread(sectionMain, nullptr, 0x10000, pMutex);
    waitFor(ghevInside);
    raise(SIGUSR1);
    // Read while the other thread is still held in the section; 0 means that the signal was put
    // off.
    outKey("ran_before_leave", gfRanInSection != -1);
    DosPostEventSem(ghevLeave);
    waitFor(ghevRan);
    outKey("ran_in_section", ULONG(gfRanInSection));
}

char gachAltStack[65536];
volatile int gfLocalInStack, gfTibInStack, giInsideChange;
volatile int giInsideFlags;

// The address of a local variable tells which stack the handler is on. It must lie from the start
// of the array up to, but not including, its end.
void altStackHandler(int, siginfo_t *, void *)
{
    int iLocal = 0;
    char *pchLow = gachAltStack, *pchHigh = gachAltStack + sizeof(gachAltStack);
    char *pchLocal = reinterpret_cast<char *>(&iLocal);
    gfLocalInStack = pchLocal >= pchLow && pchLocal < pchHigh;
    PTIB pTib;
    PPIB pPib;
    DosGetInfoBlocks(&pTib, &pPib);
    // The thread's information block has to name the same bounds, with tib_pstack as the low end
    // and tib_pstacklimit as the high one.
    gfTibInStack = pTib->tib_pstack == pchLow && pTib->tib_pstacklimit == pchHigh;
    stack_t ss = {gachAltStack, sizeof(gachAltStack), 0}, old = {};
    // Tries to replace the stack while it is in use; 0 would mean that the change was accepted,
    // anything else is the errno.
    giInsideChange = sigaltstack(&ss, &old) == -1 ? errno : 0;
    sigaltstack(nullptr, &old);
    giInsideFlags = old.ss_flags;
}

void altstack()
{
    // 2047 and 2048 lie on either side of the size limit that is being tested.
    stack_t ss = {gachAltStack, 2047, 0}, old = {};
    outKey("size_2047", ULONG(sigaltstack(&ss, nullptr)));
    outKey("size_2047_errno", ULONG(errno));
    ss.ss_size = 2048;
    outKey("size_2048", ULONG(sigaltstack(&ss, nullptr)));
    // SS_ONSTACK is a state that sigaltstack reports, not one that a caller may set.
    ss.ss_flags = SS_ONSTACK;
    outKey("bad_flags", ULONG(sigaltstack(&ss, nullptr)));
    ss = {gachAltStack, sizeof(gachAltStack), 0};
    // The old values should be those of the 2048-byte stack, which also shows that the refused
    // call before changed nothing.
    sigaltstack(&ss, &old);
    outKey("old_size", ULONG(old.ss_size));
    outKey("old_flags", ULONG(old.ss_flags));
    struct sigaction act = {};
    act.sa_sigaction = altStackHandler;
    act.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(SIGUSR1, &act, nullptr);
    raise(SIGUSR1);
    outKey("local_in_stack", ULONG(gfLocalInStack));
    outKey("tib_in_stack", ULONG(gfTibInStack));
    outKey("inside_change", ULONG(giInsideChange));
    outKey("inside_flags", ULONG(giInsideFlags));
    PTIB pTib;
    PPIB pPib;
    DosGetInfoBlocks(&pTib, &pPib);
    // After the handler has returned, the block must describe the thread's normal stack again.
    char *pchBase = static_cast<char *>(pTib->tib_pstack);
    outKey("tib_back", pchBase != gachAltStack);
    ss.ss_flags = SS_DISABLE;
    sigaltstack(&ss, nullptr);
    sigaltstack(nullptr, &old);
    outKey("disabled_flags", ULONG(old.ss_flags));
}

// One record of each signal is queued and an alternate stack is set before the fork, so the child
// can tell what it was given. It reports in its exit code, and the parent then checks that its own
// pending signal is still there.
void forkState()
{
    install(SIGUSR2, recordingHandler, 0);
    block(SIGUSR2);
    block(kRT5);
    raise(SIGUSR2);
    raise(kRT5);
    stack_t ss = {gachAltStack, sizeof(gachAltStack), 0};
    sigaltstack(&ss, nullptr);
    int pid = fork();
    if (pid == 0) {
        stack_t old = {};
        sigaltstack(nullptr, &old);
        int cOk = 0;
        // The parent holds two records at the fork. A child that had taken them over would run out
        // before 64.
        for (int i = 0; i < 64; i++)
            cOk += raise(kRT5) == 0;
        // Bit 1 is a kept mask, 2 no pending signal, 4 the kept alternate stack and 8 a whole
        // pool; all four together give 15.
        int iCode = (blocked(SIGUSR2) ? 1 : 0) | (pending(SIGUSR2) ? 0 : 2) | (old.ss_sp == gachAltStack ? 4 : 0)
                    | (cOk == 64 ? 8 : 0);
        // _exit leaves without the exit handlers, which belong to the parent's run of the program.
        _exit(iCode);
    }
    int iStatus = -1;
    outKey("waited", waitpid(pid, &iStatus, 0) == pid);
    outKey("child_code", WIFEXITED(iStatus) ? ULONG(WEXITSTATUS(iStatus)) : 0xFFu);
    outKey("parent_pending", pending(SIGUSR2));
}

void inherit()
{
    const int aiIgnored[] = {SIGHUP, SIGTERM, SIGCHLD, SIGRTMIN, SIGRTMAX};
    for (int i : aiIgnored)
        signal(i, SIG_IGN);
    // A handler is an address in this program and means nothing to a spawned one, so SIGINT tests
    // that only ignored signals are packed.
    install(SIGINT, recordingHandler, 0);
    __LIBC_PSPMINHSIG pSig = nullptr;
    unsigned cb = 0;
    outKey("pack", ULONG(__libc_back_signalInheritPack(&pSig, &cb)));
    outKey("cb", cb);
    outKey("rec_cb", pSig->cb);
    outKey("ign0", pSig->SigSetIGN.__bitmap[0]);
    outKey("ign1", pSig->SigSetIGN.__bitmap[1]);
    free(pSig);
}

// Builds the block by hand: a header of 24 bytes, zeroed so that its other parts count as absent,
// followed directly by the signal part that the header points to.
void parent()
{
    auto *pch = static_cast<char *>(__libc_spmAlloc(24 + sizeof(__LIBC_SPMINHSIG)));
    memset(pch, 0, 24 + sizeof(__LIBC_SPMINHSIG));
    auto *pSig = reinterpret_cast<__LIBC_PSPMINHSIG>(pch + 24);
    pSig->cb = sizeof(*pSig);
    // Signal n is bit n - 1, in words of 32 bits: 1, 15 and 20 are bits 0, 14 and 19 here, and 63
    // is bit 62, which is bit 30 of the second word.
    pSig->SigSetIGN.__bitmap[0] = (1UL << 0) | (1UL << 14) | (1UL << 19);
    pSig->SigSetIGN.__bitmap[1] = 1UL << 30;
    *reinterpret_cast<unsigned *>(pch) = 24;
    *reinterpret_cast<__LIBC_PSPMINHSIG *>(pch + 12) = pSig;
    RESULTCODES rc = execSelfWithBlock("signal_calls\0child\0", pch);
    outKey("child_term", rc.codeTerminate);
    outKey("child_result", rc.codeResult);
}

// signal returns the previous handler, so setting SIG_DFL doubles as the query. The bit is the
// place in the array: the four signals that parent lists give 15, and an ignored SIGINT would add
// 16.
[[noreturn]] void child()
{
    const int aiSignals[] = {SIGHUP, SIGTERM, SIGCHLD, SIGRTMAX, SIGINT};
    ULONG uIgnored = 0;
    for (unsigned i = 0; i < sizeof(aiSignals) / sizeof(aiSignals[0]); ++i)
        uIgnored |= ULONG(signal(aiSignals[i], SIG_DFL) == SIG_IGN) << i;
    DosExit(EXIT_PROCESS, uIgnored);
}

volatile unsigned gcBenchRuns;
HEV ghevBenchRan;

void countingHandler(int) { gcBenchRuns = gcBenchRuns + 1; }
void postingHandler(int)
{
    gcBenchRuns = gcBenchRuns + 1;
    DosPostEventSem(ghevBenchRan);
}

// Waits on an event that nobody posts. A handled signal may end the wait early, and the loop goes
// straight back to it.
void benchReceiver(void *)
{
    unblock(SIGUSR2);
    HEV hev;
    DosCreateEventSem(nullptr, &hev, 0, FALSE);
    for (;;)
        DosWaitEventSem(hev, SEM_INDEFINITE_WAIT);
}

// Works in 64 bits because 5 seconds are already more nanoseconds than 32 bits hold. 250 ms over
// 100000 rounds give 2500; no rounds give 0.
ULONG nanosPerRound(ULONG ulStart, ULONG cRounds)
{
    unsigned long long cNanos = (unsigned long long)(os2MsCount() - ulStart) * 1000000ULL;
    return cRounds ? ULONG(cNanos / cRounds) : 0;
}

void bench()
{
    ULONG cRounds = parseNumber(commandArgument());
    signal(SIGUSR1, countingHandler);
    ULONG ulStart = os2MsCount();
    for (ULONG i = 0; i < cRounds; i++)
        raise(SIGUSR1);
    outKey("ns_raise", nanosPerRound(ulStart, cRounds));

    DosCreateEventSem(nullptr, &ghevBenchRan, 0, FALSE);
    signal(SIGUSR2, postingHandler);
    block(SIGUSR2);
    _beginthread(benchReceiver, nullptr, 0x10000, nullptr);
    // The slower case across threads runs a tenth of the rounds but at least one: 1000 become 100,
    // and 5 become 1.
    ULONG cCross = cRounds / 10 ? cRounds / 10 : 1;
    ulStart = os2MsCount();
    for (ULONG i = 0; i < cCross; i++) {
        raise(SIGUSR2);
        // Each signal is waited for before the next is raised, so none can merge and the time
        // covers the whole way to the other thread.
        waitFor(ghevBenchRan);
    }
    outKey("ns_cross", nanosPerRound(ulStart, cCross));

    // SIGINT is not raised here, so the pair measures the mask change alone, without a delivery.
    sigset_t set = setOf(SIGINT);
    ulStart = os2MsCount();
    for (ULONG i = 0; i < cRounds; i++) {
        sigprocmask(SIG_BLOCK, &set, nullptr);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
    }
    outKey("ns_mask", nanosPerRound(ulStart, cRounds));
    // Both handlers add to the same counter, so a lost delivery in either part shows here.
    outKey("runs_ok", gcBenchRuns == cRounds + cCross);
}

void termHandler(int, siginfo_t *, void *)
{
    out("term handler ran\n");
}

// A signal whose default action ends the process prints neither line. With SIGTERM itself the
// handler runs and the program goes on to print that it survived.
void die()
{
    install(SIGTERM, termHandler, 0);
    int iSignalNo = int(parseNumber(commandArgument()));
    raise(iSignalNo);
    out("survived\n");
}

}  // namespace

// Runs one case per process. Several cases read counters that they do not clear first and rely on
// the zeros of a fresh start.
int main()
{
    if (commandIs("handler"))
        handler();
    else if (commandIs("mask"))
        mask();
    else if (commandIs("dispositions"))
        dispositions();
    else if (commandIs("order"))
        order();
    else if (commandIs("pool"))
        pool();
    else if (commandIs("ignore"))
        ignore();
    else if (commandIs("threads"))
        threads();
    else if (commandIs("altstack"))
        altstack();
    else if (commandIs("interrupt"))
        interrupt();
    else if (commandIs("section"))
        section();
    else if (commandIs("fork"))
        forkState();
    else if (commandIs("inherit"))
        inherit();
    else if (commandIs("parent"))
        parent();
    else if (commandIs("child"))
        child();
    else if (commandIs("bench"))
        bench();
    else if (commandIs("die"))
        die();
    return 0;
}
