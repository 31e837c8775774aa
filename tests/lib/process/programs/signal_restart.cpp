// Blocking calls that a handled signal interrupts, in a program of the
// runtime. The command tail is "CALL [restart]", CALL one of read, write,
// fcntl, flock, waitpid, semop, fork. Another thread makes the call; the main
// thread raises SIGUSR1, which only that thread takes, waits for its
// handler (installed with SA_RESTART after "restart"), then ends what the
// call waits for. The rounds go on until one is cut (at most 20; 5 under
// SA_RESTART, where only semop may be cut; fork waits for the exec lock
// the main thread holds, which no signal may cut). Results are "key=hex" lines:
//   cut        rounds whose call failed with EINTR
//   completed  rounds whose call ended as the release let it
//   rounds_ok  every round ended one of those ways, with the handler on
//              the calling thread
//   tidy_ok    what the call leaves behind was as it should be
#include <errno.h>
#include <fcntl.h>
#include <os2.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/thread.h>

#include "../../../platform/programs/out.h"

namespace {

HEV ghevGo, ghevReady, ghevDone, ghevRan;
int (*volatile gpfnCall)();
volatile int giCallRc, giCallErrno;
volatile unsigned gtidHandler;
bool gfTidyOk = true;

void waitFor(HEV hev)
{
    while (DosWaitEventSem(hev, 10000) == ERROR_INTERRUPT) {
    }
    ULONG c;
    DosResetEventSem(hev, &c);
}

void handler(int)
{
    gtidHandler = _gettid();
    DosPostEventSem(ghevRan);
}

void install(int iSignalNo, int fFlags)
{
    struct sigaction act = {};
    act.sa_handler = handler;
    act.sa_flags = fFlags;
    sigaction(iSignalNo, &act, nullptr);
}

void setMask(int how)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    sigprocmask(how, &set, nullptr);
}

void callerMain(void *)
{
    setMask(SIG_UNBLOCK);  // a new thread starts with its creator's mask
    for (;;) {
        waitFor(ghevGo);
        DosPostEventSem(ghevReady);
        errno = 0;
        giCallRc = gpfnCall();
        giCallErrno = errno;
        DosPostEventSem(ghevDone);
    }
}

// One round: the other thread makes the call, this one raises the signal
// just before it, waits for the handler and releases what the call waits
// for. A signal handled before the call waits does not end it, so while
// the call goes on the signal is raised again a few times. The call's
// result; errno in *piErrno.
int round(int (*pfnCall)(), int iSignalNo, void (*pfnRelease)(), int *piErrno, bool *pfHandlerOnCaller)
{
    gpfnCall = pfnCall;
    DosPostEventSem(ghevGo);
    waitFor(ghevReady);
    raise(iSignalNo);
    waitFor(ghevRan);
    for (int i = 0; i < 3 && DosWaitEventSem(ghevDone, 10) == ERROR_TIMEOUT; i++) {
        raise(iSignalNo);
        waitFor(ghevRan);
    }
    *pfHandlerOnCaller = gtidHandler != _gettid();
    pfnRelease();
    waitFor(ghevDone);
    *piErrno = giCallErrno;
    return giCallRc;
}

// ---- the calls ------------------------------------------------------------

void nothing() {}

int gafdPipe[2];
char gchData = 'x';

int readByte()
{
    char ch = 0;
    int rc = int(read(gafdPipe[0], &ch, 1));
    return rc == 1 && ch == gchData ? 0 : rc == 1 ? 1 : rc;
}

void writeByte()
{
    write(gafdPipe[1], &gchData, 1);
}

void tidyRead(bool fCompleted)
{
    if (!fCompleted) {
        char ch;
        gfTidyOk &= read(gafdPipe[0], &ch, 1) == 1 && ch == gchData;  // the byte the cut read left
    }
}

