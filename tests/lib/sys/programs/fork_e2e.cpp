// fork end to end in a program of the runtime: the child reports by its
// exit code which of the parent's values it found, the parent by
// "key=hex" lines. The first word of the command tail:
//   (none)          the memory checks, with a few owners' state
//   noflag          the program's fork record loses its fork flag first
//   fail-exec-child a child callback of the program fails in EXEC_CHILD
//   exit-in-child   the child ends in the middle of the exchange
//   handler         a handler registered before fork catches the child's fault
//   fault-in-child  a child callback of the program faults in FORK_CHILD
//   fault-in-parent a parent callback faults in FORK_PARENT; the program's
//                   handler reports and ends the process
//   thread-exit     a second thread forks; the child reports by its exit code
//   thread-return   the same, and the child returns from the thread function
//   os2-thread-return  the same on a thread of DosCreateThread
//   registry        tracked objects: memory of OBJ_FORK, an event posted
//                   twice, a mutex owned twice
//   noroom          committed shared memory takes all the host's room but
//                   what the fork handle starts with: the fork fails, and
//                   succeeds once the room is back
//   processors      how many processors the parent, the child and a thread
//                   the child starts may run on
//   bench N         N rounds of fork, the child's _exit and waitpid
//                   with 1 MiB of touched heap; the microseconds per round
#include <errno.h>
#include <malloc.h>
#include <os2.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/sharedpm.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../../platform/programs/out.h"

namespace {

// The wait thread collects every forked child: its end (with the full
// 16-bit result of an exit) comes from waitid.
siginfo_t reap(int pid)
{
    siginfo_t si = {};
    if (waitid(P_PID, pid, &si, WEXITED))
        si.si_pid = -1;
    return si;
}

int gData = 0x1234;
int gBss;
// A page of the program's image that the parent clears before it forks:
// the child's own image has it filled.
alignas(4096) unsigned char gabFilled[4096] = {1, 2, 3};

bool allZero(const unsigned char *pb, size_t cb)
{
    for (size_t i = 0; i < cb; ++i)
        if (pb[i])
            return false;
    return true;
}

ULONG countEmbryos()
{
    __LIBC_SPMXCPTREGREC reg;
    __LIBC_PSPMHEADER pHdr;
    ULONG c = 0;
    if (__libc_spmLock(&reg, &pHdr) == 0) {
        for (__LIBC_PSPMPROCESS p = pHdr->apHeads[__LIBC_PROCSTATE_EMBRYO]; p; p = p->pNext)
            ++c;
        __libc_spmUnlock(&reg);
    }
    return c;
}

// The program's own child callback, for the failure modes.
int programForkChild(__LIBC_PFORKHANDLE, __LIBC_FORKOP enmOperation)
{
    if (enmOperation == __LIBC_FORK_OP_EXEC_CHILD && commandIs("fail-exec-child"))
        return -13;
    if (enmOperation == __LIBC_FORK_OP_FORK_CHILD && commandIs("exit-in-child"))
        DosExit(EXIT_PROCESS, 9);
    if (enmOperation == __LIBC_FORK_OP_FORK_CHILD && commandIs("fault-in-child"))
        *reinterpret_cast<volatile int *>(0) = 1;
    return 0;
}

int programForkParent(__LIBC_PFORKHANDLE, __LIBC_FORKOP enmOperation)
{
    if (enmOperation == __LIBC_FORK_OP_FORK_PARENT && commandIs("fault-in-parent"))
        *reinterpret_cast<volatile int *>(0) = 1;
    return 0;
}

ULONG APIENTRY exitOnFault(PEXCEPTIONREPORTRECORD pReport, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    if (pReport->ExceptionNum == XCPT_ACCESS_VIOLATION)
        DosExit(EXIT_PROCESS, 77);
    return XCPT_CONTINUE_SEARCH;
}

ULONG countEmbryos();

// After the fork's own handler has ended the exchange.
ULONG APIENTRY reportParentFault(PEXCEPTIONREPORTRECORD pReport, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD,
                                 PVOID)
{
    if (pReport->ExceptionNum != XCPT_ACCESS_VIOLATION)
        return XCPT_CONTINUE_SEARCH;
    outKey("fault_embryos", countEmbryos());
    outKey("fault_errno", ULONG(errno));
    DosExit(EXIT_PROCESS, 78);
    return XCPT_CONTINUE_SEARCH;
}

volatile int gfThreadsReady;

void APIENTRY idleThread(ULONG)
{
    __atomic_add_fetch(&gfThreadsReady, 1, __ATOMIC_SEQ_CST);
    for (;;)
        DosSleep(1000);
}

PID ownPid()
{
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    return pib->pib_ulpid;
}

}  // namespace

