// Faults as signals, signals between processes, exit handlers and abort,
// in a program of the runtime chosen by the first word of the command
// tail; results are "key=hex" lines.
//   faults          a table of faults on a _beginthread thread, each left by
//                   longjmp from its handler
//   endings         fork children that end by a fault at SIG_DFL, blocked
//                   or ignored, and by SIGUSR1 at SIG_DFL
//   peer            a child's handler sees the parent's kill and sigqueue
//   overflow        a _beginthread thread overflows its stack twice; its
//                   SA_ONSTACK SIGSEGV handler leaves by siglongjmp
//   rawthread       a fault on a thread of DosCreateThread
//   group           kill(0) reaches the caller and its two children, each
//                   busy with the process manager
//   queue           200 sigqueue to the own blocked process
//   held            a signal another process sent while every thread
//                   blocked it is seen by sigpending and runs at unblocking;
//                   SIG_IGN discards one
//   jobs            SIGTSTP and SIGCONT to a child give the parent SIGCHLD
//                   notices, none under SA_NOCLDSTOP
//   jobwait         SIGSTOP and SIGCONT to a child as waitpid reports them;
//                   stopped, the child answers nothing until SIGCONT
//   nochild         SIGCHLD ignored: waitpid finds no child
//   spawned         a child spawned with SIGINT ignored, SIGUSR1 handled and
//                   SIGCHLD ignored reports them ("spawnreport"); waitpid
//                   finds no child
//   exit            handlers registered in the order f, g, h, on_exit, 65
//                   more, one registered during exit; exit(5)
//   unload MODE     a module registers an exit handler; "free" frees it
//                   before exit, "keep" does not
//   abort MODE      abort with a returning SIGABRT handler ("handler") or
//                   SIGABRT ignored ("ignored")
//   assert          _assert("x > 0", "a.c", 7); "assert_buffered" first
//                   writes "earlier " to a fully buffered stderr
//   sendto PID SIG  kill(PID, SIG), with euid 1000 for "sendto_user"
//   pingpong N      N round trips of SIGUSR1 with a fork child, timed
//   rawflag PID ARG DosFlagProcess(PID, flag A, ARG), as uid 1000 for
//                   "rawflag_user", which then stays until its input ends
//   console         reports the runs of its SIGINT and SIGBREAK handlers
//                   (the console's Ctrl-C and Ctrl-Break); "ready" first
//   waitflags       reports each signal that arrives (SIGUSR1, SIGHUP, ...)
//                   until SIGTERM; "ready" first
#include <assert.h>
#include <errno.h>
#include <limits.h>
#include <process.h>
#include <os2.h>
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include <PellanLIBC/os2calls.h>
#include <PellanLIBC/sharedpm.h>

#include "../../../platform/programs/out.h"

extern "C" {
extern char sendFaultDiv0[], sendFaultIntMin[], sendFaultIntoAfter[], sendFaultBound[], sendFaultX87[],
    sendFaultRead0[], sendFaultUd2[], sendFaultInt3After[], sendFaultAlign[];
}

namespace {

sigset_t setOf(int iSignalNo)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, iSignalNo);
    return set;
}

void block(int iSignalNo)
{
    sigset_t s = setOf(iSignalNo);
    sigprocmask(SIG_BLOCK, &s, nullptr);
}

void unblock(int iSignalNo)
{
    sigset_t s = setOf(iSignalNo);
    sigprocmask(SIG_UNBLOCK, &s, nullptr);
}

bool pending(int iSignalNo)
{
    sigset_t set;
    sigpending(&set);
    return sigismember(&set, iSignalNo) == 1;
}

int install(int iSignalNo, void (*pfn)(int, siginfo_t *, void *), int fFlags)
{
    struct sigaction act = {};
    act.sa_sigaction = pfn;
    act.sa_flags = fFlags | SA_SIGINFO;
    return sigaction(iSignalNo, &act, nullptr);
}

// Reports "<prefix><suffix>=value".
void outPart(const char *pszPrefix, const char *pszSuffix, ULONG ulValue)
{
    char szKey[48];
    size_t cch = strlen(pszPrefix);
    memcpy(szKey, pszPrefix, cch);
    strcpy(szKey + cch, pszSuffix);
    outKey(szKey, ulValue);
}

// Waits until the condition holds, for at most about ten seconds.
template <typename Cond>
bool waitUntil(Cond cond)
{
    for (int i = 0; i < 10000; i++) {
        if (cond())
            return true;
        DosSleep(1);
    }
    return cond();
}

