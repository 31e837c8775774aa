// The spawn back end. It finds the program, tells a program of this
// library (which takes its arguments whole after a marker) from a plain
// one and the command interpreter (which parse one command line), makes
// the child's record in the shared process manager, hands it the
// inheritance block, starts it and, by mode, returns its pid, waits for
// it, or stands in for it until it ends (exec) and ends with its status.
#include <errno.h>
#include <os2.h>
#include <PellanLIBC/back_process.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/process_wait.h>
#include <PellanLIBC/sharedpm.h>
#include <process.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/fmutex.h>
#include <sys/wait.h>

#include "process/spawn_command_line.h"
#include "sys/spawn_internal.h"

extern "C" {
int __libc_Back_gfProcessHandlePCBatchScripts = 1;
int __libc_Back_gfProcessHandleHashBangScripts = 1;
}

namespace {

using corvx0::ChildKind;
using corvx0::CommandLine;

#define SPAWN_LOG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_BACK_PROCESS, "__spawnve", __VA_ARGS__)
#define SPAWN_ASSERT(expr, ...) \
    ((expr) ? (void)0                                                                                         \
            : __libc_LogAssert(0, __LIBC_LOG_GRP_BACK_PROCESS, "__spawnve", __FILE__, __LINE__, #expr, __VA_ARGS__))

constexpr unsigned kPath = 260, kHead = 512, kMaxScripts = 2, kAliveRounds = 1000;
constexpr unsigned kFlagQuote = 0x10000, kFlagPlain = 0x100000;
constexpr int kExitWaitFailed = 123, kReasonWaitFailed = 10;

int fail(int iErrno)
{
    errno = iErrno;
    return -1;
}

// The program as a native path: with the default extension first when it
// has none, then as given.
int resolveProgram(const char *pszName, char *pszNative)
{
    char szName[kPath + 8];
    size_t cch = strlen(pszName);
    if (cch >= kPath)
        return -ENAMETOOLONG;
    memcpy(szName, pszName, cch + 1);
    bool fAdded = false;
    if (!_getext(szName) && cch && szName[cch - 1] != '/' && szName[cch - 1] != '\\') {
        _defext(szName, "exe");
        fAdded = true;
    }
    int rc = __libc_back_fsResolve(szName, FSRES_FOLLOW_LAST, pszNative, nullptr);
    if (rc && fAdded)
        rc = __libc_back_fsResolve(pszName, FSRES_FOLLOW_LAST, pszNative, nullptr);
    return rc;
}

// What reads the child's command line: the command interpreter by its
// name, a program of this library by the signature in its header, else a
// C program. A file that is not there is an error.
int classify(const char *pszNative, unsigned fMode, ChildKind *penmKind)
{
    const char *pszFile = _getname(pszNative);
    if (!stricmp(pszFile, "cmd.exe") || !stricmp(pszFile, "4os2.exe")) {
        *penmKind = ChildKind::Interpreter;
        return 0;
    }
    *penmKind = ChildKind::Plain;
    HFILE hf;
    ULONG ulAction;
    APIRET rc = DosOpen(pszNative, &hf, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                        OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE | OPEN_FLAGS_NOINHERIT, nullptr);
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND)
        return -__libc_native2errno(rc);
    if (rc != NO_ERROR) {
        SPAWN_LOG("rc=%d (%s)\n", int(rc), pszNative);
        return 0;
    }
    char achHead[kHead];
    ULONG cbRead = 0;
    rc = DosRead(hf, achHead, sizeof(achHead), &cbRead);
    DosClose(hf);
    if (rc != NO_ERROR) {
        SPAWN_LOG("DosRead - rc=%d (%s)\n", int(rc), pszNative);
        return 0;
    }
    if (!(fMode & kFlagPlain) && corvx0::spawnIsLibraryAware(achHead, cbRead))
        *penmKind = ChildKind::LibraryAware;
    return 0;
}

APIRET execProgram(const char *pszNative, const char *pchLine, const char *pchEnv, PID *ppid)
{
    SPAWN_LOG("Calling DosExecPgm pgm: %s args: %s\\0%s\\0\\0\n", pszNative, pchLine, pchLine + strlen(pchLine) + 1);
    char szFail[40] = "";
    RESULTCODES res = {};
    APIRET rc = DosExecPgm(szFail, sizeof(szFail), EXEC_ASYNCRESULT, pchLine, pchEnv, &res, pszNative);
    if (rc != NO_ERROR)
        SPAWN_LOG("DosExecPgm failed rc=%d szFail=%.40s\n", int(rc), szFail);
    *ppid = PID(res.codeTerminate);
    return rc;
}

// Starts the program; a file the system cannot start may be a script,
// which runs through its interpreter (an interpreter may be a script
// itself, once). 0, or the errno of the failure.
int execWithScripts(char *pszNative, CommandLine *pLine, const _new_proc *pNP, PID *ppid)
{
    const char *pchEnv = static_cast<const char *>(pNP->env_off);
    APIRET rc = execProgram(pszNative, pLine->pch, pchEnv, ppid);
    for (unsigned i = 0; i < kMaxScripts && (rc == ERROR_INVALID_EXE_SIGNATURE || rc == ERROR_BAD_EXE_FORMAT); ++i) {
        char szInterp[kPath];
        char *pchScriptLine = nullptr;
        int rcScript = corvx0::spawn::scriptCommandLine(pszNative, static_cast<const char *>(pNP->arg_off),
                                                        pNP->arg_count, pNP->mode & kFlagQuote, szInterp,
                                                        &pchScriptLine);
        if (rcScript < 0)
            return -rcScript;
        if (rcScript > 0)
            break;
        free(pLine->pch);
        pLine->pch = pchScriptLine;
        memcpy(pszNative, szInterp, kPath);
        rc = execProgram(pszNative, pLine->pch, pchEnv, ppid);
    }
    return rc == NO_ERROR ? 0 : __libc_native2errno(rc);
}

// exec: the process ends as its replacement ended.
[[noreturn]] void endAsChild(int pid)
{
    SPAWN_LOG("Calling __libc_Back_processWait(P_PID,%d,,WEXITED,NULL)\n", pid);
    siginfo_t si;
    int rc;
    do {
        memset(&si, 0, sizeof(si));
        rc = __libc_Back_processWait(P_PID, pid, &si, WEXITED, nullptr);
    } while (rc == -EINTR || (rc == 0 && (si.si_code == CLD_STOPPED || si.si_code == CLD_CONTINUED)));
    int iReason = __LIBC_EXIT_REASON_EXIT, iCode = 0, iExit;
    if (rc) {
        SPAWN_ASSERT(!rc, "__libc_Back_processWait(P_PID,%d,,WEXITED,NULL) returned %d\n", pid, rc);
        iReason = kReasonWaitFailed;
        iCode = iExit = kExitWaitFailed;
    } else {
        bool fSignal = si.si_status >= 1 && si.si_status <= 63;
        switch (si.si_code) {
        case CLD_KILLED:
            iReason = __LIBC_EXIT_REASON_SIGNAL_BASE + si.si_status;
            iExit = 127;
            break;
        case CLD_DUMPED:
            iReason = fSignal && si.si_status != SIGSEGV ? __LIBC_EXIT_REASON_SIGNAL_BASE + si.si_status
                                                         : __LIBC_EXIT_REASON_XCPT;
            iExit = 127;
            break;
        case CLD_TRAPPED:
            iReason = fSignal ? __LIBC_EXIT_REASON_SIGNAL_BASE + si.si_status : __LIBC_EXIT_REASON_TRAP;
            iExit = 127;
            break;
        default:
            SPAWN_ASSERT(si.si_code == CLD_EXITED, "Invalid si_code=%#x si_status=%#x\n", si.si_code, si.si_status);
            iCode = iExit = si.si_status;
            break;
        }
    }
    __libc_spmTerm(__LIBC_EXIT_REASON(iReason), iCode);
    SPAWN_LOG("Calling DosExit(,0)\n");
    for (;;)
        DosExit(EXIT_PROCESS, ULONG(iExit));
}

int waitForChild(int pid)
{
    SPAWN_LOG("Calling wait4(%d,,0,0)\n", pid);
    int iStatus = 0, pidEnded;
    do
        pidEnded = wait4(pid, &iStatus, 0, nullptr);
    while (pidEnded < 0 && errno == EINTR);
    if (pidEnded < 0) {
        SPAWN_LOG("Calling wait4(%d,,0,0) -> errno=%d\n", pid, errno);
        return -1;
    }
    SPAWN_ASSERT(pidEnded == pid, "Expected pid %d and got %d!\n", pid, pidEnded);
    SPAWN_LOG("wait4(%d,,0,0) returned pidEnded=%d iStatus=%#x (%d)\n", pid, pidEnded, iStatus, iStatus);
    // A child that a signal ended is told apart from every normal exit.
    if (WIFSIGNALED(iStatus))
        return 128 + WTERMSIG(iStatus);
    return iStatus >> 8;
}

int ownPid()
{
    PTIB pTib;
    PPIB pPib;
    DosGetInfoBlocks(&pTib, &pPib);
    return int(pPib->pib_ulpid);
}

// A child of the library registers and takes its block however long its
// start takes on a loaded machine: the wait goes on while it runs. Any
// other child may never register.
int waitForAlive(__LIBC_PSPMPROCESS pEmbryo, PID pid, ChildKind enmKind)
{
    int fAlive = __libc_spmWaitForChildToBecomeAlive(pEmbryo);
    for (unsigned i = 0; !fAlive && enmKind == ChildKind::LibraryAware && i < kAliveRounds &&
                         DosVerifyPidTid(pid, 1) != ERROR_INVALID_PROCID;
         ++i)
        fAlive = __libc_spmWaitForChildToBecomeAlive(pEmbryo);
    return fAlive;
}

void dropInheritance(__LIBC_PSPMPROCESS pEmbryo)
{
    if (void *pv = __atomic_exchange_n(&pEmbryo->pInherit, nullptr, __ATOMIC_SEQ_CST))
        __libc_spmFree(pv);
}

int spawn(_new_proc *pNP, bool fExecHeld)
{
    SPAWN_LOG("np=%p:{mode=%#x}\n", static_cast<void *>(pNP), pNP->mode);
    const unsigned uMode = pNP->mode & 0xFF;
    if (uMode > P_OVERLAY) {
        SPAWN_LOG("ret -1 - invalid mode 0x%08lx\n", static_cast<unsigned long>(pNP->mode));
        return fail(EINVAL);
    }

    char szNative[kPath];
    const char *pszName = static_cast<const char *>(pNP->fname_off);
    if (int rc = resolveProgram(pszName, szNative)) {
        SPAWN_LOG("ret -1 - Failed to resolve program name: '%s' rc=%d.\n", pszName, rc);
        return fail(-rc);
    }
    ChildKind enmKind;
    if (int rc = classify(szNative, pNP->mode, &enmKind))
        return fail(-rc);
    CommandLine line;
    if (int rc = corvx0::spawnBuildCommandLine(static_cast<const char *>(pNP->arg_off), pNP->arg_count, enmKind,
                                               pNP->mode & kFlagQuote, &line))
        return fail(-rc);

    if (!fExecHeld) {
        if (unsigned rc = _fmutex_request(&__libc_gmtxExec, _FMR_IGNINT)) {
            free(line.pch);
            return fail(__libc_native2errno(rc));
        }
    }
    auto releaseMutex = [fExecHeld] {
        if (!fExecHeld)
            _fmutex_release(&__libc_gmtxExec);
    };
    __LIBC_PSPMPROCESS pEmbryo = __libc_spmCreateEmbryo(ownPid());
    if (!pEmbryo) {
        int iErrno = errno;
        releaseMutex();
        free(line.pch);
        return fail(iErrno);
    }
    void *pvInherit = corvx0::spawn::buildInheritance();
    if (!pvInherit) {
        __libc_spmRelease(pEmbryo);
        releaseMutex();
        free(line.pch);
        return fail(ENOMEM);
    }
    pEmbryo->pInherit = pvInherit;

    PID pid = 0;
    if (int iErrno = execWithScripts(szNative, &line, pNP, &pid)) {
        __libc_fhInheritDone();
        dropInheritance(pEmbryo);
        __libc_spmRelease(pEmbryo);
        free(line.pch);
        releaseMutex();
        SPAWN_LOG("ret -1 - errno=%d\n", iErrno);
        return fail(iErrno);
    }
    int iExpected = -1;
    __atomic_compare_exchange_n(&pEmbryo->pid, &iExpected, int(pid), false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    SPAWN_LOG("Spawned pid=%04lx (%ld)\n", static_cast<unsigned long>(pid), static_cast<long>(pid));

    // The wait machinery learns of the child before the wait for it when
    // its thread already collects children, else after.
    int fAlive;
    if (__libc_back_processWaitNotifyAlreadyStarted()) {
        __libc_back_processWaitNotifyExec(int(pid));
        fAlive = waitForAlive(pEmbryo, pid, enmKind);
    } else {
        fAlive = waitForAlive(pEmbryo, pid, enmKind);
        __libc_back_processWaitNotifyExec(int(pid));
    }
    SPAWN_LOG("fDoneInherit=%d enmState=%d inh=%p,%p\n", fAlive, int(pEmbryo->enmState), pEmbryo->pInherit,
              pEmbryo->pInheritLocked);
    free(line.pch);

    if (uMode == P_OVERLAY) {
        bsd_signal(SIGCHLD, SIG_DFL);
        bsd_signal(SIGSTOP, SIG_DFL);
        bsd_signal(SIGTSTP, SIG_DFL);
        bsd_signal(SIGCONT, SIG_DFL);
        if (!fAlive)
            SPAWN_LOG("waiting some more...\n");
        __libc_spmRelease(pEmbryo);
        __libc_fhInheritDone();
        releaseMutex();
        _rmtmp();
        __libc_fhExecDone();
        endAsChild(int(pid));
    }
    __libc_fhInheritDone();
    __libc_spmRelease(pEmbryo);
    releaseMutex();
    if (uMode == P_NOWAIT)
        return int(pid);
    return waitForChild(int(pid));
}

}  // namespace

extern "C" int __spawnve(struct _new_proc *pNP)
{
    return spawn(pNP, false);
}

extern "C" int __libc_back_processSpawnExecHeld(struct _new_proc *pNP)
{
    return spawn(pNP, true);
}
