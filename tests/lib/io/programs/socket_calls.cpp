// Socket descriptors over the stacks' socket pairs, select and device
// control, each group of checks chosen by the first word of the command
// tail; the exit status is the number of failed checks.
//   dup        a duplicate keeps the socket open; the last close ends it
//   nonblock   F_SETFL, FIONBIO and F_GETFL; lock requests; FIONREAD
//   fork       a forked child keeps using a socket the parent closed, and
//              its exit without close ends the socket as the last holder
//   spawn      a spawned child takes a socket by number (as inheritance
//              does), keeps using it after the parent closed it, and its
//              exit ends it
//   take S     the spawned child's part, for socket number S
//   stay       a child's exit without close leaves the parent's socket
//   hidden     with TCPIP32 hidden, its operations fail with ENOSYS while
//              the 4.3 stack works
//   layers     both stacks in one process; an unknown 4.3 request
//   bsdselect  the socket select of both stacks
//   interrupt  a signal ends a socket select with EINTR
//   select     select's sleep, its refusals and look-ahead bytes
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>
#include <os2.h>
#include <os2/tcpip.h>
#include <PellanLIBC/tcpip.h>

#include "../../str/programs/checks.h"

namespace {

struct Pair {
    int fdA = -1, fdB = -1;
};

template <int V>
Pair pairOf()
{
    int sv[2] = {-1, -1};
    int rc = V == 44 ? os2Tcpip44_socketpair(OS2_AF_LOCAL, OS2_SOCK_STREAM, 0, sv)
                     : os2Tcpip43_socketpair(OS2_AF_LOCAL, OS2_SOCK_STREAM, 0, sv);
    CHECK_EQ(rc, 0);
    Pair p;
    auto alloc = V == 44 ? __libc_TcpipAllocFH44 : __libc_TcpipAllocFH43;
    CHECK(alloc(sv[0], &p.fdA) != nullptr);
    CHECK(alloc(sv[1], &p.fdB) != nullptr);
    return p;
}

int socketOf(int fd)
{
    return reinterpret_cast<__libc_SocketHandle *>(__libc_FH(fd))->iSocket;
}

// Reads one byte: the byte, 0x100 at the end of the stream, or -errno.
int readByte(int fd)
{
    unsigned char ch;
    ssize_t cb = read(fd, &ch, 1);
    return cb == 1 ? ch : cb == 0 ? 0x100 : -errno;
}

ULONG nowMs()
{
    return os2MsCount();
}

void checkDup()
{
    Pair p = pairOf<44>();
    int fdDup = dup(p.fdA);
    CHECK(fdDup >= 0);
    CHECK_EQ(close(p.fdA), 0);
    CHECK_EQ(write(fdDup, "x", 1), 1);
    CHECK_EQ(readByte(p.fdB), 'x');
    CHECK_EQ(__libc_FH(fdDup)->fFlags & __LIBC_FH_TYPEMASK, F_SOCKET);
    CHECK_EQ(close(fdDup), 0);
    CHECK_EQ(readByte(p.fdB), 0x100);
    // dup2 onto a number that is in use closes that one first.
    Pair q = pairOf<44>();
    CHECK_EQ(dup2(q.fdA, p.fdB), p.fdB);
    CHECK_EQ(write(p.fdB, "y", 1), 1);
    CHECK_EQ(readByte(q.fdB), 'y');
}

void checkNonBlock()
{
    static const int aiVersions[] = {44, 43};
    for (int iVersion : aiVersions) {
        Pair p = iVersion == 44 ? pairOf<44>() : pairOf<43>();
        const char *pszCase = iVersion == 44 ? "4.4" : "4.3";
        CHECK_EQ_IN(fcntl(p.fdA, F_SETFL, O_NONBLOCK), 0, pszCase);
        CHECK_IN(fcntl(p.fdA, F_GETFL) & O_NONBLOCK, pszCase);
        CHECK_EQ_IN(readByte(p.fdA), -EAGAIN, pszCase);
        CHECK_EQ_IN(fcntl(p.fdA, F_SETFL, 0), 0, pszCase);
        CHECK_IN(!(fcntl(p.fdA, F_GETFL) & O_NONBLOCK), pszCase);

        int iOn = 1, iOff = 0;
        CHECK_EQ_IN(ioctl(p.fdA, FIONBIO, &iOn), 0, pszCase);
        CHECK_IN(fcntl(p.fdA, F_GETFL) & O_NONBLOCK, pszCase);
        CHECK_EQ_IN(readByte(p.fdA), -EAGAIN, pszCase);
        CHECK_EQ_IN(ioctl(p.fdA, FIONBIO, &iOff), 0, pszCase);
        CHECK_IN(!(fcntl(p.fdA, F_GETFL) & O_NONBLOCK), pszCase);

        CHECK_EQ_IN(write(p.fdB, "abc", 3), 3, pszCase);
        int cReady = -1;
        CHECK_EQ_IN(ioctl(p.fdA, FIONREAD, &cReady), 0, pszCase);
        CHECK_EQ_IN(cReady, 3, pszCase);

        struct flock fl = {};
        fl.l_type = F_WRLCK;
        errno = 0;
        CHECK_EQ_IN(fcntl(p.fdA, F_SETLK, &fl), -1, pszCase);
        CHECK_EQ_IN(errno, EINVAL, pszCase);
        __LIBC_PFH pFH = __libc_FH(p.fdA);
        int rc = 0;
        CHECK_EQ_IN(pFH->pOps->pfnFileControl(pFH, p.fdA, F_SETLKW, int(&fl), &rc), -EINVAL, pszCase);
        CHECK_EQ_IN(rc, -1, pszCase);
        // The descriptor flags go to the standard control.
        CHECK_EQ_IN(fcntl(p.fdA, F_SETFD, FD_CLOEXEC), 0, pszCase);
        CHECK_EQ_IN(fcntl(p.fdA, F_GETFD), FD_CLOEXEC, pszCase);
    }
}

void checkFork()
{
    Pair p = pairOf<44>();
    int pid = fork();
    if (pid == 0) {
        // The descriptor table's fork callback gave each socket its reference.
        CHECK_EQ(write(p.fdA, "r", 1), 1);
        CHECK_EQ(readByte(p.fdA), 'g');     // the parent closed its descriptor
        CHECK_EQ(write(p.fdA, "f", 1), 1);
        _exit(gcFailed);
    }
    CHECK_EQ(readByte(p.fdB), 'r');
    CHECK_EQ(close(p.fdA), 0);
    CHECK_EQ(write(p.fdB, "g", 1), 1);
    CHECK_EQ(readByte(p.fdB), 'f');
    int iStatus = -1;
    CHECK_EQ(waitpid(pid, &iStatus, 0), pid);
    CHECK(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
    CHECK_EQ(readByte(p.fdB), 0x100);
}

void checkStay()
{
    Pair p = pairOf<44>();
    int pid = fork();
    if (pid == 0)
        _exit(write(p.fdA, "c", 1) == 1 ? 0 : 1);
    int iStatus = -1;
    CHECK_EQ(waitpid(pid, &iStatus, 0), pid);
    CHECK(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
    CHECK_EQ(readByte(p.fdB), 'c');
    CHECK_EQ(write(p.fdA, "p", 1), 1);
    CHECK_EQ(readByte(p.fdB), 'p');
    CHECK_EQ(write(p.fdB, "q", 1), 1);
    CHECK_EQ(readByte(p.fdA), 'q');
}

void checkSpawn()
{
    Pair p = pairOf<44>();
    char szArgs[64] = "socket_calls";
    const size_t cchName = strlen(szArgs) + 1;
    char *pszTail = szArgs + cchName;
    strcpy(pszTail, "take ");
    const int iSocket = socketOf(p.fdA);
    char *pch = pszTail + 5;
    for (int iDiv = 10000; iDiv; iDiv /= 10)
        *pch++ = char('0' + iSocket / iDiv % 10);
    *pch++ = '\0';
    *pch = '\0';
    PPIB ppib;
    PTIB ptib;
    DosGetInfoBlocks(&ptib, &ppib);
    char szSelf[260];
    DosQueryModuleName(ppib->pib_hmte, sizeof(szSelf), szSelf);
    RESULTCODES res;
    char achFail[32];
    CHECK_EQ(DosExecPgm(achFail, sizeof(achFail), EXEC_ASYNCRESULT, szArgs, nullptr, &res, szSelf), 0);
    CHECK_EQ(readByte(p.fdB), 't');     // the child holds the socket
    CHECK_EQ(close(p.fdA), 0);
    CHECK_EQ(write(p.fdB, "g", 1), 1);
    CHECK_EQ(readByte(p.fdB), 'k');
    RESULTCODES resChild;
    PID pidChild;
    CHECK_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &resChild, &pidChild, res.codeTerminate), 0);
    CHECK_EQ(resChild.codeResult, 0);
    CHECK_EQ(readByte(p.fdB), 0x100);
}

int take()
{
    int fd = -1;
    __libc_SocketHandle *pSH = nullptr;
    const int iSocket = int(parseNumber(commandArgument()));
    CHECK_EQ(__libc_TcpipAllocFHEx44(-1, iSocket, __LIBC_SOCKET_FLAGS, 0, &fd, &pSH), 0);
    CHECK(pSH && pSH->iSocket == iSocket);
    CHECK_EQ(write(fd, "t", 1), 1);
    CHECK_EQ(readByte(fd), 'g');
    CHECK_EQ(write(fd, "k", 1), 1);
    return gcFailed;
}

void checkHidden()
{
    int fd = -1;
    CHECK(__libc_TcpipAllocFH44(7, &fd) != nullptr);
    CHECK_EQ(readByte(fd), -ENOSYS);
    errno = 0;
    CHECK_EQ(write(fd, "x", 1), -1);
    CHECK_EQ(errno, ENOSYS);
    int n = 0;
    errno = 0;
    CHECK_EQ(ioctl(fd, FIONREAD, &n), -1);
    CHECK_EQ(errno, ENOSYS);
    errno = 0;
    CHECK_EQ(fcntl(fd, F_SETFL, O_NONBLOCK), -1);
    CHECK_EQ(errno, ENOSYS);
    CHECK(!(fcntl(fd, F_GETFL) & O_NONBLOCK));
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(fd, &fds);
    struct timeval tv = {0, 0};
    errno = 0;
    CHECK_EQ(__libc_Tcpipbsdselect44(fd + 1, &fds, nullptr, nullptr, &tv), -1);
    CHECK_EQ(errno, ENOSYS);
    // The other stack is there.
    Pair p = pairOf<43>();
    CHECK_EQ(write(p.fdA, "z", 1), 1);
    CHECK_EQ(readByte(p.fdB), 'z');
}

void checkLayers()
{
    Pair p44 = pairOf<44>();
    Pair p43 = pairOf<43>();
    CHECK_EQ(write(p44.fdA, "4", 1), 1);
    CHECK_EQ(write(p43.fdA, "3", 1), 1);
    CHECK_EQ(readByte(p44.fdB), '4');
    CHECK_EQ(readByte(p43.fdB), '3');
    CHECK(__libc_FH(p44.fdA)->pOps != __libc_FH(p43.fdA)->pOps);

    // An unknown 4.3 request never reaches the stack.
    os2Tcpip43_set_errno(12345);
    int iArg = 0;
    errno = 0;
    CHECK_EQ(ioctl(p43.fdA, 0x1234UL, &iArg), -1);
    CHECK_EQ(errno, ENOSYS);
    CHECK_EQ(os2Tcpip43_sock_errno(), 12345);
    CHECK_EQ(write(p43.fdB, "ab", 2), 2);
    CHECK_EQ(ioctl(p43.fdA, FIONREAD, &iArg), 0);
    CHECK_EQ(iArg, 2);

    // select takes one kind at a time.
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(p44.fdA, &fds);
    FD_SET(p43.fdA, &fds);
    struct timeval tv = {0, 0};
    errno = 0;
    CHECK_EQ(select(p44.fdA > p43.fdA ? p44.fdA + 1 : p43.fdA + 1, &fds, nullptr, nullptr, &tv), -1);
    CHECK_EQ(errno, EINVAL);
}

template <int V>
void checkBsdSelectOf(int (*pfnSelect)(int, void *, void *, void *, void *), const char *pszCase)
{
    Pair p = pairOf<V>(), q = pairOf<V>();
    const int nfds = (p.fdA > q.fdA ? p.fdA : q.fdA) + 1;
    fd_set r, w;
    struct timeval tv = {0, 0};

    // A time-out clears the sets.
    FD_ZERO(&r);
    FD_SET(p.fdA, &r);
    FD_SET(q.fdA, &r);
    CHECK_EQ_IN(pfnSelect(nfds, &r, nullptr, nullptr, &tv), 0, pszCase);
    CHECK_IN(!FD_ISSET(p.fdA, &r) && !FD_ISSET(q.fdA, &r), pszCase);

    // Only the ready bits stay.
    CHECK_EQ_IN(write(p.fdB, "x", 1), 1, pszCase);
    FD_ZERO(&r);
    FD_SET(p.fdA, &r);
    FD_SET(q.fdA, &r);
    FD_ZERO(&w);
    FD_SET(q.fdA, &w);
    CHECK_EQ_IN(pfnSelect(nfds, &r, &w, nullptr, &tv), 2, pszCase);
    CHECK_IN(FD_ISSET(p.fdA, &r) && !FD_ISSET(q.fdA, &r), pszCase);
    CHECK_IN(FD_ISSET(q.fdA, &w), pszCase);

    // A plain descriptor and a closed one.
    int afd[2];
    CHECK_EQ_IN(pipe(afd), 0, pszCase);
    FD_ZERO(&r);
    FD_SET(afd[0], &r);
    errno = 0;
    CHECK_EQ_IN(pfnSelect(afd[0] + 1, &r, nullptr, nullptr, &tv), -1, pszCase);
    CHECK_EQ_IN(errno, ENOTSOCK, pszCase);
    FD_ZERO(&r);
    FD_SET(300, &r);
    errno = 0;
    CHECK_EQ_IN(pfnSelect(301, &r, nullptr, nullptr, &tv), -1, pszCase);
    CHECK_EQ_IN(errno, EBADF, pszCase);

    // No sets: a sleep for the time-out.
    struct timeval tvSleep = {0, 100000};
    const ULONG ulStart = nowMs();
    CHECK_EQ_IN(pfnSelect(0, nullptr, nullptr, nullptr, &tvSleep), 0, pszCase);
    CHECK_IN(nowMs() - ulStart >= 99, pszCase);
}

void checkBsdSelect()
{
    checkBsdSelectOf<44>(__libc_Tcpipbsdselect44, "4.4");
    checkBsdSelectOf<43>(__libc_Tcpipbsdselect43, "4.3");
}

// A thread selects on a socket nobody writes to, with SIGUSR1 unblocked
// only there; the main thread raises SIGUSR1.
HEV ghevReady, ghevDone;
int giSelectRc, giSelectErrno, gfdIdle;
volatile int gcHandled;

void onUsr1(int)
{
    gcHandled++;
}

void selector(void *)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    for (;;) {
        fd_set r;
        FD_ZERO(&r);
        FD_SET(gfdIdle, &r);
        struct timeval tv = {5, 0};
        DosPostEventSem(ghevReady);
        giSelectRc = __libc_Tcpipbsdselect44(gfdIdle + 1, &r, nullptr, nullptr, &tv);
        giSelectErrno = errno;
        DosPostEventSem(ghevDone);
        if (giSelectRc != 0)
            break;
    }
}