// ---- faults ----------------------------------------------------------------

__attribute__((noinline)) void faultDiv0()
{
    __asm__ volatile("xorl %%ecx, %%ecx\n\tmovl $1, %%eax\n\tcltd\n\t"
                     ".globl sendFaultDiv0\nsendFaultDiv0:\n\tidivl %%ecx" ::: "eax", "ecx", "edx");
}

__attribute__((noinline)) void faultIntMin()
{
    __asm__ volatile("movl $0x80000000, %%eax\n\tcltd\n\tmovl $-1, %%ecx\n\t"
                     ".globl sendFaultIntMin\nsendFaultIntMin:\n\tidivl %%ecx" ::: "eax", "ecx", "edx");
}

__attribute__((noinline)) void faultInto()
{
    __asm__ volatile("movl $0x7fffffff, %%eax\n\taddl $1, %%eax\n\t"
                     "into\n\t.globl sendFaultIntoAfter\nsendFaultIntoAfter:\n\tnop" ::: "eax", "cc");
}

int gaiBounds[2] = {0, 1};

__attribute__((noinline)) void faultBound()
{
    __asm__ volatile("movl $5, %%eax\n\t"
                     ".globl sendFaultBound\nsendFaultBound:\n\tboundl %%eax, (%0)" ::"r"(gaiBounds) : "eax");
}

__attribute__((noinline)) void faultX87()
{
    unsigned short cw = 0x037F & ~0x0004;  // ZE unmasked
    __asm__ volatile("fldcw %0\n\tfld1\n\tfldz\n\tfdivrp\n\t"
                     ".globl sendFaultX87\nsendFaultX87:\n\tfwait\n\tfstp %%st(0)" ::"m"(cw));
}

__attribute__((noinline)) void faultRead0()
{
    __asm__ volatile("xorl %%ecx, %%ecx\n\t"
                     ".globl sendFaultRead0\nsendFaultRead0:\n\tmovl (%%ecx), %%eax" ::: "eax", "ecx", "memory");
}

__attribute__((noinline)) void faultUd2()
{
    __asm__ volatile(".globl sendFaultUd2\nsendFaultUd2:\n\tud2");
}

__attribute__((noinline)) void faultInt3()
{
    __asm__ volatile("int3\n\t.globl sendFaultInt3After\nsendFaultInt3After:\n\tnop");
}

char gachAlign[16] __attribute__((aligned(16)));

__attribute__((noinline)) void faultAlign()
{
    __asm__ volatile("pushfl\n\torl $0x40000, (%%esp)\n\tpopfl\n\t"
                     ".globl sendFaultAlign\nsendFaultAlign:\n\tmovl (%0), %%eax\n\t"
                     "pushfl\n\tandl $~0x40000, (%%esp)\n\tpopfl" ::"r"(gachAlign + 1) : "eax", "memory", "cc");
}

jmp_buf gJmp;
volatile int giSigNo, giCode;
void *volatile gpvAddr;

void faultHandler(int iSignalNo, siginfo_t *pInfo, void *)
{
    giSigNo = iSignalNo;
    giCode = pInfo->si_code;
    gpvAddr = pInfo->si_addr;
    longjmp(gJmp, 1);
}

struct FaultCase {
    const char *pszKey;
    void (*pfn)();
    const void *pvAddr;
};

HEV ghevDone;

void clearAlignmentCheck()
{
    __asm__ volatile("pushfl\n\tandl $~0x40000, (%%esp)\n\tpopfl" ::: "cc");
}

void faultsThread(void *)
{
    const FaultCase aCases[] = {
        {"div0", faultDiv0, sendFaultDiv0},          {"intmin", faultIntMin, sendFaultIntMin},
        {"into", faultInto, sendFaultIntoAfter},          {"bound", faultBound, sendFaultBound},
        {"x87", faultX87, sendFaultX87},             {"read0", faultRead0, nullptr},
        {"ud2", faultUd2, sendFaultUd2},             {"int3", faultInt3, sendFaultInt3After},
        {"align", faultAlign, gachAlign + 1},
    };
    for (const FaultCase &c : aCases) {
        giSigNo = giCode = 0;
        gpvAddr = reinterpret_cast<void *>(1);
        if (!setjmp(gJmp))
            c.pfn();
        clearAlignmentCheck();
        __asm__ volatile("fninit");
        outPart(c.pszKey, "_sig", ULONG(giSigNo));
        outPart(c.pszKey, "_code", ULONG(giCode));
        outPart(c.pszKey, "_addr_ok", gpvAddr == c.pvAddr);
        outPart(c.pszKey, "_addr", ULONG(gpvAddr));
    }
    DosPostEventSem(ghevDone);
}