__LIBC_FORK_CHILD1(programForkChild, 0x1000);
__LIBC_FORK_PARENT1(programForkParent, 0x1000);

extern "C" char __program_data_head[];

// The child's view of objects the registry tracks: a bit for each that
// it finds as the parent left it.
void registry()
{
    char *pMem = nullptr;
    DosAllocMemEx(reinterpret_cast<PPVOID>(&pMem), 0x3000, PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_FORK);
    strcpy(pMem + 0x2000, "forked object");
    HEV hev = 0;
    DosCreateEventSemEx(nullptr, &hev, 0, FALSE);
    DosPostEventSem(hev);
    DosPostEventSem(hev);
    HMTX hmtx = 0;
    DosCreateMutexSemEx(nullptr, &hmtx, 0, FALSE);
    DosRequestMutexSem(hmtx, SEM_INDEFINITE_WAIT);
    DosRequestMutexSem(hmtx, SEM_INDEFINITE_WAIT);
    int pid = fork();
    if (pid == 0) {
        ULONG uResult = 0;
        uResult |= !strcmp(pMem + 0x2000, "forked object") ? 1 : 0;
        ULONG cPosts = 0;
        uResult |= DosQueryEventSem(hev, &cPosts) == NO_ERROR && cPosts == 2 ? 2 : 0;
        PID pidOwner;
        TID tidOwner;
        ULONG cRequests = 0;
        PTIB tib;
        PPIB pib;
        DosGetInfoBlocks(&tib, &pib);
        uResult |= DosQueryMutexSem(hmtx, &pidOwner, &tidOwner, &cRequests) == NO_ERROR && cRequests == 2 &&
                           pidOwner == pib->pib_ulpid && tidOwner == 1
                       ? 4
                       : 0;
        uResult |= DosReleaseMutexSem(hmtx) == NO_ERROR && DosReleaseMutexSem(hmtx) == NO_ERROR ? 8 : 0;
        DosExit(EXIT_PROCESS, uResult);
    }
    siginfo_t si = reap(pid);
    outKey("pid", ULONG(pid));
    outKey("child_result", ULONG(si.si_status));
    outKey("check", ULONG(__libc_SpmCheck(0, 0)));
}

void benchLoop()
{
    const char *p = commandTail();
    while (*p == ' ')
        ++p;
    ULONG cRounds = parseNumber(p + 5);
    char *pHeap = static_cast<char *>(malloc(1 << 20));
    memset(pHeap, 1, 1 << 20);
    ULONG ulStart = os2MsCount();
    ULONG cFailed = 0;
    for (ULONG i = 0; i < cRounds; ++i) {
        int pid = fork();
        if (pid == 0)
            _exit(0);
        int iStatus = -1;
        if (pid < 0 || waitpid(pid, &iStatus, 0) != pid || iStatus != 0)
            ++cFailed;
    }
    ULONG cMs = os2MsCount() - ulStart;
    outKey("failed", cFailed);
    outKey("us_per_round", cRounds ? cMs * 1000 / cRounds : 0);
}

void forkWithoutRoom()
{
    char *pHeap = static_cast<char *>(malloc(1 << 20));
    memset(pHeap, 1, 1 << 20);
    static PVOID apv[1024];
    ULONG c = 0;
    while (c < 1024 && DosAllocSharedMem(&apv[c], nullptr, 0x10000, PAG_COMMIT | PAG_READ | PAG_WRITE | OBJ_GETTABLE) == NO_ERROR)
        ++c;
    outKey("pieces", c);
    // The handle's head and first packets, and its last page.
    if (c >= 2) {
        DosFreeMem(apv[--c]);
        DosFreeMem(apv[--c]);
    }
    int pid = fork();
    if (pid == 0)
        DosExit(EXIT_PROCESS, 0);
    outKey("pid", ULONG(pid));
    outKey("errno", ULONG(errno));
    while (c)
        DosFreeMem(apv[--c]);
    pid = fork();
    if (pid == 0)
        DosExit(EXIT_PROCESS, 7);
    siginfo_t si = reap(pid);
    outKey("again", si.si_pid == pid && si.si_code == CLD_EXITED ? ULONG(si.si_status) : ~0ul);
    outKey("check", ULONG(__libc_SpmCheck(0, 0)));
    outKey("embryos", countEmbryos());
}