// A write waits once the pipe is full. It is filled by a write larger than
// any pipe, which a signal whose handler does not restart ends with the
// count that went in: the pipe was full then, and nobody reads it. A
// signal handled just before that write does not end it (it had room), so
// the signal is raised again until the write has ended.
constexpr int kFillSize = 4 << 20;
char gachFill[kFillSize];
int gcbFill;

int fillingWrite()
{
    return int(write(gafdPipe[1], gachFill, sizeof(gachFill)));
}

void raiseUntilDone()
{
    while (DosWaitEventSem(ghevDone, 10) == ERROR_TIMEOUT) {
        raise(SIGUSR2);
        waitFor(ghevRan);
    }
    DosPostEventSem(ghevDone);  // for the round's own wait
}

void fillPipe()
{
    int iErrno;
    bool fOnCaller;
    for (int i = 0; i < 20; i++) {
        gcbFill = round(fillingWrite, SIGUSR2, raiseUntilDone, &iErrno, &fOnCaller);
        if (gcbFill > 0)
            return;
    }
    gfTidyOk = false;
}

int writeByteToFullPipe()
{
    int rc = int(write(gafdPipe[1], &gchData, 1));
    return rc == 1 ? 0 : rc;
}

void drainFill()
{
    for (int cb = 0; cb < gcbFill;) {
        int n = int(read(gafdPipe[0], gachFill, unsigned(gcbFill - cb)));
        if (n <= 0)
            break;
        cb += n;
    }
}

void tidyWrite(bool fCompleted)
{
    if (fCompleted) {
        char ch;
        gfTidyOk &= read(gafdPipe[0], &ch, 1) == 1 && ch == gchData;
    }
}

// Two handles of one file: the main thread locks it through the first,
// the calling thread waits for it through the second.
int gfdHolder, gfdWaiter;

int wholeFile(int fd, int iRequest, short type)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return fcntl(fd, iRequest, &fl);
}

void openLockFile()
{
    gfdHolder = open("locked.dat", O_RDWR | O_CREAT | O_TRUNC, 0600);
    gfdWaiter = open("locked.dat", O_RDWR);
    gfTidyOk &= gfdHolder >= 0 && gfdWaiter >= 0;
}

void holdLock()
{
    gfTidyOk &= wholeFile(gfdHolder, F_SETLK, F_WRLCK) == 0;
}

void dropLock()
{
    wholeFile(gfdHolder, F_SETLK, F_UNLCK);
}

int fcntlWait()
{
    int rc = wholeFile(gfdWaiter, F_SETLKW, F_WRLCK);
    if (rc == 0)
        wholeFile(gfdWaiter, F_SETLK, F_UNLCK);
    return rc;
}

int flockWait()
{
    int rc = flock(gfdWaiter, LOCK_EX);
    if (rc == 0)
        flock(gfdWaiter, LOCK_UN);
    return rc;
}

// A child that ends when a byte reaches it.
int gpidChild;
int gafdChild[2];

void forkChild()
{
    pipe(gafdChild);
    gpidChild = fork();
    if (gpidChild == 0) {
        char ch;
        read(gafdChild[0], &ch, 1);
        _exit(7);
    }
    gfTidyOk &= gpidChild > 0;
}

int waitChild()
{
    int iStatus = 0;
    int rc = waitpid(gpidChild, &iStatus, 0);
    return rc == gpidChild ? (WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 7 ? 0 : 1) : rc;
}

void releaseChild()
{
    write(gafdChild[1], &gchData, 1);
}

void tidyChild(bool fCompleted)
{
    if (!fCompleted)
        gfTidyOk &= waitChild() == 0;
    close(gafdChild[0]);
    close(gafdChild[1]);
}

// A set of one semaphore at 0 that the calling thread takes one from.
int giSemId = -1;

void createSet()
{
    giSemId = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
    gfTidyOk &= giSemId >= 0;
}

void zeroSemaphore()
{
    semctl(giSemId, 0, SETVAL, 0);
}

int semTake()
{
    struct sembuf op = {0, -1, 0};
    return semop(giSemId, &op, 1);
}