void faults()
{
    static const int s_aiSignals[] = {SIGFPE, SIGSEGV, SIGILL, SIGTRAP, SIGBUS};
    for (int iSignalNo : s_aiSignals)
        install(iSignalNo, faultHandler, SA_NODEFER);
    DosCreateEventSem(nullptr, &ghevDone, 0, FALSE);
    _beginthread(faultsThread, nullptr, 0x40000, nullptr);
    DosWaitEventSem(ghevDone, SEM_INDEFINITE_WAIT);
}

// ---- stack overflow ---------------------------------------------------------

char gachAltStack[0x10000];
sigjmp_buf gOverflowJmp;
volatile int giOverflowSig;
void *volatile gpvOverflowAddr;
volatile int gfOnAltStack;

void overflowHandler(int iSignalNo, siginfo_t *pInfo, void *)
{
    char chHere;
    giOverflowSig = iSignalNo;
    gpvOverflowAddr = pInfo->si_addr;
    gfOnAltStack = &chHere >= gachAltStack && &chHere < gachAltStack + sizeof(gachAltStack);
    siglongjmp(gOverflowJmp, 1);
}

__attribute__((noinline)) int recurse(int i)
{
    volatile char ach[1024];
    ach[0] = char(i);
    return recurse(i + 1) + ach[0];
}

// Overflows the stack twice: the guard below it stays.
void overflowThread(void *)
{
    stack_t ss = {};
    ss.ss_sp = gachAltStack;
    ss.ss_size = sizeof(gachAltStack);
    sigaltstack(&ss, nullptr);
    PPIB pib;
    PTIB tib;
    DosGetInfoBlocks(&tib, &pib);
    char *pchStack = static_cast<char *>(tib->tib_pstack);
    ULONG tid = tib->tib_ptib2->tib2_ultid;
    static const char *const s_apszKeys[] = {"overflow1", "overflow2"};
    for (const char *pszKey : s_apszKeys) {
        giOverflowSig = 0;
        gpvOverflowAddr = nullptr;
        gfOnAltStack = 0;
        if (!sigsetjmp(gOverflowJmp, 1))
            recurse(0);
        outPart(pszKey, "_sig", ULONG(giOverflowSig));
        outPart(pszKey, "_onstack", ULONG(gfOnAltStack));
        char *pchAddr = static_cast<char *>(gpvOverflowAddr);
        outPart(pszKey, "_below", pchAddr < pchStack && pchAddr >= pchStack - 0x1000);
    }
    DosGetInfoBlocks(&tib, &pib);
    outKey("tid_ok", tid > 1 && tib->tib_ptib2->tib2_ultid == tid && tib->tib_pstack == pchStack);
    DosPostEventSem(ghevDone);
}

void overflow()
{
    install(SIGSEGV, overflowHandler, SA_ONSTACK);
    DosCreateEventSem(nullptr, &ghevDone, 0, FALSE);
    _beginthread(overflowThread, nullptr, 0x20000, nullptr);
    DosWaitEventSem(ghevDone, SEM_INDEFINITE_WAIT);
}

// ---- endings ---------------------------------------------------------------

struct Ending {
    const char *pszKey;
    int iMode;  // 0 SIG_DFL, 1 blocked, 2 ignored, 3 SIGUSR1 at SIG_DFL
};

[[noreturn]] void endChild(int iMode)
{
    if (iMode == 1)
        block(SIGSEGV);
    if (iMode == 2)
        signal(SIGSEGV, SIG_IGN);
    if (iMode == 3)
        raise(SIGUSR1);
    else
        faultRead0();
    out("survived\n");
    _exit(0);
}

void endings()
{
    const Ending aEndings[] = {{"dfl", 0}, {"blocked", 1}, {"ignored", 2}, {"usr1", 3}};
    for (const Ending &e : aEndings) {
        ULONG ulStart = os2MsCount();
        int pid = fork();
        if (pid == 0)
            endChild(e.iMode);
        int iStatus = 0;
        outPart(e.pszKey, "_waited", waitpid(pid, &iStatus, 0) == pid);
        outPart(e.pszKey, "_termsig", WIFSIGNALED(iStatus) ? ULONG(WTERMSIG(iStatus)) : 0xFFu);
        outPart(e.pszKey, "_ms_ok", os2MsCount() - ulStart < 1000);
    }
}