// fork on a thread other than the first: the child is thread 1 of its
// own process, on the copy of the forking thread's stack.
struct ThreadFork {
    int pid;
    siginfo_t si;
    HEV hevDone;
};

void forkOnThread(ThreadFork *p)
{
    volatile int iLocal = 0x4343;
    int pid = fork();
    if (pid == 0) {
        PTIB tib;
        PPIB pib;
        DosGetInfoBlocks(&tib, &pib);
        ULONG uResult = 0;
        uResult |= iLocal == 0x4343 ? 1 : 0;
        uResult |= gData == 0x1234 ? 2 : 0;
        uResult |= tib->tib_ptib2->tib2_ultid == 1 ? 4 : 0;
        const char *pchLocal = const_cast<const char *>(reinterpret_cast<volatile char *>(&iLocal));
        uResult |= pchLocal >= static_cast<char *>(tib->tib_pstack) &&
                           pchLocal < static_cast<char *>(tib->tib_pstacklimit)
                       ? 8
                       : 0;
        char *pMore = static_cast<char *>(malloc(5000));
        uResult |= pMore && _heapchk() == 0 ? 16 : 0;
        uResult |= DosVerifyPidTid(pib->pib_ulpid, 2) != NO_ERROR ? 32 : 0;
        if (commandIs("thread-exit"))
            DosExit(EXIT_PROCESS, uResult);
        gData = int(uResult);  // the child ends by returning, code 0
        return;
    }
    p->pid = pid;
    if (pid > 0)
        p->si = reap(pid);
}

void threadForkLib(void *pv)
{
    auto *p = static_cast<ThreadFork *>(pv);
    forkOnThread(p);
    DosPostEventSem(p->hevDone);
}

void APIENTRY threadForkOs2(ULONG ul)
{
    threadForkLib(reinterpret_cast<void *>(ul));
}

void threadFork()
{
    ThreadFork tf = {};
    DosCreateEventSem(nullptr, &tf.hevDone, 0, FALSE);
    if (commandIs("os2-thread-return")) {
        TID tid;
        DosCreateThread(&tid, threadForkOs2, ULONG(reinterpret_cast<uintptr_t>(&tf)), 0, 0x10000);
    } else {
        _beginthread(threadForkLib, nullptr, 0x10000, &tf);
    }
    DosWaitEventSem(tf.hevDone, SEM_INDEFINITE_WAIT);
    outKey("pid", ULONG(tf.pid));
    outKey("errno", ULONG(tf.pid < 0 ? errno : 0));
    outKey("child_term", tf.si.si_code != CLD_EXITED);
    outKey("child_result", ULONG(tf.si.si_status));
    outKey("check", ULONG(__libc_SpmCheck(0, 0)));
    outKey("embryos", countEmbryos());
}

// The processors the calling thread may run on, counted.
ULONG countProcessors()
{
    unsigned char ab[64];
    if (os2BindThreadToProcessor(TRUE, ab, sizeof(ab)) != NO_ERROR)
        return 0;
    os2BindThreadToProcessor(FALSE, ab, sizeof(ab));
    ULONG c = 0;
    for (unsigned char b : ab)
        c += ULONG(__builtin_popcount(b));
    return c;
}

void countOnThread(void *pv)
{
    *static_cast<volatile ULONG *>(pv) = countProcessors();
}

void processors()
{
    outKey("before", countProcessors());
    int pid = fork();
    if (pid == 0) {
        volatile ULONG cThread = ~0ul;
        int tid = _beginthread(countOnThread, nullptr, 0x10000, const_cast<ULONG *>(&cThread));
        TID tidWait = TID(tid);
        if (tid > 0)
            DosWaitThread(&tidWait, DCWW_WAIT);
        DosExit(EXIT_PROCESS, countProcessors() | cThread << 8);
    }
    outKey("after", countProcessors());
    siginfo_t si = reap(pid);
    outKey("child_result", ULONG(si.si_status));
}

