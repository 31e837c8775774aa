// Signal waits in a program of the runtime, chosen by the first word of
// the command tail; results are "key=hex" lines. Threads that must act
// while the main thread waits first wait until its thread block says it
// waits.
//   timed       the time limits of sigtimedwait and nanosleep
//   sigwait     hand-over from another thread, EINTR by another signal's
//               handler, a signal another process sent before the wait
//   deadlock    sigwait inside a handler that runs during sigsuspend
//   suspend     sigsuspend with a pending signal, SIGCONT, pause
//   jump        siglongjmp back to sigsetjmp, also out of a handler
//   altjump     siglongjmp out of a handler on the alternate stack
//   bench N     N rounds of a sigwait ping-pong between two threads and
//               between two processes; the nanoseconds per round
//   styles      the other ways of installing handlers and masks, psignal
#include <errno.h>
#include <os2.h>
#include <setjmp.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <PellanLIBC/thread.h>

#include "../../../platform/programs/out.h"

namespace {

sigset_t setOf(int iSignalNo)
{
    sigset_t set;
    sigemptyset(&set);
    if (iSignalNo)
        sigaddset(&set, iSignalNo);
    return set;
}

void block(int iSignalNo) { sigset_t s = setOf(iSignalNo); sigprocmask(SIG_BLOCK, &s, nullptr); }
void blockAll() { sigset_t s; sigfillset(&s); sigprocmask(SIG_SETMASK, &s, nullptr); }

bool blocked(int iSignalNo)
{
    sigset_t cur;
    sigprocmask(SIG_BLOCK, nullptr, &cur);
    return sigismember(&cur, iSignalNo) == 1;
}

volatile int gcRuns;
volatile int giLastSignal;

void countingHandler(int iSignalNo)
{
    giLastSignal = iSignalNo;
    gcRuns = gcRuns + 1;
}

void install(int iSignalNo, void (*pfn)(int))
{
    struct sigaction act = {};
    act.sa_handler = pfn;
    sigaction(iSignalNo, &act, nullptr);
}

// Elapsed milliseconds of a call.
template <typename F> ULONG timed(F f)
{
    ULONG ms = os2MsCount();
    f();
    return os2MsCount() - ms;
}

void outResult(const char *pszKey, int rc)
{
    char szKey[40];
    strcpy(szKey, pszKey);
    outKey(szKey, ULONG(rc));
    strcat(szKey, "_errno");
    outKey(szKey, rc < 0 ? ULONG(errno) : 0);
}

void timedWaits()
{
    block(SIGUSR1);
    sigset_t set = setOf(SIGUSR1);
    struct Case {
        const char *pszKey;
        long tv_sec;
        long tv_nsec;
    };
    const Case aCases[] = {{"zero", 0, 0},           {"one_ns", 0, 1},        {"half", 0, 500000000},
                           {"ns_over", 0, 1000000000}, {"sec_over", 4294968, 0}, {"sec_neg", -1, 0},
                           {"ns_neg", 0, -1}};
    for (const Case &c : aCases) {
        struct timespec ts = {c.tv_sec, c.tv_nsec};
        int rc = 0;
        ULONG ms = timed([&] { rc = sigtimedwait(&set, nullptr, &ts); });
        outResult(c.pszKey, rc);
        char szKey[40];
        strcpy(szKey, c.pszKey);
        strcat(szKey, "_ms");
        outKey(szKey, ms);
    }
    sigset_t kill = setOf(SIGKILL);
    int iSig = -5;
    outResult("sigwait_kill", sigwait(&kill, &iSig));
    outKey("sigwait_kill_signo", ULONG(iSig));
    struct timespec neg = {-1, 0};
    outResult("nanosleep_neg", nanosleep(&neg, nullptr));
    struct timespec badns = {0, 1000000000};
    outResult("nanosleep_ns", nanosleep(&badns, nullptr));
}

// The main thread's block, and a helper thread that acts when the main
// thread is in a wait.
__LIBC_PTHREAD gpMain;
HEV ghevGo, ghevDone;
void (*volatile gpfnAction)();

void awaitMainStatus(enmLIBCThreadStatus enmStatus)
{
    while (__atomic_load_n(&gpMain->enmStatus, __ATOMIC_ACQUIRE) != enmStatus)
        DosSleep(1);
}

void waitFor(HEV hev)
{
    while (DosWaitEventSem(hev, SEM_INDEFINITE_WAIT) == ERROR_INTERRUPT) {
    }
    ULONG c;
    DosResetEventSem(hev, &c);
}

void helperMain(void *)
{
    blockAll();
    for (;;) {
        waitFor(ghevGo);
        gpfnAction();
        DosPostEventSem(ghevDone);
    }
}

void startHelper()
{
    gpMain = __libc_threadCurrent();
    DosCreateEventSem(nullptr, &ghevGo, 0, FALSE);
    DosCreateEventSem(nullptr, &ghevDone, 0, FALSE);
    _beginthread(helperMain, nullptr, 0x10000, nullptr);
}

// Runs pfn on the helper and returns at once.
void onHelper(void (*pfn)())
{
    gpfnAction = pfn;
    DosPostEventSem(ghevGo);
}

volatile unsigned gtidHelper;
volatile int giNanoRc, giNanoErrno;
struct timespec gNanoRem;

void raiseWhileWaiting(int iSignalNo)
{
    awaitMainStatus(enmLIBCThreadStatus_sigwait);
    gtidHelper = _gettid();
    raise(iSignalNo);
}

void sigwaits()
{
    startHelper();
    install(SIGUSR1, countingHandler);
    install(SIGUSR2, countingHandler);

    // The helper blocks it too, but the waiter takes it from the process.
    block(SIGUSR1);
    sigset_t set = setOf(SIGUSR1);
    siginfo_t si = {};
    onHelper([] { raiseWhileWaiting(SIGUSR1); });
    int rc = sigwaitinfo(&set, &si);
    waitFor(ghevDone);
    outResult("handover", rc);
    outKey("handover_pid", si.si_pid == getpid());
    outKey("handover_tid", si.si_tid == gtidHelper);
    outKey("handover_code", ULONG(si.si_code));
    outKey("handover_runs", ULONG(gcRuns));

    // A handled signal outside the set ends the wait after its handler.
    sigset_t set2 = setOf(SIGUSR1);
    onHelper([] { raiseWhileWaiting(SIGUSR2); });
    int iSig = -5;
    rc = sigwait(&set2, &iSig);
    waitFor(ghevDone);
    outResult("other", rc);
    outKey("other_signo", ULONG(iSig));
    outKey("other_runs", ULONG(gcRuns));
    outKey("other_last", ULONG(giLastSignal));

    // Sent by another process while blocked: found by the wait.
    int pid = fork();
    if (pid == 0)
        _exit(kill(getppid(), SIGUSR1) == 0 ? 0 : 1);
    int iStatus = -1;
    waitpid(pid, &iStatus, 0);
    outKey("child_sent", WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
    memset(&si, 0, sizeof(si));
    struct timespec ts = {5, 0};
    rc = sigtimedwait(&set, &si, &ts);
    outResult("from_child", rc);
    outKey("from_child_pid", si.si_pid == pid);
    outKey("from_child_runs", ULONG(gcRuns));

}

volatile int giInner = -5, giInnerErrno;
volatile int gfTstpDone;

void tstpHandler(int)
{
    sigset_t set = setOf(SIGUSR2);
    int iSig;
    giInner = sigwait(&set, &iSig);
    giInnerErrno = errno;
    __atomic_store_n(&gfTstpDone, 1, __ATOMIC_RELEASE);
}

void deadlock()
{
    startHelper();
    install(SIGTSTP, tstpHandler);
    install(SIGUSR1, countingHandler);
    onHelper([] {
        awaitMainStatus(enmLIBCThreadStatus_sigsuspend);
        raise(SIGTSTP);
        while (!__atomic_load_n(&gfTstpDone, __ATOMIC_ACQUIRE))
            DosSleep(1);
        raise(SIGUSR1);
    });
    sigset_t none = setOf(0);
    int rc = sigsuspend(&none);
    waitFor(ghevDone);
    outResult("suspend", rc);
    outResult("inner", giInner);
    outKey("inner_errno2", ULONG(giInnerErrno));
    outKey("usr1_runs", ULONG(gcRuns));
}

void suspend()
{
    startHelper();
    install(SIGUSR1, countingHandler);
    install(SIGALRM, countingHandler);
    // Blocked and pending: the suspension delivers it at once.
    block(SIGUSR1);
    raise(SIGUSR1);
    sigset_t none = setOf(0);
    int rc = sigsuspend(&none);
    outResult("pending", rc);
    outKey("pending_runs", ULONG(gcRuns));
    outKey("pending_mask_back", blocked(SIGUSR1));

    // SIGCONT at its default ends it without a handler.
    onHelper([] {
        awaitMainStatus(enmLIBCThreadStatus_sigsuspend);
        raise(SIGCONT);
    });
    rc = sigsuspend(&none);
    waitFor(ghevDone);
    outResult("cont", rc);
    outKey("cont_mask_back", blocked(SIGUSR1));

    // pause: after the handler, with the mask it had.
    gcRuns = 0;
    onHelper([] {
        awaitMainStatus(enmLIBCThreadStatus_sigsuspend);
        raise(SIGALRM);
    });
    rc = pause();
    waitFor(ghevDone);
    outResult("pause", rc);
    outKey("pause_runs", ULONG(gcRuns));
    outKey("pause_last", ULONG(giLastSignal));
    outKey("pause_mask_back", blocked(SIGUSR1) && !blocked(SIGALRM));
}

__sighandler_t current(int iSignalNo)
{
    struct sigaction act = {};
    sigaction(iSignalNo, nullptr, &act);
    return act.sa_handler;
}

int flagsOf(int iSignalNo)
{
    struct sigaction act = {};
    sigaction(iSignalNo, nullptr, &act);
    return act.sa_flags;
}

volatile int gfOs2Blocked, gfOs2Ack, gfOs2Unblocked;

void os2Handler(int iSignalNo)
{
    gfOs2Blocked = blocked(iSignalNo);
    gfOs2Ack = _signal_os2(iSignalNo, SIG_ACK) == os2Handler;
    gfOs2Unblocked = !blocked(iSignalNo);
}

void styles()
{
    // The OS/2 style stays installed; its signal is blocked in the handler
    // until SIG_ACK lets it in again.
    _signal_os2(SIGUSR1, os2Handler);
    raise(SIGUSR1);
    outKey("os2_stays", current(SIGUSR1) == os2Handler);
    outKey("os2_blocked", ULONG(gfOs2Blocked));
    outKey("os2_ack", ULONG(gfOs2Ack));
    outKey("os2_unblocked", ULONG(gfOs2Unblocked));
    outKey("os2_ack_kill", _signal_os2(SIGKILL, SIG_ACK) == SIG_ERR);
    outKey("os2_hold", _signal_os2(SIGUSR1, SIG_HOLD) == SIG_ERR);
    // The System V style is reset at delivery.
    gcRuns = 0;
    _signal_sysv(SIGUSR2, countingHandler);
    raise(SIGUSR2);
    outKey("sysv_runs", ULONG(gcRuns));
    outKey("sysv_reset", current(SIGUSR2) == SIG_DFL);
    outKey("sysv_ack", _signal_sysv(SIGUSR2, SIG_ACK) == SIG_ERR);
    // sigset: SIG_HOLD blocks, a handler afterwards unblocks.
    outKey("sigset_hold", sigset(SIGHUP, SIG_HOLD) == SIG_HOLD);
    outKey("sigset_held", blocked(SIGHUP));
    sigset(SIGHUP, countingHandler);
    outKey("sigset_released", !blocked(SIGHUP));
    outKey("sigset_kill", sigset(SIGKILL, countingHandler) == SIG_ERR);
    // sigvec: SV_INTERRUPT is SA_RESTART inverted, both ways.
    struct sigvec sv = {countingHandler, 0x5, 0}, old = {};
    sigvec(SIGINT, &sv, nullptr);
    outKey("sigvec_restart", (flagsOf(SIGINT) & SA_RESTART) != 0);
    sv.sv_flags = SV_INTERRUPT;
    sigvec(SIGINT, &sv, &old);
    outKey("sigvec_old_flags", ULONG(old.sv_flags));
    outKey("sigvec_old_mask", ULONG(old.sv_mask));
    outKey("sigvec_interrupt", (flagsOf(SIGINT) & SA_RESTART) == 0);
    outKey("sigvec_kill", ULONG(sigvec(SIGKILL, nullptr, &old)));
    // siginterrupt(SIGALRM, 0) makes signal() install it with SA_RESTART.
    siginterrupt(SIGALRM, 0);
    signal(SIGALRM, countingHandler);
    outKey("siginterrupt_restart", (flagsOf(SIGALRM) & SA_RESTART) != 0);
    siginterrupt(SIGALRM, 1);
    signal(SIGALRM, countingHandler);
    outKey("siginterrupt_plain", (flagsOf(SIGALRM) & SA_RESTART) == 0);
    // The BSD masks give the old first word.
    sigset_t none = setOf(0);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    outKey("sigblock_old", ULONG(sigblock(sigmask(SIGUSR1))));
    outKey("sigblock_old2", ULONG(sigblock(sigmask(SIGUSR2))));
    outKey("sigsetmask_old", ULONG(sigsetmask(0)));
    outKey("sighold", ULONG(sighold(SIGTERM)) | (blocked(SIGTERM) ? 0x10 : 0));
    outKey("sigrelse", ULONG(sigrelse(SIGTERM)) | (blocked(SIGTERM) ? 0x10 : 0));
    outKey("sighold_bad", ULONG(sighold(64)));
    sigignore(SIGTERM);
    outKey("sigignore", current(SIGTERM) == SIG_IGN);
    psignal(70, "x");
    psignal(SIGINT, nullptr);
}

sigjmp_buf gJump;

void jumpingHandler(int)
{
    siglongjmp(gJump, 7);
}

void jump()
{
    sigset_t none = setOf(0);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    volatile int cPass = 0;
    int rc = sigsetjmp(gJump, 1);
    cPass = cPass + 1;
    if (cPass == 1) {
        block(SIGUSR1);
        siglongjmp(gJump, 0);
    }
    outKey("zero_gives", ULONG(rc));
    outKey("mask_back", !blocked(SIGUSR1));
    // Out of a handler, whose signal is blocked while it runs.
    install(SIGUSR2, jumpingHandler);
    volatile int cHandled = 0;
    rc = sigsetjmp(gJump, 1);
    cHandled = cHandled + 1;
    if (cHandled == 1)
        raise(SIGUSR2);
    outKey("handler_gives", ULONG(rc));
    outKey("handler_mask_back", !blocked(SIGUSR2));
    // Without the mask saved, the mask stays as it is at the jump.
    volatile int cPlain = 0;
    rc = sigsetjmp(gJump, 0);
    cPlain = cPlain + 1;
    if (cPlain == 1) {
        block(SIGHUP);
        siglongjmp(gJump, 3);
    }
    outKey("plain_gives", ULONG(rc));
    outKey("plain_mask_kept", blocked(SIGHUP));
}

char gachAltStack[16384];
volatile int gfOnAltStack;

void altRecordingHandler(int);

void segvHandler(int iSignalNo)
{
    altRecordingHandler(iSignalNo);
    siglongjmp(gJump, 0);
}

void altRecordingHandler(int)
{
    char chLocal;
    gfOnAltStack = &chLocal >= gachAltStack && &chLocal < gachAltStack + sizeof(gachAltStack);
}

// siglongjmp out of an SA_ONSTACK handler leaves the alternate stack.
void altJump()
{
    stack_t ss = {gachAltStack, sizeof(gachAltStack), 0};
    sigaltstack(&ss, nullptr);
    struct sigaction act = {};
    act.sa_handler = segvHandler;
    act.sa_flags = SA_ONSTACK;
    sigaction(SIGSEGV, &act, nullptr);
    volatile int cPass = 0;
    int rc = sigsetjmp(gJump, 1);
    cPass = cPass + 1;
    if (cPass == 1)
        raise(SIGSEGV);
    outKey("alt_gives", ULONG(rc));
    outKey("alt_first_on", ULONG(gfOnAltStack));
    outKey("alt_unblocked", !blocked(SIGSEGV));
    stack_t cur = {};
    sigaltstack(nullptr, &cur);
    outKey("alt_flags", ULONG(cur.ss_flags));
    outKey("alt_change", ULONG(sigaltstack(&ss, nullptr)));
    gfOnAltStack = 0;
    act.sa_handler = altRecordingHandler;
    sigaction(SIGSEGV, &act, nullptr);
    raise(SIGSEGV);
    outKey("alt_second_on", ULONG(gfOnAltStack));
}

volatile int gcPongRounds;

void pongMain(void *)
{
    sigset_t set = setOf(SIGUSR1);
    for (int i = 0; i < gcPongRounds; i++) {
        int iSig;
        sigwait(&set, &iSig);
        raise(SIGUSR2);
    }
}

void bench()
{
    int cRounds = int(parseNumber(commandArgument()));
    sigset_t both = setOf(SIGUSR1);
    sigaddset(&both, SIGUSR2);
    sigprocmask(SIG_BLOCK, &both, nullptr);
    sigset_t usr1 = setOf(SIGUSR1), usr2 = setOf(SIGUSR2);
    int cOk = 0, iSig;
    gcPongRounds = cRounds;
    _beginthread(pongMain, nullptr, 0x10000, nullptr);
    long long llStart = gethrtime();
    for (int i = 0; i < cRounds; i++) {
        raise(SIGUSR1);
        cOk += sigwait(&usr2, &iSig) == 0 && iSig == SIGUSR2;
    }
    outKey("ns_threads", ULONG((gethrtime() - llStart) / cRounds));
    int pid = fork();
    if (pid == 0) {
        for (int i = 0; i < cRounds; i++) {
            sigwait(&usr1, &iSig);
            kill(getppid(), SIGUSR2);
        }
        _exit(0);
    }
    llStart = gethrtime();
    for (int i = 0; i < cRounds; i++) {
        kill(pid, SIGUSR1);
        cOk += sigwait(&usr2, &iSig) == 0 && iSig == SIGUSR2;
    }
    outKey("ns_procs", ULONG((gethrtime() - llStart) / cRounds));
    int iStatus;
    waitpid(pid, &iStatus, 0);
    outKey("runs_ok", cOk == 2 * cRounds);
}

}  // namespace

int main()
{
    if (commandIs("timed"))
        timedWaits();
    else if (commandIs("sigwait"))
        sigwaits();
    else if (commandIs("deadlock"))
        deadlock();
    else if (commandIs("suspend"))
        suspend();
    else if (commandIs("jump"))
        jump();
    else if (commandIs("altjump"))
        altJump();
    else if (commandIs("bench"))
        bench();
    else if (commandIs("styles"))
        styles();
    return 0;
}