// A thread of DosCreateThread has no handler of the library on its chain:
// its fault is the platform's trap.
void APIENTRY rawThread(ULONG) { faultRead0(); }

void rawThreadFault()
{
    TID tid = 0;
    DosCreateThread(&tid, rawThread, 0, 0, 0x10000);
    DosWaitThread(&tid, DCWW_WAIT);
    out("survived\n");
}

// ---- between processes -----------------------------------------------------

volatile int gcRuns;
siginfo_t gaInfo[4];

void recordingHandler(int, siginfo_t *pInfo, void *)
{
    if (gcRuns < 4)
        gaInfo[gcRuns] = *pInfo;
    gcRuns = gcRuns + 1;
}

// Tells the parent the child is ready: SIGUSR2, which the parent blocks
// and looks for with sigpending.
void tellParentReady() { kill(getppid(), SIGUSR2); }

bool awaitReady()
{
    bool f = waitUntil([] { return pending(SIGUSR2); });
    sigset_t s = setOf(SIGUSR2);
    signal(SIGUSR2, SIG_IGN);  // drops the pending one
    signal(SIGUSR2, SIG_DFL);
    (void)s;
    return f;
}

[[noreturn]] void peerChild()
{
    install(SIGUSR1, recordingHandler, 0);
    tellParentReady();
    waitUntil([] { return gcRuns >= 2; });
    int iCode = 0;
    if (gcRuns >= 2) {
        iCode |= gaInfo[0].si_signo == SIGUSR1 ? 1 : 0;
        iCode |= gaInfo[0].si_pid == getppid() ? 2 : 0;
        iCode |= gaInfo[0].si_code == SI_USER ? 4 : 0;
        iCode |= gaInfo[1].si_code == SI_QUEUE ? 8 : 0;
        iCode |= gaInfo[1].si_value.sival_int == 0x1234 ? 16 : 0;
        iCode |= gaInfo[1].si_pid == getppid() ? 32 : 0;
    }

    _exit(iCode);
}

void peer()
{
    block(SIGUSR2);
    int pid = fork();
    if (pid == 0)
        peerChild();
    outKey("ready", awaitReady());
    outKey("probe", ULONG(kill(pid, 0)));
    outKey("kill", ULONG(kill(pid, SIGUSR1)));
    // The second comes only after the first ran: SIGUSR1 does not queue.
    union sigval v;
    v.sival_int = 0x1234;
    DosSleep(0);
    int rc;
    // Until the child has taken the first, however long a loaded machine
    // makes that; the bound is only against a hang.
    for (ULONG ulStart = os2MsCount();
         (rc = sigqueue(pid, SIGUSR1, v)) == -1 && errno == EAGAIN && os2MsCount() - ulStart < 30000;)
        DosSleep(1);
    outKey("sigqueue", ULONG(rc));
    int iStatus = 0;
    outKey("waited", waitpid(pid, &iStatus, 0) == pid);
    outKey("child_code", WIFEXITED(iStatus) ? ULONG(WEXITSTATUS(iStatus)) : 0xFFu);
    outKey("dead", ULONG(kill(pid, 0)));
    outKey("dead_errno", ULONG(errno));
    outKey("minus1", ULONG(kill(-1, SIGUSR1)));
    outKey("minus1_errno", ULONG(errno));
    outKey("bad_signal", ULONG(kill(pid, 64)));
    outKey("bad_signal_errno", ULONG(errno));
}

// The child keeps asking the process manager while the signal comes, so
// that its flag handler meets the manager's lock held by a sibling.
[[noreturn]] void groupChild()
{
    install(SIGUSR1, recordingHandler, 0);
    tellParentReady();
    for (ULONG ulStart = os2MsCount(); gcRuns < 1 && os2MsCount() - ulStart < 10000;)
        kill(getppid(), 0);
    _exit(gcRuns >= 1 ? 0x11 : 0x22);
}

