// What each owner of state gives a fork child, one mode per owner; the
// child reports by its exit code (a bit per check), the parent by
// "key=hex" lines. The first word of the command tail:
//   heaps   the default heap busy on another thread, a user heap
//   fmutex  a fast mutex from before the fork, contended by two child threads
//   files   a file's shared position, a pipe, the file-creation mask
//   ids     the effective user id and the process group
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <os2.h>
#include <PellanLIBC/sharedpm.h>
#include <PellanLIBC/thread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/fmutex.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <umalloc.h>
#include <unistd.h>

#include "../../../platform/programs/out.h"

namespace {

constexpr int kRounds = 8;

// Forks kRounds times; each child runs pfnChild and ends with its bits.
void forkRounds(ULONG (*pfnChild)(), ULONG uExpected)
{
    ULONG cGood = 0, uLast = 0;
    for (int i = 0; i < kRounds; ++i) {
        int pid = fork();
        if (pid == 0)
            DosExit(EXIT_PROCESS, pfnChild());
        int iStatus = -1;
        if (pid < 0 || waitpid(pid, &iStatus, 0) != pid || !WIFEXITED(iStatus))
            break;
        uLast = ULONG(WEXITSTATUS(iStatus));
        if (uLast != uExpected)
            break;
        ++cGood;
    }
    outKey("rounds", cGood);
    outKey("last", uLast);
}

// ---- heaps

volatile int gfStop;
volatile int gfChurning;
Heap_t gUserHeap;
char *gpUserBlock;
alignas(64) char gachUserHeap[256 * 1024];

void churn(void *)
{
    __atomic_store_n(&gfChurning, 1, __ATOMIC_RELEASE);
    unsigned uSeed = 1;
    while (!__atomic_load_n(&gfStop, __ATOMIC_ACQUIRE)) {
        uSeed = uSeed * 1103515245u + 12345u;
        free(malloc(64 + ((uSeed >> 16) & 1023)));
    }
}

ULONG heapChild()
{
    ULONG u = 0;
    void *apv[64];
    bool fAll = true;
    for (void *&pv : apv)
        fAll &= (pv = malloc(200)) != nullptr;
    u |= fAll ? 1 : 0;
    u |= _heapchk() == _HEAPOK ? 2 : 0;
    for (void *pv : apv)
        free(pv);
    u |= _uheapchk(gUserHeap) == _HEAPOK ? 4 : 0;
    u |= gpUserBlock && !strcmp(gpUserBlock, "user heap") ? 8 : 0;
    char *p = static_cast<char *>(_umalloc(gUserHeap, 3000));
    u |= p ? 16 : 0;
    free(p);
    u |= _uheapchk(gUserHeap) == _HEAPOK ? 32 : 0;
    return u;
}

void heaps()
{
    gUserHeap = _ucreate(gachUserHeap, sizeof(gachUserHeap), 1, _HEAP_REGULAR, nullptr, nullptr);
    _uopen(gUserHeap);
    gpUserBlock = static_cast<char *>(_umalloc(gUserHeap, 100));
    strcpy(gpUserBlock, "user heap");
    _beginthread(churn, nullptr, 0x10000, nullptr);
    while (!__atomic_load_n(&gfChurning, __ATOMIC_ACQUIRE))
        DosSleep(0);
    forkRounds(heapChild, 0x3F);
    __atomic_store_n(&gfStop, 1, __ATOMIC_RELEASE);
}

// ---- fast mutexes

_fmutex gMutex;
volatile unsigned gcInside;
constexpr unsigned kTurns = 2000;

void contend(void *pv)
{
    for (unsigned i = 0; i < kTurns; ++i) {
        _fmutex_request(&gMutex, 0);
        gcInside = gcInside + 1;
        _fmutex_release(&gMutex);
    }
    DosPostEventSem(HEV(reinterpret_cast<uintptr_t>(pv)));
}

ULONG fmutexChild()
{
    ULONG u = _fmutex_available(&gMutex) ? 1 : 0;
    u |= *__threadid() == 1 ? 2 : 0;
    HEV hev1 = 0, hev2 = 0;
    DosCreateEventSem(nullptr, &hev1, 0, FALSE);
    DosCreateEventSem(nullptr, &hev2, 0, FALSE);
    gcInside = 0;
    _beginthread(contend, nullptr, 0x10000, reinterpret_cast<void *>(uintptr_t(hev1)));
    _beginthread(contend, nullptr, 0x10000, reinterpret_cast<void *>(uintptr_t(hev2)));
    DosWaitEventSem(hev1, SEM_INDEFINITE_WAIT);
    DosWaitEventSem(hev2, SEM_INDEFINITE_WAIT);
    u |= gcInside == 2 * kTurns ? 4 : 0;
    u |= _fmutex_available(&gMutex) ? 8 : 0;
    return u;
}

void fmutex()
{
    _fmutex_create(&gMutex, 0);
    // Contended once before the fork, so it has its event semaphore.
    HEV hev = 0;
    DosCreateEventSem(nullptr, &hev, 0, FALSE);
    _fmutex_request(&gMutex, 0);
    _beginthread(contend, nullptr, 0x10000, reinterpret_cast<void *>(uintptr_t(hev)));
    DosSleep(0);
    _fmutex_release(&gMutex);
    DosWaitEventSem(hev, SEM_INDEFINITE_WAIT);
    forkRounds(fmutexChild, 0xF);
}

// ---- descriptors and the file-creation mask

int gfdFile = -1;
int gafdPipe[2];

ULONG filesChild()
{
    ULONG u = write(gfdFile, "def", 3) == 3 ? 1 : 0;  // at the parent's position
    u |= write(gafdPipe[1], "p", 1) == 1 ? 2 : 0;
    u |= umask(0) == 027 ? 4 : 0;
    return u;
}

void files()
{
    gfdFile = open("shared_position", O_RDWR | O_CREAT | O_TRUNC | O_BINARY, 0666);
    write(gfdFile, "abc", 3);
    pipe(gafdPipe);
    umask(027);
    forkRounds(filesChild, 0x7);
    // Each child wrote at the position the previous one left.
    outKey("position", ULONG(lseek(gfdFile, 0, SEEK_CUR)));
    char ach[kRounds + 1] = "";
    outKey("pipe_bytes", ULONG(read(gafdPipe[0], ach, kRounds)));
    close(gfdFile);
}

// ---- the process's record

ULONG idsChild()
{
    ULONG u = geteuid() == 100 ? 1 : 0;
    u |= getuid() == 0 ? 2 : 0;
    u |= getpgrp() == getppid() ? 4 : 0;  // the parent leads its own group
    return u;
}

void ids()
{
    outKey("seteuid", ULONG(seteuid(100)));
    outKey("pgrp_is_pid", getpgrp() == getpid());
    forkRounds(idsChild, 0x7);
}

}  // namespace

int main()
{
    if (commandIs("heaps"))
        heaps();
    else if (commandIs("fmutex"))
        fmutex();
    else if (commandIs("files"))
        files();
    else if (commandIs("ids"))
        ids();
    outKey("check", ULONG(__libc_SpmCheck(0, 0)));
    return 0;
}