void waitPosted(HEV hev)
{
    ULONG c;
    DosWaitEventSem(hev, SEM_INDEFINITE_WAIT);
    DosResetEventSem(hev, &c);
}

void checkInterrupt()
{
    Pair p = pairOf<44>();
    gfdIdle = p.fdA;
    signal(SIGUSR1, onUsr1);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    DosCreateEventSem(nullptr, &ghevReady, 0, FALSE);
    DosCreateEventSem(nullptr, &ghevDone, 0, FALSE);
    _beginthread(selector, nullptr, 0x10000, nullptr);
    for (int i = 0; i < 5; i++) {
        waitPosted(ghevReady);
        raise(SIGUSR1);
        waitPosted(ghevDone);
        if (giSelectRc != 0)
            break;
    }
    CHECK_EQ(giSelectRc, -1);
    CHECK_EQ(giSelectErrno, EINTR);
    CHECK(gcHandled >= 1);
}

void checkSelect()
{
    // No sets: a sleep, 1 ms at least when the time-out is below 1 ms.
    struct timeval tvHalf = {0, 500000};
    ULONG ulStart = nowMs();
    CHECK_EQ(select(0, nullptr, nullptr, nullptr, &tvHalf), 0);
    const ULONG ulHalf = nowMs() - ulStart;
    CHECK(ulHalf >= 499 && ulHalf < 1500);
    struct timeval tvShort = {0, 500};
    ulStart = nowMs();
    CHECK_EQ(select(0, nullptr, nullptr, nullptr, &tvShort), 0);
    CHECK(nowMs() - ulStart >= 1);

    // Refusals.
    int afd[2];
    CHECK_EQ(pipe(afd), 0);
    fd_set r;
    FD_ZERO(&r);
    FD_SET(afd[0], &r);
    errno = 0;
    CHECK_EQ(select(afd[0] + 1, &r, nullptr, nullptr, nullptr), -1);
    CHECK_EQ(errno, EINVAL);
    Pair p = pairOf<44>();
    FD_ZERO(&r);
    FD_SET(p.fdA, &r);
    errno = 0;
    CHECK_EQ(select(0, &r, nullptr, nullptr, nullptr), -1);
    CHECK_EQ(errno, EINVAL);
    FD_ZERO(&r);
    FD_SET(310, &r);
    errno = 0;
    CHECK_EQ(select(311, &r, nullptr, nullptr, nullptr), -1);
    CHECK_EQ(errno, EBADF);

    // A text-mode socket whose reader kept a CR back is readable at once,
    // and counts the CR in FIONREAD.
    CHECK_EQ(fcntl(p.fdA, F_SETFL, O_TEXT), 0);
    CHECK_EQ(write(p.fdB, "x\r", 2), 2);
    char ach[2];
    CHECK_EQ(read(p.fdA, ach, 2), 1);
    CHECK_EQ(__libc_FH(p.fdA)->iLookAhead, '\r');
    int cReady = -1;
    CHECK_EQ(ioctl(p.fdA, FIONREAD, &cReady), 0);
    CHECK_EQ(cReady, 1);
    Pair q = pairOf<44>();
    const int nfds = (p.fdA > q.fdA ? p.fdA : q.fdA) + 1;
    FD_ZERO(&r);
    FD_SET(p.fdA, &r);
    FD_SET(q.fdA, &r);
    CHECK_EQ(select(nfds, &r, nullptr, nullptr, nullptr), 1);
    CHECK(FD_ISSET(p.fdA, &r) && !FD_ISSET(q.fdA, &r));
    // ... and joins what the stack reports ready.
    CHECK_EQ(write(q.fdB, "y", 1), 1);
    FD_ZERO(&r);
    FD_SET(p.fdA, &r);
    FD_SET(q.fdA, &r);
    CHECK_EQ(select(nfds, &r, nullptr, nullptr, nullptr), 2);
    CHECK(FD_ISSET(p.fdA, &r) && FD_ISSET(q.fdA, &r));
}

}  // namespace

int main()
{
    if (commandIs("take"))
        return take();
    static const CheckGroup aGroups[] = {
        {"dup", checkDup},       {"nonblock", checkNonBlock},   {"fork", checkFork},
        {"stay", checkStay},     {"spawn", checkSpawn},         {"hidden", checkHidden},
        {"layers", checkLayers}, {"bsdselect", checkBsdSelect}, {"interrupt", checkInterrupt},
        {"select", checkSelect},
    };
    return runGroup(aGroups);
}