void group()
{
    install(SIGUSR1, recordingHandler, 0);
    block(SIGUSR2);
    int aPids[2];
    for (int &pid : aPids) {
        pid = fork();
        if (pid == 0)
            groupChild();
        awaitReady();
    }
    outKey("kill0", ULONG(kill(0, SIGUSR1)));
    outKey("self_runs", ULONG(gcRuns));
    for (int i = 0; i < 2; i++) {
        int iStatus = 0;
        waitpid(aPids[i], &iStatus, 0);
        outKey(i ? "child2" : "child1", WIFEXITED(iStatus) ? ULONG(WEXITSTATUS(iStatus)) : 0xFFu);
    }
}

volatile int gcQueueRuns;
volatile int gfValuesInOrder = 1;

void queueHandler(int, siginfo_t *pInfo, void *)
{
    if (pInfo->si_value.sival_int != gcQueueRuns || pInfo->si_code != SI_QUEUE)
        gfValuesInOrder = 0;
    gcQueueRuns = gcQueueRuns + 1;
}

void queue()
{
    install(SIGRTMIN, queueHandler, 0);
    block(SIGRTMIN);
    int cOk = 0;
    for (int i = 0; i < 200; i++) {
        union sigval v;
        v.sival_int = i;
        cOk += sigqueue(getpid(), SIGRTMIN, v) == 0;
    }
    outKey("queued", ULONG(cOk));
    outKey("runs_blocked", ULONG(gcQueueRuns));
    unblock(SIGRTMIN);
    outKey("runs", ULONG(gcQueueRuns));
    outKey("in_order", ULONG(gfValuesInOrder));
    // And again, now that the pool has grown and is trimmed.
    block(SIGRTMIN);
    gcQueueRuns = 0;
    cOk = 0;
    for (int i = 0; i < 200; i++) {
        union sigval v;
        v.sival_int = i;
        cOk += sigqueue(getpid(), SIGRTMIN, v) == 0;
    }
    unblock(SIGRTMIN);
    outKey("again", ULONG(cOk));
    outKey("again_runs", ULONG(gcQueueRuns));
}

[[noreturn]] void heldChild()
{
    install(SIGUSR1, recordingHandler, 0);
    block(SIGUSR1);
    tellParentReady();
    // The parent's kill comes while SIGUSR1 is blocked everywhere here.
    bool fSeen = waitUntil([] { return pending(SIGUSR1); });
    int iRunsBlocked = gcRuns;
    unblock(SIGUSR1);
    int iRunsInside = gcRuns;
    _exit((fSeen ? 1 : 0) | (iRunsBlocked == 0 ? 2 : 0) | (iRunsInside == 1 ? 4 : 0));
}

void held()
{
    block(SIGUSR2);
    int pid = fork();
    if (pid == 0)
        heldChild();
    outKey("ready", awaitReady());
    // The child's SIGUSR2 waited in shared memory, blocked here: SIG_IGN
    // discarded it there too.
    outKey("ignored_gone", !pending(SIGUSR2));
    outKey("kill", ULONG(kill(pid, SIGUSR1)));
    int iStatus = 0;
    waitpid(pid, &iStatus, 0);
    outKey("child_code", WIFEXITED(iStatus) ? ULONG(WEXITSTATUS(iStatus)) : 0xFFu);
}

volatile unsigned gauChildCodes[4];
volatile int gaiChildStatus[4];
volatile int gcChild;

void childHandler(int, siginfo_t *pInfo, void *)
{
    if (pInfo->si_code != int(0x80006005U) && pInfo->si_code != int(0x80006006U))
        return;
    if (gcChild < 4) {
        gauChildCodes[gcChild] = unsigned(pInfo->si_code);
        gaiChildStatus[gcChild] = pInfo->si_status;
    }
    gcChild = gcChild + 1;
}

[[noreturn]] void jobChild()
{
    tellParentReady();
    for (;;)
        DosSleep(100);
}