int main()
{
    if (commandIs("thread-exit") || commandIs("thread-return") || commandIs("os2-thread-return")) {
        threadFork();
        return 0;
    }
    if (commandIs("bench")) {
        benchLoop();
        return 0;
    }
    if (commandIs("processors")) {
        processors();
        return 0;
    }
    if (commandIs("registry")) {
        registry();
        return 0;
    }
    if (commandIs("noroom")) {
        forkWithoutRoom();
        return 0;
    }
    if (commandIs("noflag"))
        reinterpret_cast<__LIBC_PFORKMODULE>(__program_data_head + 8)->fFlags &= ~__LIBC_FORKMODULE_FLAGS_EXECUTABLE;
    EXCEPTIONREGISTRATIONRECORD reg = {nullptr, exitOnFault};
    if (commandIs("handler"))
        DosSetExceptionHandler(&reg);
    EXCEPTIONREGISTRATIONRECORD regParent = {nullptr, reportParentFault};
    if (commandIs("fault-in-parent"))
        DosSetExceptionHandler(&regParent);
    TID tid;
    DosCreateThread(&tid, idleThread, 0, 0, 0x10000);
    DosCreateThread(&tid, idleThread, 0, 0, 0x10000);
    while (gfThreadsReady < 2)
        DosSleep(1);
    setenv("FORK_TEST", "before", 1);
    const PID pidParent = ownPid();
    gBss = 0x5678;
    char *pHeap = static_cast<char *>(malloc(100));
    strcpy(pHeap, "heap text");
    volatile int iLocal = 0x4242;
    static char achBig[65536];
    achBig[65535] = 'z';
    memset(gabFilled, 0, sizeof(gabFilled));
    auto *pbZero = static_cast<unsigned char *>(calloc(3, 4096));
    ULONG ulStart = os2MsCount();
    int pid = fork();
    if (pid == 0) {
        ULONG uResult = 0;
        uResult |= gData == 0x1234 ? 1 : 0;
        uResult |= gBss == 0x5678 ? 2 : 0;
        uResult |= strcmp(pHeap, "heap text") == 0 ? 4 : 0;
        uResult |= iLocal == 0x4242 ? 8 : 0;
        uResult |= achBig[65535] == 'z' ? 16 : 0;
        // A process of its own, with one thread, its heap and environment.
        PTIB tib;
        PPIB pib;
        DosGetInfoBlocks(&tib, &pib);
        uResult |= pib->pib_ulpid != pidParent && pib->pib_ulppid == pidParent ? 32 : 0;
        uResult |= DosVerifyPidTid(pib->pib_ulpid, 2) != NO_ERROR ? 64 : 0;
        char *pMore = static_cast<char *>(malloc(5000));
        uResult |= pMore && _heapchk() == 0 ? 128 : 0;
        const char *pszEnv = getenv("FORK_TEST");
        uResult |= pszEnv && !strcmp(pszEnv, "before") ? 256 : 0;
        __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
        uResult |= pSelf && pSelf->pid == int(pib->pib_ulpid) && pSelf->pidParent == int(pidParent) ? 512 : 0;
        // Pages that are zero in the parent: cleared over the child's own
        // contents, and fresh ones that take writes.
        uResult |= allZero(gabFilled, sizeof(gabFilled)) ? 1024 : 0;
        bool fZero = pbZero && allZero(pbZero, 3 * 4096);
        if (pbZero)
            pbZero[5000] = 9;
        uResult |= fZero && pbZero[5000] == 9 ? 2048 : 0;
        gData = 1;
        if (commandIs("handler"))
            *reinterpret_cast<volatile int *>(0) = 1;
        DosExit(EXIT_PROCESS, uResult);
    }
    outKey("pid", ULONG(pid));
    outKey("errno", ULONG(pid < 0 ? errno : 0));
    outKey("elapsed", os2MsCount() - ulStart);
    if (pid > 0) {
        siginfo_t si = reap(pid);
        outKey("wait", si.si_pid == pid ? 0 : ULONG(errno));
        outKey("child_term", si.si_code != CLD_EXITED);
        outKey("child_result", ULONG(si.si_status));
    }
    outKey("data_kept", gData == 0x1234);
    outKey("check", ULONG(__libc_SpmCheck(0, 0)));
    outKey("embryos", countEmbryos());
    return 0;
}
