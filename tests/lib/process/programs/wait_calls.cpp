// The wait family between real processes, in a program of the runtime,
// chosen by the first word of the command tail; results are "key=hex"
// lines. Children are forked, so that the wait machinery knows of them;
// the native waits run on children started with DosExecPgm, which the
// wait machinery never sees.
//   map             how children end: status words and signal information
//   stopped         a stopped status queued as from a signal
//   select          ECHILD, WNOHANG, WNOWAIT, the order, the own group
//   invalid         options and id types that are refused
//   two-waiters     two threads wait for two children that end at once
//   interrupted     a waiting thread is interrupted
//   fork-child      a fork child has no children
//   idle-exit       exit while the wait thread waits
//   native          __wait's and __waitpid's statuses
//   exit N, exit-minus
//                   end with __exit(N) and __exit(-1)
//   sleep, trap, code N
//                   children of the native case
#include <errno.h>
#include <os2.h>
#include <PellanLIBC/panic.h>
#include <PellanLIBC/process_wait.h>
#include <PellanLIBC/sharedpm.h>
#include <PellanLIBC/startup_services.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../../platform/programs/out.h"

namespace {

// An idle child tells the parent that it has come so far, and so has its
// signal handling in place: a DosKillProcess then arrives as SIGTERM.
constexpr char kReady[] = "\\SEM32\\WAITCALLS.READY";

HEV readyEvent()
{
    HEV hev = 0;
    if (DosCreateEventSem(kReady, &hev, 0, FALSE) != NO_ERROR)
        DosOpenEventSem(kReady, &hev);
    ULONG c;
    DosResetEventSem(hev, &c);
    return hev;
}

void awaitReady(HEV hev)
{
    DosWaitEventSem(hev, SEM_INDEFINITE_WAIT);
    DosCloseEventSem(hev);
}

[[noreturn]] void idle()
{
    HEV hev = 0;
    if (DosOpenEventSem(kReady, &hev) == NO_ERROR)
        DosPostEventSem(hev);
    for (;;)
        DosSleep(SEM_INDEFINITE_WAIT);
}

// Children that end in the ways the names say.
enum class End { Exit5, Kill, Fault, Signal15, Panic };

int forkChild(End enmEnd)
{
    int pid = fork();
    if (pid)
        return pid;
    switch (enmEnd) {
    case End::Exit5:
        _exit(5);
    case End::Kill:
        idle();
    case End::Fault:
        *reinterpret_cast<volatile int *>(16) = 1;
        _exit(1);
    case End::Signal15:
        __libc_spmTerm(__LIBC_EXIT_REASON(__LIBC_EXIT_REASON_SIGNAL_BASE + 15), 0);
        _exit(0);
    case End::Panic:
        __libc_Back_panic(0, nullptr, "the child panics\n");
    }
    _exit(99);
}

void map()
{
    struct Case {
        const char *pszKey;
        End enmEnd;
    };
    const Case aCases[] = {{"exit5", End::Exit5}, {"kill", End::Kill}, {"fault", End::Fault},
                           {"signal15", End::Signal15}, {"panic", End::Panic}};
    char szKey[32];
    for (const Case &c : aCases) {
        HEV hevReady = c.enmEnd == End::Kill ? readyEvent() : 0;
        int pid = forkChild(c.enmEnd);
        if (c.enmEnd == End::Kill) {
            awaitReady(hevReady);
            DosKillProcess(DKP_PROCESS, PID(pid));
        }
        siginfo_t si;
        memset(&si, 0xEE, sizeof(si));
        int rc = waitid(P_PID, pid, &si, WEXITED | WNOWAIT);
        int iStatus = -1;
        int pidEnded = wait4(pid, &iStatus, 0, nullptr);
        strcpy(szKey, c.pszKey);
        ULONG cch = textLength(szKey);
        strcpy(szKey + cch, "_waitid");
        outKey(szKey, ULONG(rc));
        strcpy(szKey + cch, "_code");
        outKey(szKey, ULONG(si.si_code));
        strcpy(szKey + cch, "_status");
        outKey(szKey, ULONG(si.si_status));
        strcpy(szKey + cch, "_pid_ok");
        outKey(szKey, si.si_pid == pid && pidEnded == pid);
        strcpy(szKey + cch, "_signo");
        outKey(szKey, ULONG(si.si_signo));
        strcpy(szKey + cch, "_word");
        outKey(szKey, ULONG(iStatus));
    }
}

void stopped()
{
    siginfo_t si = {};
    si.si_signo = 20;
    si.si_code = CLD_STOPPED;
    si.si_status = 19;
    si.si_pid = 0x4321;
    si.si_pgrp = 0x4321;
    __libc_back_processWaitNotifyChild(&si);
    siginfo_t got;
    int rc = waitid(P_PID, 0x4321, &got, WEXITED | WNOHANG);
    outKey("exited_rc", ULONG(rc));
    outKey("exited_errno", ULONG(rc ? errno : 0));
    int iStatus = -1;
    outKey("untraced_pid", ULONG(waitpid(0x4321, &iStatus, WUNTRACED)));
    outKey("untraced_word", ULONG(iStatus));
    outKey("stopped", WIFSTOPPED(iStatus) && WSTOPSIG(iStatus) == 19 && !WIFSIGNALED(iStatus));
    outKey("again", ULONG(waitpid(0x4321, &iStatus, WUNTRACED)));
    outKey("again_errno", ULONG(errno));
}

void select()
{
    // Nothing started yet, and a pid that is no child.
    int iStatus = -1;
    outKey("none", ULONG(wait(&iStatus)));
    outKey("none_errno", ULONG(errno));
    outKey("stranger", ULONG(waitpid(4242, &iStatus, 0)));
    outKey("stranger_errno", ULONG(errno));

    // A running child: WNOHANG gives 0 and stores 0.
    int pid = forkChild(End::Kill);
    iStatus = -1;
    outKey("nohang", ULONG(waitpid(pid, &iStatus, WNOHANG)));
    outKey("nohang_word", ULONG(iStatus));
    siginfo_t si;
    memset(&si, 0xEE, sizeof(si));
    outKey("nohang_waitid", ULONG(waitid(P_ALL, 0, &si, WEXITED | WNOHANG)));
    outKey("nohang_si_pid", ULONG(si.si_pid));
    kill(pid, SIGKILL);
    outKey("killed_ok", waitpid(pid, &iStatus, 0) == pid && WIFSIGNALED(iStatus) && WTERMSIG(iStatus) == 9);

    // WNOWAIT leaves the status in place.
    pid = fork();
    if (!pid)
        _exit(3);
    siginfo_t a, b;
    waitid(P_PID, pid, &a, WEXITED | WNOWAIT);
    waitid(P_PID, pid, &b, WEXITED | WNOWAIT);
    outKey("nowait_same", !memcmp(&a, &b, sizeof(a)) && a.si_status == 3 && a.si_pid == pid);
    outKey("nowait_then", waitpid(pid, &iStatus, 0) == pid && WEXITSTATUS(iStatus) == 3);
    outKey("nowait_gone", ULONG(waitpid(pid, &iStatus, WNOHANG)));
    outKey("nowait_gone_errno", ULONG(errno));

    // Two ends queued while nobody takes them come out oldest first.
    int pidA = fork();
    if (!pidA)
        _exit(1);
    waitid(P_PID, pidA, &a, WEXITED | WNOWAIT);
    int pidB = fork();
    if (!pidB)
        _exit(2);
    waitid(P_PID, pidB, &b, WEXITED | WNOWAIT);
    int first = wait(&iStatus), iFirst = WEXITSTATUS(iStatus);
    int second = wait(&iStatus), iSecond = WEXITSTATUS(iStatus);
    outKey("order_ok", first == pidA && iFirst == 1 && second == pidB && iSecond == 2);

    // The own group: pid 0, -pgrp and P_PGID 0.
    int pgrp = __libc_spmGetId(__LIBC_SPMID_PGRP);
    pid = fork();
    if (!pid)
        _exit(4);
    outKey("group0_ok", waitpid(0, &iStatus, 0) == pid && WEXITSTATUS(iStatus) == 4);
    pid = fork();
    if (!pid)
        _exit(6);
    outKey("group_neg_ok", waitpid(-pgrp, &iStatus, 0) == pid && WEXITSTATUS(iStatus) == 6);
    pid = fork();
    if (!pid)
        _exit(7);
    outKey("pgid_ok", !waitid(P_PGID, 0, &si, WEXITED) && si.si_pid == pid && si.si_status == 7);
    outKey("other_group", ULONG(waitpid(-(pgrp + 1000), &iStatus, 0)));
    outKey("other_group_errno", ULONG(errno));
}

void invalid()
{
    siginfo_t si;
    struct Case {
        idtype_t enmType;
        int fOptions;
    };
    const Case aCases[] = {{P_ALL, 0}, {P_ALL, WNOHANG}, {P_ALL, WEXITED | 0x20}, {idtype_t(3), WEXITED}};
    ULONG uRefused = 0;
    for (unsigned i = 0; i < sizeof(aCases) / sizeof(aCases[0]); ++i) {
        errno = 0;
        if (waitid(aCases[i].enmType, 0, &si, aCases[i].fOptions) == -1 && errno == EINVAL)
            uRefused |= 1U << i;
    }
    outKey("waitid_refused", uRefused);
    errno = 0;
    outKey("waitpid_options", ULONG(waitpid(-1, nullptr, 0x40)));
    outKey("waitpid_options_errno", ULONG(errno));
    outKey("back_pid0", ULONG(__libc_Back_processWait(P_PID, 0, &si, WEXITED, nullptr)));
    outKey("back_nosi", ULONG(__libc_Back_processWait(P_ALL, 0, nullptr, WEXITED, nullptr)));
    outKey("back_pgid", ULONG(__libc_Back_processWait(P_PGID, -1, &si, WEXITED, nullptr)));
}

// Two threads wait for a child each; both children end when the program
// posts the event they wait on.
struct Waiter {
    int pid;
    HEV hevReady;
    ULONG msWaited;
    int iStatus;
};

void waiterThread(void *pv)
{
    auto *p = static_cast<Waiter *>(pv);
    DosPostEventSem(p->hevReady);
    ULONG msStart = os2MsCount();
    int pid = waitpid(p->pid, &p->iStatus, 0);
    p->msWaited = pid == p->pid ? os2MsCount() - msStart : 0xFFFFFFFF;
    DosPostEventSem(p->hevReady);
}

void twoWaiters()
{
    ULONG msWorst = 0;
    bool fStatuses = true;
    for (int iRound = 0; iRound < 5; ++iRound) {
        HEV hevGo = 0;
        DosCreateEventSem("\\SEM32\\WAITCALLS\\GO", &hevGo, 0, FALSE);
        Waiter aWaiters[2] = {};
        for (int i = 0; i < 2; ++i) {
            int pid = fork();
            if (!pid) {
                HEV hev = 0;
                DosOpenEventSem("\\SEM32\\WAITCALLS\\GO", &hev);
                DosWaitEventSem(hev, SEM_INDEFINITE_WAIT);
                _exit(10 + i);
            }
            aWaiters[i].pid = pid;
            DosCreateEventSem(nullptr, &aWaiters[i].hevReady, 0, FALSE);
        }
        for (Waiter &w : aWaiters) {
            _beginthread(waiterThread, nullptr, 0x10000, &w);
            DosWaitEventSem(w.hevReady, SEM_INDEFINITE_WAIT);
            ULONG c;
            DosResetEventSem(w.hevReady, &c);
        }
        DosPostEventSem(hevGo);
        for (int i = 0; i < 2; ++i) {
            DosWaitEventSem(aWaiters[i].hevReady, SEM_INDEFINITE_WAIT);
            if (aWaiters[i].msWaited > msWorst)
                msWorst = aWaiters[i].msWaited;
            fStatuses &= WEXITSTATUS(aWaiters[i].iStatus) == 10 + i;
            DosCloseEventSem(aWaiters[i].hevReady);
        }
        DosCloseEventSem(hevGo);
    }
    outKey("worst_ms", msWorst);
    outKey("statuses", fStatuses);
}

// A thread waits for a running child and is interrupted by a signal whose
// handler has no SA_RESTART: the wait fails with EINTR. The signal is sent
// again until the wait has ended, as the first may come before the wait.
volatile int gcInterrupts;

void interruptHandler(int) { gcInterrupts = gcInterrupts + 1; }

struct Interrupted {
    int pid;
    HEV hevReady;
    HEV hevDone;
    int rc;
    int iErrno;
};

void interruptedThread(void *pv)
{
    auto *p = static_cast<Interrupted *>(pv);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    DosPostEventSem(p->hevReady);
    int iStatus;
    p->rc = waitpid(p->pid, &iStatus, 0);
    p->iErrno = errno;
    DosPostEventSem(p->hevDone);
}

void interrupted()
{
    Interrupted w = {};
    signal(SIGUSR1, interruptHandler);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    w.pid = forkChild(End::Kill);
    DosCreateEventSem(nullptr, &w.hevReady, 0, FALSE);
    DosCreateEventSem(nullptr, &w.hevDone, 0, FALSE);
    _beginthread(interruptedThread, nullptr, 0x10000, &w);
    DosWaitEventSem(w.hevReady, SEM_INDEFINITE_WAIT);
    do
        raise(SIGUSR1);
    while (DosWaitEventSem(w.hevDone, 10) == ERROR_TIMEOUT);
    outKey("interrupted", ULONG(w.rc));
    outKey("interrupted_errno", ULONG(w.iErrno));
    outKey("handler_ran", gcInterrupts > 0);
    kill(w.pid, SIGKILL);
    int iStatus = -1;
    int pid = waitpid(w.pid, &iStatus, 0);
    outKey("then_ok", pid == w.pid && WIFSIGNALED(iStatus) && WTERMSIG(iStatus) == 9);
    outKey("then_word", ULONG(iStatus));
}

void forkChildHasNoChildren()
{
    int pidA = fork();
    if (!pidA)
        _exit(6);
    siginfo_t si;
    waitid(P_PID, pidA, &si, WEXITED | WNOWAIT);
    int pidB = fork();
    if (!pidB) {
        int iStatus;
        bool fNone = wait(&iStatus) == -1 && errno == ECHILD && waitpid(pidA, &iStatus, WNOHANG) == -1;
        _exit(fNone ? 21 : 22);
    }
    int iStatus = -1;
    outKey("a_ok", waitpid(pidA, &iStatus, 0) == pidA && WEXITSTATUS(iStatus) == 6);
    outKey("b_word", waitpid(pidB, &iStatus, 0) == pidB ? ULONG(iStatus) : 0xFFFFFFFF);
}

// A child is collected, and the process ends while the wait thread waits
// for the next one.
void idleExit()
{
    int pid = fork();
    if (!pid)
        _exit(0);
    int iStatus;
    outKey("collected", waitpid(pid, &iStatus, 0) == pid);
    exit(0);
}

// Starts this program with the command, unknown to the wait machinery.
PID startSelf(const char *pszCommand)
{
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    char szExe[260];
    DosQueryModuleName(pib->pib_hmte, sizeof(szExe), szExe);
    char achArgs[300];
    ULONG cch = textLength(szExe);
    memcpy(achArgs, szExe, cch + 1);
    ULONG cchCommand = textLength(pszCommand);
    memcpy(achArgs + cch + 1, pszCommand, cchCommand + 1);
    achArgs[cch + 2 + cchCommand] = '\0';
    RESULTCODES res = {};
    char szFail[64];
    if (DosExecPgm(szFail, sizeof(szFail), EXEC_ASYNCRESULT, achArgs, nullptr, &res, szExe))
        return 0;
    return PID(res.codeTerminate);
}

void native()
{
    int iStatus = -1;
    startSelf("code 3");
    outKey("wait_exit", __wait(&iStatus) > 0 ? ULONG(iStatus) : 0xFFFFFFFF);
    HEV hevReady = readyEvent();
    PID pid = startSelf("sleep");
    awaitReady(hevReady);
    DosKillProcess(DKP_PROCESS, pid);
    outKey("wait_kill", __wait(&iStatus) == int(pid) ? ULONG(iStatus) : 0xFFFFFFFF);
    startSelf("trap");
    outKey("wait_trap", __wait(&iStatus) > 0 ? ULONG(iStatus) : 0xFFFFFFFF);
    hevReady = readyEvent();
    pid = startSelf("sleep");
    awaitReady(hevReady);
    outKey("waitpid_nohang", ULONG(__waitpid(int(pid), &iStatus, WNOHANG)));
    DosKillProcess(DKP_PROCESS, pid);
    outKey("waitpid_kill", __waitpid(-1, &iStatus, 0) == int(pid) ? ULONG(iStatus) : 0xFFFFFFFF);
    startSelf("code 4");
    outKey("waitpid_exit", __waitpid(-1, &iStatus, 0) > 0 ? ULONG(iStatus) : 0xFFFFFFFF);
    outKey("waitpid_none", ULONG(__waitpid(-1, &iStatus, 0)));
}


}  // namespace

int main()
{
    if (commandIs("map"))
        map();
    else if (commandIs("stopped"))
        stopped();
    else if (commandIs("select"))
        select();
    else if (commandIs("invalid"))
        invalid();
    else if (commandIs("two-waiters"))
        twoWaiters();
    else if (commandIs("interrupted"))
        interrupted();
    else if (commandIs("fork-child"))
        forkChildHasNoChildren();
    else if (commandIs("idle-exit"))
        idleExit();
    else if (commandIs("native"))
        native();
    else if (commandIs("exit"))
        __exit(int(parseNumber(commandArgument())));
    else if (commandIs("exit-minus"))
        __exit(-1);
    else if (commandIs("code"))
        DosExit(EXIT_PROCESS, parseNumber(commandArgument()));
    else if (commandIs("sleep"))
        idle();
    else if (commandIs("trap"))
        *reinterpret_cast<volatile int *>(16) = 1;
    return 0;
}