void jobs()
{
    install(SIGCHLD, childHandler, 0);
    block(SIGUSR2);
    int pid = fork();
    if (pid == 0)
        jobChild();
    outKey("ready", awaitReady());
    outKey("tstp", ULONG(kill(pid, SIGTSTP)));
    outKey("stop_seen", waitUntil([] { return gcChild >= 1; }));
    outKey("cont", ULONG(kill(pid, SIGCONT)));
    outKey("cont_seen", waitUntil([] { return gcChild >= 2; }));
    outKey("code1", gauChildCodes[0]);
    outKey("status1", ULONG(gaiChildStatus[0]));
    outKey("code2", gauChildCodes[1]);
    outKey("status2", ULONG(gaiChildStatus[1]));
    // Under SA_NOCLDSTOP nothing comes; a SIGUSR2 sent after both tells
    // when they would have been seen.
    install(SIGCHLD, childHandler, SA_NOCLDSTOP);
    gcChild = 0;
    kill(pid, SIGTSTP);
    kill(pid, SIGCONT);
    kill(pid, SIGKILL);
    int iStatus = 0;
    waitpid(pid, &iStatus, 0);
    outKey("nocldstop_notices", ULONG(gcChild));
    outKey("killed", WIFSIGNALED(iStatus) ? ULONG(WTERMSIG(iStatus)) : 0xFFu);
}

// A child that answers each post of one shared event by a post of another.
const char kszAsk[] = "\\SEM32\\SIGSEND\\ASK", kszAnswer[] = "\\SEM32\\SIGSEND\\ANSWER";

[[noreturn]] void answeringChild()
{
    HEV hevAsk = 0, hevAnswer = 0;
    DosOpenEventSem(kszAsk, &hevAsk);
    DosOpenEventSem(kszAnswer, &hevAnswer);
    tellParentReady();
    for (;;) {
        if (DosWaitEventSem(hevAsk, SEM_INDEFINITE_WAIT) != NO_ERROR)
            continue;
        ULONG c;
        DosResetEventSem(hevAsk, &c);
        DosPostEventSem(hevAnswer);
    }
}

// Whether the child answers within ulMs.
bool answers(HEV hevAsk, HEV hevAnswer, ULONG ulMs)
{
    DosPostEventSem(hevAsk);
    APIRET rc;
    for (ULONG ulStart = os2MsCount();
         (rc = DosWaitEventSem(hevAnswer, ulMs)) == ERROR_INTERRUPT && os2MsCount() - ulStart < ulMs;) {
    }
    ULONG c;
    DosResetEventSem(hevAnswer, &c);
    return rc == NO_ERROR;
}

void jobWait()
{
    HEV hevAsk = 0, hevAnswer = 0;
    DosCreateEventSem(kszAsk, &hevAsk, DC_SEM_SHARED, FALSE);
    DosCreateEventSem(kszAnswer, &hevAnswer, DC_SEM_SHARED, FALSE);
    block(SIGUSR2);
    int pid = fork();
    if (pid == 0)
        answeringChild();
    outKey("ready", awaitReady());
    outKey("answers", answers(hevAsk, hevAnswer, 30000));
    int iStatus = 0;
    outKey("stop", ULONG(kill(pid, SIGSTOP)));
    outKey("stopped_pid", waitpid(pid, &iStatus, WUNTRACED) == pid);
    outKey("stopped", WIFSTOPPED(iStatus) ? ULONG(WSTOPSIG(iStatus)) : 0xFFu);
    // Stopped, the child runs nothing: it never answers, however long the
    // parent waits; the wait is only bounded.
    outKey("answers_stopped", answers(hevAsk, hevAnswer, 300));
    outKey("cont", ULONG(kill(pid, SIGCONT)));
    iStatus = 0;
    outKey("continued_pid", waitpid(pid, &iStatus, WCONTINUED) == pid);
    outKey("continued", WIFCONTINUED(iStatus));
    // The question it was asked while stopped.
    APIRET rc;
    while ((rc = DosWaitEventSem(hevAnswer, 30000)) == ERROR_INTERRUPT) {
    }
    outKey("answers_continued", rc == NO_ERROR);
    kill(pid, SIGKILL);
    waitpid(pid, &iStatus, 0);
    outKey("killed", WIFSIGNALED(iStatus) ? ULONG(WTERMSIG(iStatus)) : 0xFFu);
}

void nochild()
{
    signal(SIGCHLD, SIG_IGN);
    int pid = fork();
    if (pid == 0)
        _exit(7);
    int iStatus = 0;
    outKey("waitpid", ULONG(waitpid(pid, &iStatus, 0)));
    outKey("waitpid_errno", ULONG(errno));
}

