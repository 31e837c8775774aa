// Processes: DosExecPgm, DosWaitChild, DosKillProcess, DosVerifyPidTid,
// DosExit and the exit list.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <os2/errors.h>
#include <os2/exception.h>
#include <os2/process.h>
#include <setjmp.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <optional>

#include "async_events.h"
#include "hostutil.h"
#include "instance.h"
#include "current_dirs.h"
#include "launch.h"
#include "paths.h"
#include "processstate.h"
#include "signals.h"
#include "thread_state.h"

namespace os2 {

namespace {

// ---- exit list -------------------------------------------------------------

struct ExitRoutine {
    PFNEXITLIST pfn;
    uint8_t     order;
};
constexpr unsigned kMaxExitRoutines = 64;
ExitRoutine gExitList[kMaxExitRoutines];
unsigned gExitCount;
pthread_mutex_t gExitListLock = PTHREAD_MUTEX_INITIALIZER;

enum EndPhase { Running = 0, ExitList = 1, Finishing = 2 };
int gEndPhase;
pid_t gEndingThread;
uint32_t gEndTermCode;
uint32_t gEndResult;
bool gfEndRunsModuleTermination;
sigjmp_buf gExitListJump;

// ---- the end of the process ------------------------------------------------

// The platform's own end routines, run once at every end.
constexpr unsigned kMaxEndRoutines = 8;
void (*gEndRoutines[kMaxEndRoutines])();
unsigned gEndRoutineCount;
int gEndRoutinesRun;

// The host loader's finaliser: the termination of every module.
void (*gpfnModuleFinaliser)();

// The thread that killed its own process, 0 for none: the ends that follow
// are a kill's, and only that thread's DosExit gives the result.
pid_t gSelfKiller;

void runEndRoutines()
{
    if (__atomic_exchange_n(&gEndRoutinesRun, 1, __ATOMIC_ACQ_REL))
        return;
    for (unsigned i = __atomic_load_n(&gEndRoutineCount, __ATOMIC_ACQUIRE); i-- > 0;)
        gEndRoutines[i]();
}

void recordEnd()
{
    if (!gProcess.slot)
        return;
    InstanceLock lock;
    ProcessSlot &s = *gProcess.slot;
    s.termCode = gEndTermCode;
    s.result = gEndResult;
    s.exitRecorded = 1;
    s.state = SlotState::Ended;
}

// The platform's own end, and the process is gone.
[[noreturn]] void finishProcess()
{
    runEndRoutines();
    recordEnd();
    _exit(static_cast<int>(gEndResult & 0xFF));
}

// Registered with the host before any module termination can be, so the
// host's exit runs it after them: the end of a normal end of the process,
// or of a host program that leaves through the host's exit.
void endAfterModuleTermination()
{
    runEndRoutines();
    if (__atomic_load_n(&gEndPhase, __ATOMIC_ACQUIRE) == Finishing)
        recordEnd();
}

// ---- children --------------------------------------------------------------

// The OS/2 termination code and result of a child that the host reaped.
void childOutcome(const ProcessSlot &s, int status, RESULTCODES *res)
{
    if (s.exitRecorded) {
        res->codeTerminate = s.termCode;
        res->codeResult = s.result;
    } else if (WIFEXITED(status)) {
        res->codeTerminate = TC_EXIT;
        res->codeResult = static_cast<ULONG>(WEXITSTATUS(status));
    } else {
        int sig = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
        bool trap = sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE || sig == SIGTRAP ||
                    sig == SIGABRT || sig == SIGSYS;
        res->codeTerminate = trap ? TC_TRAP : TC_KILLPROCESS;
        res->codeResult = 0;
    }
}

// Collects, without waiting, the host ends of children whose result nobody
// keeps. Instance lock held.
void reapUnkeptChildrenLocked()
{
    for (auto &s : instance().procs) {
        if (s.state == SlotState::Free || s.ppid != gProcess.pid || s.keepResult || s.hostPid == getpid() || s.hostPid <= 0)
            continue;
        int status;
        if (waitpid(s.hostPid, &status, WNOHANG) == s.hostPid) {
            processGoneLocked(s);
            s.state = SlotState::Free;
        }
    }
}

// Is any process descended from pid still alive? Instance lock held.
bool descendantsAliveLocked(uint16_t pid, int depth = 0)
{
    if (depth > 64)
        return false;
    for (auto &s : instance().procs) {
        if (s.state == SlotState::Free || s.ppid != pid || s.pid == pid)
            continue;
        if ((s.state == SlotState::Running || s.state == SlotState::Starting) && slotAlive(s))
            return true;
        if (descendantsAliveLocked(s.pid, depth + 1))
            return true;
    }
    return false;
}

// One pass over the children DosWaitChild may report. Returns NO_ERROR with
// the result, ERROR_CHILD_NOT_COMPLETE when none has ended yet, or the error.
APIRET collectOnce(ULONG action, PRESULTCODES pres, PPID ppid, PID pid, bool *haveHostChildren)
{
    os2::PlatformCall call;
    InstanceLock lock;
    reapUnkeptChildrenLocked();
    bool any = false;
    *haveHostChildren = false;
    for (auto &s : instance().procs) {
        if (s.state == SlotState::Free || s.ppid != gProcess.pid || !s.keepResult)
            continue;
        if (pid && s.pid != pid)
            continue;
        any = true;
        if (s.hostPid == getpid() || s.hostPid <= 0)
            continue;  // another thread of ours is still starting it
        *haveHostChildren = true;
        if (action == DCWA_PROCESSTREE && descendantsAliveLocked(s.pid))
            continue;
        int status = 0;
        pid_t r = waitpid(s.hostPid, &status, WNOHANG);
        if (r != s.hostPid)
            continue;  // still running, or another thread collected it (it reports it)
        RESULTCODES rc;
        childOutcome(s, status, &rc);
        processGoneLocked(s);
        if (pres)
            *pres = rc;
        if (ppid)
            *ppid = s.pid;
        s.state = SlotState::Free;
        return NO_ERROR;
    }
    if (!any)
        return pid ? ERROR_INVALID_PROCID : ERROR_WAIT_NO_CHILDREN;
    return ERROR_CHILD_NOT_COMPLETE;
}

void sleepMs(long ms)
{
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Blocks until some host child of this process has ended (without
// collecting it), or a short while has passed.
void awaitChildEvent(pid_t hostPid)
{
    siginfo_t si;
    memset(&si, 0, sizeof(si));
    int rc = waitid(hostPid ? P_PID : P_ALL, hostPid ? id_t(hostPid) : 0, &si, WEXITED | WNOWAIT);
    if (rc == 0 && si.si_pid != 0) {
        // An ended host child that is not ours to report (a host process the
        // caller started itself) would wake us again at once: poll instead.
        os2::PlatformCall call;
        InstanceLock lock;
        ProcessSlot *s = slotByHostPid(si.si_pid);
        if (!s || s->ppid != gProcess.pid)
            sleepMs(5);
    } else if (rc != 0 && errno != EINTR) {
        sleepMs(5);
    }
}

pid_t hostPidOfChild(PID pid)
{
    if (!pid)
        return 0;
    os2::PlatformCall call;
    InstanceLock lock;
    ProcessSlot *s = slotByPid(pid);
    return s && s->ppid == gProcess.pid && s->hostPid != getpid() ? s->hostPid : 0;
}

APIRET waitChild(ULONG action, ULONG option, PRESULTCODES pres, PPID ppid, PID pid)
{
    for (;;) {
        bool haveHost;
        APIRET rc = collectOnce(action, pres, ppid, pid, &haveHost);
        if (rc != ERROR_CHILD_NOT_COMPLETE || option == DCWW_NOWAIT)
            return rc;
        if (!haveHost || action == DCWA_PROCESSTREE)
            sleepMs(2);  // a child still being started, or descendants still running
        else
            awaitChildEvent(hostPidOfChild(pid));
    }
}

void killTree(uint16_t pid, int depth)
{
    if (depth > 64)
        return;
    for (auto &s : instance().procs) {
        if (s.state == SlotState::Free || s.ppid != pid || s.pid == pid)
            continue;
        killTree(s.pid, depth + 1);
        if ((s.state == SlotState::Running || s.state == SlotState::Starting) && slotAlive(s) && s.hostPid != getpid())
            kill(s.hostPid, hostSignalKillProcess());
    }
}

// DosKillProcess and DosSendSignalException: an XCPT_SIGNAL for thread 1,
// held while it is in a must-complete section or a platform call. A plain
// kill is XCPT_SIGNAL_KILLPROC; a queued signal carries its number. With no
// handler that continues, the process ends with TC_KILLPROCESS.
void onKillProcessSignal(int, siginfo_t *si, void *uc)
{
    enterHostHandler();
    int saved = errno;
    uint32_t number = si->si_code == SI_QUEUE ? static_cast<uint32_t>(si->si_value.sival_int) : XCPT_SIGNAL_KILLPROC;
    receiveSignalException(number, uc);
    errno = saved;
}

}  // namespace

void installProcessSignals()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_sigaction = onKillProcessSignal;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(hostSignalKillProcess(), &sa, nullptr);
}

void registerProcessEndRoutine(void (*pfn)())
{
    unsigned i = __atomic_fetch_add(&gEndRoutineCount, 0, __ATOMIC_ACQUIRE);
    for (unsigned j = 0; j < i; ++j)
        if (gEndRoutines[j] == pfn)
            return;
    i = __atomic_fetch_add(&gEndRoutineCount, 1, __ATOMIC_ACQ_REL);
    if (i < kMaxEndRoutines)
        gEndRoutines[i] = pfn;
    else
        __atomic_fetch_sub(&gEndRoutineCount, 1, __ATOMIC_ACQ_REL);
}

void processEndStart()
{
    atexit(endAfterModuleTermination);
}

void processEnd(uint32_t termCode, uint32_t result, bool fModuleTermination)
{
    const pid_t self = gettid();
    int phase = __atomic_load_n(&gEndPhase, __ATOMIC_ACQUIRE);
    if (phase == ExitList && gEndingThread == self)
        siglongjmp(gExitListJump, 1);  // DosExit inside an exit-list routine: on to the next one
    if (phase == Finishing && gEndingThread == self)
        finishProcess();  // an end from inside the modules' termination stops it there
    pid_t killer = __atomic_load_n(&gSelfKiller, __ATOMIC_ACQUIRE);
    int expected = Running;
    if ((killer && killer != self) ||
        !__atomic_compare_exchange_n(&gEndPhase, &expected, int(ExitList), false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        // Another thread is ending the process; this one waits for the end.
        for (;;)
            pause();
    }
    if (killer) {
        termCode = TC_KILLPROCESS;
        fModuleTermination = false;
    }
    gEndingThread = self;
    gEndTermCode = termCode;
    gEndResult = result;
    gfEndRunsModuleTermination = fModuleTermination;
    setProcessStatus(termCode == TC_KILLPROCESS ? (PS_EXITLIST | PS_KILLED) : PS_EXITLIST);

    // Routines run in ascending order, once each, on this thread.
    pthread_mutex_lock(&gExitListLock);
    ExitRoutine list[kMaxExitRoutines];
    unsigned count = gExitCount;
    memcpy(list, gExitList, sizeof(list[0]) * count);
    pthread_mutex_unlock(&gExitListLock);
    for (unsigned i = 0; i < count; ++i) {
        volatile unsigned idx = i;
        if (sigsetjmp(gExitListJump, 1) == 0)
            list[idx].pfn(gEndTermCode);
    }

    setProcessStatus(PS_TERMINATING);
    __atomic_store_n(&gEndPhase, int(Finishing), __ATOMIC_RELEASE);
    if (gfEndRunsModuleTermination) {
        // The host's exit runs the modules' termination (the loader's
        // finaliser of a program, or what a host program registered), then
        // endAfterModuleTermination.
        exit(static_cast<int>(gEndResult & 0xFF));
    }
    finishProcess();
}

void killSelf()
{
    __atomic_store_n(&gSelfKiller, gettid(), __ATOMIC_RELEASE);
    setProcessStatus(PS_KILLED);
    suspendOtherThreads();
}

}  // namespace os2

using namespace os2;

extern "C" {

OS2API APIRET APIENTRY DosExecPgm(PCHAR pObjname, LONG cbObjname, ULONG execFlag, PCSZ pArg, PCSZ pEnv,
                                  PRESULTCODES pRes, PCSZ pName)
{
    auto failName = [&](PCSZ name) {
        if (pObjname && cbObjname > 0 && name) {
            size_t n = strlen(name);
            if (n >= size_t(cbObjname))
                n = size_t(cbObjname) - 1;
            memcpy(pObjname, name, n);
            pObjname[n] = 0;
        }
    };
    if (!pName || !pRes)
        return ERROR_INVALID_PARAMETER;
    if (execFlag != EXEC_SYNC && execFlag != EXEC_ASYNC && execFlag != EXEC_ASYNCRESULT && execFlag != EXEC_BACKGROUND)
        return ERROR_INVALID_FUNCTION;
    // Events are held while the child is set up, and not while it is waited for.
    std::optional<os2::PlatformCall> call;
    call.emplace();
    char why[160];
    if (APIRET rc = checkDescriptorLimit(why, sizeof(why))) {
        failName(pName);
        return rc;
    }

    char hostPath[4096];
    APIRET rc = resolveHostPath(pName, hostPath, sizeof(hostPath));
    if (rc != NO_ERROR) {
        failName(pName);
        return rc;
    }
    char os2Path[260];
    if (!hostToOs2Path(hostPath, os2Path, sizeof(os2Path))) {
        failName(pName);
        return ERROR_FILENAME_EXCED_RANGE;
    }
    PreparedProgram prog;
    rc = prepareProgram(hostPath, &prog);
    if (rc != NO_ERROR) {
        failName(pName);
        return rc;
    }

    static const char kNoArgs[2] = {0, 0};
    const char *args = pArg ? pArg : kNoArgs;
    const char *env = pEnv ? pEnv : gProcess.pib->pib_pchenv;
    size_t cbArgs = argumentBlockLength(args);
    size_t cbEnv = multiStringLength(env);

    uint16_t childPid;
    {
        InstanceLock lock;
        reapUnkeptChildrenLocked();
        ProcessSlot *slot = allocateSlot(gProcess.pid);
        if (!slot) {
            close(prog.imageFd);
            return ERROR_NO_PROC_SLOTS;
        }
        slot->keepResult = execFlag == EXEC_SYNC || execFlag == EXEC_ASYNCRESULT;
        slot->sessionId = gProcess.slot ? gProcess.slot->sessionId : 0;
        childPid = slot->pid;
    }
    if (ProcessSlot *slot = [&] { InstanceLock lock; return slotByPid(childPid); }())
        inheritCurrentDirs(slot);
    auto dropSlot = [&] {
        InstanceLock lock;
        if (ProcessSlot *s = slotByPid(childPid))
            s->state = SlotState::Free;
    };

    int startFd = makeStartBlock(childPid, gProcess.pid, os2Path, args, cbArgs, env, cbEnv);
    HostCommand *cmd = static_cast<HostCommand *>(malloc(sizeof(HostCommand)));
    if (startFd < 0 || !cmd) {
        if (startFd >= 0)
            close(startFd);
        free(cmd);
        close(prog.imageFd);
        dropSlot();
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    buildHostCommand(cmd, hostPath, env, prog.imageFd, true);

    int execErr = 0;
    pid_t child = spawnPrepared(prog.imageFd, startFd, cmd, &execErr);
    close(prog.imageFd);
    close(startFd);
    free(cmd);
    if (child < 0) {
        dropSlot();
        return execErr == EAGAIN ? ERROR_NO_PROC_SLOTS : ERROR_NOT_ENOUGH_MEMORY;
    }
    {
        InstanceLock lock;
        if (ProcessSlot *s = slotByPid(childPid)) {
            s->hostPid = child;
            if (!s->hostStart)
                s->hostStart = hostStartTime(child);
        }
    }
    if (execErr != 0) {
        int status;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        dropSlot();
        failName(pName);
        return apiretFromExecErrno(execErr);
    }

    if (execFlag == EXEC_SYNC) {
        call.reset();
        PID ended;
        return waitChild(DCWA_PROCESS, DCWW_WAIT, pRes, &ended, childPid);
    }
    pRes->codeTerminate = childPid;
    pRes->codeResult = 0;
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosWaitChild(ULONG action, ULONG option, PRESULTCODES pres, PPID ppid, PID pid)
{
    if (action != DCWA_PROCESS && action != DCWA_PROCESSTREE)
        return ERROR_INVALID_PARAMETER;
    if (option != DCWW_WAIT && option != DCWW_NOWAIT)
        return ERROR_INVALID_PARAMETER;
    return waitChild(action, option, pres, ppid, pid);
}

OS2API APIRET APIENTRY DosKillProcess(ULONG action, PID pid)
{
    os2::PlatformCall call;
    if (action != DKP_PROCESS && action != DKP_PROCESSTREE)
        return ERROR_INVALID_PARAMETER;
    pid_t target;
    {
        InstanceLock lock;
        ProcessSlot *s = slotByPid(pid);
        if (!s || (s->state != SlotState::Running && s->state != SlotState::Starting) || !slotAlive(*s))
            return ERROR_INVALID_PROCID;
        target = s->hostPid;
        if (action == DKP_PROCESSTREE)
            killTree(s->pid, 0);
    }
    if (target == getpid() && pid != gProcess.pid)
        return ERROR_INVALID_PROCID;  // still being started by this process
    if (target == getpid()) {
        // A kill of the own process: the other threads stop, the exit list
        // runs as for a kill, no module termination runs, and the caller's
        // DosExit gives the result.
        killSelf();
        return NO_ERROR;
    }
    if (kill(target, hostSignalKillProcess()) != 0)
        return ERROR_INVALID_PROCID;
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosVerifyPidTid(PID pid, TID tid)
{
    os2::PlatformCall call;
    InstanceLock lock;
    ProcessSlot *s = slotByPid(pid);
    // A child whose start has not yet taken its record over lives too: its
    // parent has its id from DosExecPgm.
    if (!s || (s->state != SlotState::Running && s->state != SlotState::Starting) || !slotAlive(*s))
        return ERROR_INVALID_PROCID;
    if (tid == 0 || tid > kMaxThreads)
        return ERROR_INVALID_THREADID;
    // The threads of this process are known one by one; of another process
    // only that it lives.
    if (pid == gProcess.pid && !threadBlockOf(tid))
        return ERROR_INVALID_THREADID;
    return NO_ERROR;
}

OS2API void APIENTRY DosExit(ULONG action, ULONG result)
{
    if (action == EXIT_THREAD && gProcess.mainThread && currentThreadBlock() != gProcess.mainThread)
        endCurrentThread(result);  // one thread other than the first
    processEnd(TC_EXIT, result, true);
}

OS2API void APIENTRY os2ExitProcessNow(ULONG result)
{
    processEnd(TC_EXIT, result, false);
}

OS2API void APIENTRY os2SetModuleTermination(void (*pfnFinaliser)(void))
{
    void (*none)() = nullptr;
    if (pfnFinaliser && __atomic_compare_exchange_n(&gpfnModuleFinaliser, &none, pfnFinaliser, false, __ATOMIC_ACQ_REL,
                                                    __ATOMIC_ACQUIRE))
        atexit(pfnFinaliser);
}

OS2API APIRET APIENTRY DosExitList(ULONG ordercode, PFNEXITLIST pfn)
{
    ULONG fn = ordercode & 0xFF;
    if (fn == EXLST_EXIT) {
        if (__atomic_load_n(&gEndPhase, __ATOMIC_ACQUIRE) == ExitList && gEndingThread == gettid())
            siglongjmp(gExitListJump, 1);
        return ERROR_INVALID_FUNCTION;
    }
    if (fn != EXLST_ADD && fn != EXLST_REMOVE)
        return ERROR_INVALID_FUNCTION;
    if (!pfn)
        return ERROR_INVALID_PARAMETER;
    os2::PlatformCall call;  // not before EXLST_EXIT, which leaves by longjmp
    if (__atomic_load_n(&gEndPhase, __ATOMIC_ACQUIRE) != Running)
        return ERROR_INVALID_FUNCTION;
    pthread_mutex_lock(&gExitListLock);
    APIRET rc = NO_ERROR;
    unsigned at = gExitCount;
    for (unsigned i = 0; i < gExitCount; ++i)
        if (gExitList[i].pfn == pfn)
            at = i;
    if (fn == EXLST_REMOVE) {
        if (at == gExitCount)
            rc = ERROR_INVALID_FUNCTION;
        else {
            memmove(&gExitList[at], &gExitList[at + 1], sizeof(gExitList[0]) * (gExitCount - at - 1));
            --gExitCount;
        }
    } else if (at != gExitCount) {
        rc = ERROR_INVALID_FUNCTION;  // already in the list
    } else if (gExitCount == kMaxExitRoutines) {
        rc = ERROR_NOT_ENOUGH_MEMORY;
    } else {
        // Kept sorted by order byte; equal orders run in the order they were added.
        uint8_t order = static_cast<uint8_t>(ordercode >> 8);
        unsigned pos = gExitCount;
        while (pos > 0 && gExitList[pos - 1].order > order)
            --pos;
        memmove(&gExitList[pos + 1], &gExitList[pos], sizeof(gExitList[0]) * (gExitCount - pos));
        gExitList[pos] = ExitRoutine{pfn, order};
        ++gExitCount;
    }
    pthread_mutex_unlock(&gExitListLock);
    return rc;
}

}  // extern "C"

extern "C" OS2API int APIENTRY os2QueryHostPid(PID pid)
{
    os2::PlatformCall call;
    InstanceLock lock;
    ProcessSlot *s = slotByPid(pid);
    return s && s->state != SlotState::Free ? s->hostPid : 0;
}