void semGive()
{
    struct sembuf op = {0, 1, 0};
    semop(giSemId, &op, 1);
}

void tidySemaphore(bool)
{
    gfTidyOk &= semctl(giSemId, 0, GETNCNT) == 0;  // the cut wait no longer counts
}

void noTidy(bool) {}

// The exec lock, held by the main thread while the calling thread forks.
void holdExecLock()
{
    gfTidyOk &= _fmutex_request(&__libc_gmtxExec, _FMR_IGNINT) == 0;
}

void dropExecLock()
{
    _fmutex_release(&__libc_gmtxExec);
}

int forkAndReap()
{
    int pid = fork();
    if (pid == 0)
        _exit(7);
    if (pid < 0)
        return pid;
    int iStatus = 0;
    while (waitpid(pid, &iStatus, 0) == -1 && errno == EINTR) {
    }
    return WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 7 ? 0 : 1;
}

struct BlockingCall {
    const char *pszName;
    void (*pfnSetUp)();            // once
    void (*pfnPrepare)();          // before each round: the call will wait
    int (*pfnCall)();              // on the calling thread: 0 when it completed as it should
    void (*pfnRelease)();          // after the handler ran: lets the call end
    void (*pfnTidy)(bool fCompleted);
};

void pipeOpen()
{
    gfTidyOk &= pipe(gafdPipe) == 0;
}

const BlockingCall gaCalls[] = {
    {"read", pipeOpen, nothing, readByte, writeByte, tidyRead},
    {"write", pipeOpen, fillPipe, writeByteToFullPipe, drainFill, tidyWrite},
    {"fcntl", openLockFile, holdLock, fcntlWait, dropLock, noTidy},
    {"flock", openLockFile, holdLock, flockWait, dropLock, noTidy},
    {"waitpid", nothing, forkChild, waitChild, releaseChild, tidyChild},
    {"semop", createSet, zeroSemaphore, semTake, semGive, tidySemaphore},
    {"fork", nothing, holdExecLock, forkAndReap, dropExecLock, noTidy},
};

void cutCall(const BlockingCall &c, bool fRestart)
{
    DosCreateEventSem(nullptr, &ghevGo, 0, FALSE);
    DosCreateEventSem(nullptr, &ghevReady, 0, FALSE);
    DosCreateEventSem(nullptr, &ghevDone, 0, FALSE);
    DosCreateEventSem(nullptr, &ghevRan, 0, FALSE);
    install(SIGUSR1, fRestart ? SA_RESTART : 0);
    install(SIGUSR2, 0);
    setMask(SIG_BLOCK);
    _beginthread(callerMain, nullptr, 0x10000, nullptr);
    c.pfnSetUp();
    ULONG cCut = 0, cCompleted = 0, cOnCaller = 0, cRounds = 0;
    const ULONG cMax = fRestart ? 5 : 20;
    while (cRounds < cMax && !cCut) {
        c.pfnPrepare();
        int iErrno;
        bool fOnCaller;
        int rc = round(c.pfnCall, SIGUSR1, c.pfnRelease, &iErrno, &fOnCaller);
        cRounds++;
        cOnCaller += fOnCaller;
        if (rc == 0)
            cCompleted++;
        else if (rc == -1 && iErrno == EINTR)
            cCut++;
        c.pfnTidy(rc == 0);
    }
    outKey("cut", cCut);
    outKey("completed", cCompleted);
    outKey("rounds_ok", cCut + cCompleted == cRounds && cOnCaller == cRounds);
    outKey("tidy_ok", gfTidyOk);
    if (giSemId >= 0)
        semctl(giSemId, 0, IPC_RMID);
}

}  // namespace

int main()
{
    const char *pszRestart = commandArgument();
    for (const BlockingCall &c : gaCalls)
        if (commandIs(c.pszName))
            cutCall(c, *pszRestart == 'r');
    return 0;
}