// A spawned child starts with what its parent ignored, SIGCHLD excepted,
// and everything else at the default; the parent, ignoring SIGCHLD, has no
// child to wait for.
void spawned()
{
    signal(SIGINT, SIG_IGN);
    install(SIGUSR1, recordingHandler, 0);
    signal(SIGCHLD, SIG_IGN);
    char szExe[260];
    _execname(szExe, sizeof(szExe));
    int pid = spawnl(P_NOWAIT, szExe, "signal_send", "spawnreport", nullptr);
    outKey("spawned", pid > 0);
    int iStatus = 0;
    outKey("waitpid", ULONG(waitpid(pid, &iStatus, 0)));
    outKey("waitpid_errno", ULONG(errno));
}

void spawnReport()
{
    outKey("int_ignored", signal(SIGINT, SIG_DFL) == SIG_IGN);
    outKey("usr1_default", signal(SIGUSR1, SIG_DFL) == SIG_DFL);
    outKey("chld_default", signal(SIGCHLD, SIG_DFL) == SIG_DFL);
}

// ---- exit handlers and abort -----------------------------------------------

void f() { out("handler f\n"); }
void g() { out("handler g\n"); }
void late() { out("handler late\n"); }
void h()
{
    out("handler h\n");
    atexit(late);
}
void onExit(int iStatus, void *pv)
{
    outKey("on_exit_status", ULONG(iStatus));
    outKey("on_exit_arg_ok", pv == &gcRuns);
}

volatile int giNumbered;
void numbered() { outKey("numbered", ULONG(giNumbered++)); }
void last() { out("sixty-fifth\n"); }

void exitHandlers()
{
    atexit(f);
    atexit(g);
    atexit(h);
    on_exit(onExit, const_cast<int *>(&gcRuns));
    // 64 numbered ones: with the four above the chunk is full at 64 and the
    // 65th lands in a new chunk.
    for (int i = 0; i < 60; i++)
        atexit(numbered);
    atexit(last);
    exit(5);
}

struct Destructed {
    ~Destructed() { out("destructor\n"); }
} gDestructed;

void abortHandler(int) { out("abort handler\n"); }

void mainHandler() { out("main handler\n"); }

// The module's handler runs at exit while the module is loaded, and is
// skipped once the module is freed.
void unloadMode()
{
    char szFailing[CCHMAXPATH];
    HMODULE hmod = 0;
    outKey("load", DosLoadModule(szFailing, sizeof(szFailing), "C:" EXIT_MODULE_PATH, &hmod));
    PFN pfn = nullptr;
    outKey("proc", DosQueryProcAddr(hmod, 0, "registerModuleHandler", &pfn));
    if (!pfn)
        return;
    outKey("registered", ULONG(reinterpret_cast<int (*)()>(pfn)()));
    atexit(mainHandler);
    if (!strncmp(commandArgument(), "free", 4))
        outKey("freed", DosFreeModule(hmod));
    exit(0);
}

void abortMode()
{
    const char *pszMode = commandArgument();
    if (!strncmp(pszMode, "handler", 7))
        signal(SIGABRT, abortHandler);
    else
        signal(SIGABRT, SIG_IGN);
    int pid = fork();
    if (pid == 0)
        abort();
    int iStatus = 0;
    waitpid(pid, &iStatus, 0);
    outKey("termsig", WIFSIGNALED(iStatus) ? ULONG(WTERMSIG(iStatus)) : 0xFFu);
    _exit(0);  // the parent's own destructor stays out of the output
}

// ---- ping-pong --------------------------------------------------------------

volatile int gfAnswered;

void answered(int) { gfAnswered = 1; }
void answer(int) { kill(getppid(), SIGUSR1); }

// N round trips of SIGUSR1 between this process and a fork child whose
// handler answers; the nanoseconds per round trip.
void pingPong()
{
    ULONG cRounds = parseNumber(commandArgument());
    signal(SIGUSR1, answer);
    int pid = fork();
    if (pid == 0)
        for (;;)
            DosSleep(SEM_INDEFINITE_WAIT);
    signal(SIGUSR1, answered);
    ULONG ulStart = os2MsCount(), cOk = 0;
    for (ULONG i = 0; i < cRounds; i++) {
        gfAnswered = 0;
        cOk += kill(pid, SIGUSR1) == 0;
        while (!gfAnswered)
            DosSleep(SEM_INDEFINITE_WAIT);  // a handler that ran just before the wait ends it at once
    }
    ULONG ulMs = os2MsCount() - ulStart;
    kill(pid, SIGKILL);
    int iStatus;
    waitpid(pid, &iStatus, 0);
    outKey("ns_pingpong", cRounds ? ULONG((unsigned long long)ulMs * 1000000ULL / cRounds) : 0);
    outKey("runs_ok", cOk == cRounds);
}

// ---- flags ------------------------------------------------------------------

void sendTo()
{
    const char *pszPid = commandArgument();
    const char *pszSig = nextWord(pszPid);
    if (commandIs("sendto_user"))
        __libc_spmSetUidAll(1000, 1000, 1000);
    int rc = kill(int(parseNumber(pszPid)), int(parseNumber(pszSig)));
    outKey("rc", ULONG(rc));
    outKey("errno", rc ? ULONG(errno) : 0);
}

// Flags the process straight through DosFlagProcess, as a uid-1000 process
// for "rawflag_user".
void rawFlag()
{
    const char *pszPid = commandArgument();
    const char *pszArg = nextWord(pszPid);
    if (commandIs("rawflag_user"))
        __libc_spmSetUidAll(1000, 1000, 1000);
    USHORT rc;
    for (int i = 0; i < 10000 && (rc = DosFlagProcess(USHORT(parseNumber(pszPid)), FLGP_PID, PFLG_A,
                                                      USHORT(parseNumber(pszArg)))) == ERROR_SIGNAL_PENDING;
         i++)
        DosSleep(1);
    outKey("rc", rc);
    // The target judges the sender while it lives: a gone one is unknown.
    if (commandIs("rawflag_user")) {
        char ch;
        ULONG cb;
        DosRead(HF_STDIN, &ch, 1, &cb);
    }
}

volatile int gaiArrived[64];
volatile int gfTerm;

void arrivedHandler(int iSignalNo)
{
    gaiArrived[iSignalNo] = gaiArrived[iSignalNo] + 1;
    if (iSignalNo == SIGTERM)
        gfTerm = 1;
}

void waitFlags()
{
    for (int i = 1; i < 64; i++)
        if (i != SIGKILL && i != SIGSTOP)
            signal(i, arrivedHandler);
    out("ready\n");
    waitUntil([] { return gfTerm != 0; });
    for (int i = 1; i < 64; i++)
        if (gaiArrived[i] && i != SIGTERM) {
            out("arrived ");
            outHex(ULONG(i));
            out("\n");
        }
    out("done\n");
}

// Holds the console's signal focus (from its start-up) and reports the
// handlers of SIGINT and SIGBREAK as they run; "ready" first.
void consoleSignals()
{
    signal(SIGINT, arrivedHandler);
    signal(SIGBREAK, arrivedHandler);
    out("ready\n");
    waitUntil([] { return gaiArrived[SIGINT] && gaiArrived[SIGBREAK]; });
    outKey("sigint", ULONG(gaiArrived[SIGINT]));
    outKey("sigbreak", ULONG(gaiArrived[SIGBREAK]));
    out("done\n");
}

}  // namespace

int main(int argc, char **argv)
{
    // A spawned library program gets its arguments in the library's form.
    if (argc == 2 && !strcmp(argv[1], "spawnreport"))
        spawnReport();
    else if (commandIs("faults"))
        faults();
    else if (commandIs("overflow"))
        overflow();
    else if (commandIs("rawthread"))
        rawThreadFault();
    else if (commandIs("endings"))
        endings();
    else if (commandIs("peer"))
        peer();
    else if (commandIs("group"))
        group();
    else if (commandIs("queue"))
        queue();
    else if (commandIs("held"))
        held();
    else if (commandIs("jobs"))
        jobs();
    else if (commandIs("jobwait"))
        jobWait();
    else if (commandIs("nochild"))
        nochild();
    else if (commandIs("spawned"))
        spawned();
    else if (commandIs("exit"))
        exitHandlers();
    else if (commandIs("unload"))
        unloadMode();
    else if (commandIs("abort"))
        abortMode();
    else if (commandIs("assert_buffered")) {
        setvbuf(stderr, nullptr, _IOFBF, 512);
        fputs("earlier ", stderr);
        _assert("x > 0", "a.c", 7);
    } else if (commandIs("assert"))
        _assert("x > 0", "a.c", 7);
    else if (commandIs("sendto") || commandIs("sendto_user"))
        sendTo();
    else if (commandIs("waitflags"))
        waitFlags();
    else if (commandIs("console"))
        consoleSignals();
    else if (commandIs("pingpong"))
        pingPong();
    else if (commandIs("rawflag") || commandIs("rawflag_user"))
        rawFlag();
    return 0;
}
