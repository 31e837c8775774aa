// The registry's fork callbacks across real processes. The parent records
// tracked objects and runs its fork stages against a fork handle that
// writes down what would travel to the child: the routines to run there
// and the pages to copy. A fresh process of this same program then plays
// the recording back in order (run a routine, or put pages in place) and
// reports what it finds; the fork engine's own end-to-end test is not
// this one.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "corvx0_os2.h"
#include "os2test.h"
#include "../../platform/programs/thread_waits.h"

extern char **environ;

namespace {

constexpr ULONG kRW = PAG_COMMIT | PAG_READ | PAG_WRITE;
constexpr ULONG kMemSize = 0x5000 + 123;
const char kRecording[] = "fork.rec";
// A module that the child has in its address space as well: this
// platform names only such modules (DosQueryModuleName), where OS/2 names
// any module loaded in the system.
const char kModule[] = "C:" OS2_DLL_DIR "/corvx0.dll";

// One step of the recording: a routine run in the child with its
// argument bytes, or pages copied to the child.
enum : ULONG { kInvokeAlloc = 1, kInvokeProcess = 2, kInvokeOther = 3, kPages = 4 };
struct Step {
    ULONG kind;
    ULONG start;
    ULONG flags;
    std::string bytes;
};

struct Recorder {
    std::vector<Step> steps;
    std::vector<int> completionContexts;
    void (*pfnCompletion)(void *, int, int) = nullptr;
} gRec;

// The committed runs of the range travel; reserved pages stay behind.
int recordPages(ForkHandle *, void *pvStart, void *pvEnd, unsigned fFlags)
{
    for (ULONG u = (ULONG)pvStart, uEnd = (ULONG)pvEnd; u < uEnd;) {
        ULONG cb = uEnd - u, fl = 0;
        if (DosQueryMem(reinterpret_cast<PVOID>(u), &cb, &fl) != NO_ERROR || !cb)
            return -14;
        if (cb > uEnd - u)
            cb = uEnd - u;
        if (fl & PAG_COMMIT)
            gRec.steps.push_back({kPages, u, fFlags, std::string(reinterpret_cast<const char *>(u), cb)});
        u += cb;
    }
    return 0;
}

int recordInvoke(ForkHandle *, int (*pfn)(ForkHandle *, void *, size_t), void *pvArg, size_t cbArg)
{
    ULONG kind = pfn == dosexForkChildAlloc ? kInvokeAlloc : pfn == dosexForkChildProcess ? kInvokeProcess : kInvokeOther;
    gRec.steps.push_back({kind, 0, 0, std::string(static_cast<const char *>(pvArg), cbArg)});
    return 0;
}

int recordCompletion(ForkHandle *, void (*pfn)(void *, int, int), void *, int ctx)
{
    gRec.pfnCompletion = pfn;
    gRec.completionContexts.push_back(ctx);
    return 0;
}

ForkHandle recordingHandle()
{
    ForkHandle h{};
    h.pfnDuplicatePages = recordPages;
    h.pfnInvoke = recordInvoke;
    h.pfnCompletionCallback = recordCompletion;
    return h;
}

void writeRecording()
{
    std::ofstream out(kRecording, std::ios::binary);
    for (const Step &s : gRec.steps) {
        ULONG head[4] = {s.kind, s.start, s.flags, ULONG(s.bytes.size())};
        out.write(reinterpret_cast<const char *>(head), sizeof(head));
        out.write(s.bytes.data(), std::streamsize(s.bytes.size()));
    }
}

std::vector<Step> readRecording(const char *path)
{
    std::vector<Step> steps;
    std::ifstream in(path, std::ios::binary);
    ULONG head[4];
    while (in.read(reinterpret_cast<char *>(head), sizeof(head))) {
        Step s{head[0], head[1], head[2], std::string(head[3], '\0')};
        in.read(s.bytes.data(), std::streamsize(head[3]));
        steps.push_back(std::move(s));
    }
    return steps;
}

unsigned char pattern(ULONG i)
{
    return (unsigned char)(i * 7 + 3);
}

// The objects the parent made, as the child is told about them.
struct Facts {
    ULONG pvMem, hmtxOwned, hmtxFree, hev, hmod, pvShared, hmtxShared, hmtxOther;
};

// ---- the child -------------------------------------------------------

// This child ran the same start-up as its parent, so it holds objects of
// its own where the parent's start-up put its recorded ones; a child made
// by fork starts without them. They are given up first: the private
// semaphores its own registry recorded (those of the library's fast
// mutexes among them) and the object at a pool's address, and, once the
// pools have arrived, each recorded private memory object and private
// semaphore that exists here too.
bool objectAt(ULONG u)
{
    ULONG cb = 0x1000, fl = 0;
    return DosQueryMem(reinterpret_cast<PVOID>(u), &cb, &fl) == NO_ERROR && (fl & PAG_BASE);
}

void giveUpObjectAt(ULONG u)
{
    if (objectAt(u))
        DosFreeMem(reinterpret_cast<PVOID>(u));
}

struct PoolHeader {
    DosExEntry *apHeads[8];
    DosExEntry *apTails[8];
    ULONG cb;
    void *pvFreeSpace;
    ULONG cbFreeSpace;
    PoolHeader *pNext;
    char achReserved[8];
};

void giveUpRecordedSemaphores(PoolHeader *pHead)
{
    for (PoolHeader *pPool = pHead; pPool; pPool = pPool->pNext) {
        for (DosExEntry *p = pPool->apHeads[kMutexCreate]; p; p = p->pNext)
            while (DosCloseMutexSem(p->au[0]) == ERROR_SEM_BUSY)
                DosReleaseMutexSem(p->au[0]);
        for (DosExEntry *p = pPool->apHeads[kEventCreate]; p; p = p->pNext)
            DosCloseEventSem(p->au[0]);
    }
}

void giveUpRecordedObjects(PoolHeader *pHead)
{
    for (PoolHeader *pPool = pHead; pPool; pPool = pPool->pNext)
        for (DosExEntry *p = pPool->apHeads[kMemAlloc]; p; p = p->pNext)
            giveUpObjectAt(p->au[0]);
    giveUpRecordedSemaphores(pHead);
}

// Pages arrive in committed memory, as the fork engine's page copy makes it.
void putPages(const Step &s)
{
    for (ULONG u = s.start, uEnd = s.start + ULONG(s.bytes.size()); u < uEnd; u += 0x1000) {
        ULONG cb = 0x1000, fl = 0;
        if (DosQueryMem(reinterpret_cast<PVOID>(u), &cb, &fl) == NO_ERROR && !(fl & PAG_COMMIT))
            DosSetMem(reinterpret_cast<PVOID>(u), 0x1000, PAG_COMMIT | PAG_DEFAULT);
    }
    memcpy(reinterpret_cast<void *>(s.start), s.bytes.data(), s.bytes.size());
}

int replay(const char *path)
{
    Facts f{};
    if (sscanf(getenv("DOSEX_FACTS"), "%lx %lx %lx %lx %lx %lx %lx %lx", &f.pvMem, &f.hmtxOwned, &f.hmtxFree, &f.hev,
               &f.hmod, &f.pvShared, &f.hmtxShared, &f.hmtxOther) != 8)
        return 2;
    ForkHandle handle = recordingHandle();
    for (Step &s : readRecording(path)) {
        if (s.kind == kInvokeAlloc) {
            ULONG uPool = *reinterpret_cast<const ULONG *>(s.bytes.data());
            if (objectAt(uPool))
                giveUpRecordedSemaphores(reinterpret_cast<PoolHeader *>(uPool));
            giveUpObjectAt(uPool);
            printf("alloc=%d\n", dosexForkChildAlloc(&handle, s.bytes.data(), s.bytes.size()));
        } else if (s.kind == kInvokeProcess) {
            giveUpRecordedObjects(*reinterpret_cast<PoolHeader *const *>(s.bytes.data()));
            if (getenv("DOSEX_TAKE")) {
                HMTX h = 0;
                DosCreateMutexSem(nullptr, &h, 0, FALSE);
                printf("taken=%lx\n", h);
                HMTX hProbe = 0;
                DosCreateMutexSem(nullptr, &hProbe, 0, FALSE);
                printf("nextBefore=%lx\n", hProbe);
                DosCloseMutexSem(hProbe);
            }
            printf("process=%d\n", dosexForkChildProcess(&handle, s.bytes.data(), s.bytes.size()));
        } else if (s.kind == kPages) {
            putPages(s);
        }
    }
    HMTX hNext = 0;
    DosCreateMutexSem(nullptr, &hNext, 0, FALSE);
    printf("next=%lx\n", hNext);
    DosCloseMutexSem(hNext);
    printf("forkChild=%d\n", dosexForkChild(&handle, kForkForkChild));
    if (getenv("DOSEX_TAKE")) {
        fflush(stdout);
        return 0;
    }

    const unsigned char *pMem = reinterpret_cast<const unsigned char *>(f.pvMem);
    bool fSame = true;
    for (ULONG i = 0; i < kMemSize; ++i)
        fSame = fSame && pMem[i] == pattern(i);
    printf("mem=%s\n", fSame ? "same" : "different");
    PID pid;
    TID tid;
    ULONG cRequests;
    APIRET rc = DosQueryMutexSem(f.hmtxOwned, &pid, &tid, &cRequests);
    printf("owned=%lu ownerIsMe=%d count=%lu\n", rc, tid == os2CurrentTid(), cRequests);
    rc = DosQueryMutexSem(f.hmtxFree, &pid, &tid, &cRequests);
    printf("free=%lu count=%lu\n", rc, cRequests);
    rc = DosQueryMutexSem(f.hmtxOther, &pid, &tid, &cRequests);
    printf("other=%lu ownerIsMe=%d count=%lu\n", rc, tid == os2CurrentTid(), cRequests);
    ULONG cPosts = 0;
    rc = DosQueryEventSem(f.hev, &cPosts);
    printf("event=%lu posts=%lu\n", rc, cPosts);
    printf("shared=%s\n", *reinterpret_cast<const ULONG *>(f.pvShared) == 0x5EA7ED ? "same" : "different");
    rc = DosQueryMutexSem(f.hmtxShared, &pid, &tid, &cRequests);
    printf("sharedMutex=%lu\n", rc);
    int cFrees = 0;
    while (cFrees < 10 && DosFreeModule(f.hmod) == NO_ERROR)
        ++cFrees;
    printf("moduleFrees=%d\n", cFrees);
    fflush(stdout);
    return 0;
}

// A process started with DOSEX_REPLAY plays the recording back before
// the tests would run, and ends.
struct ReplayChild {
    ReplayChild()
    {
        if (const char *path = getenv("DOSEX_REPLAY"))
            _exit(replay(path));
    }
} gReplayChild;

// ---- the parent ------------------------------------------------------

std::string runChild(const Facts &f, bool fTake)
{
    char facts[128];
    snprintf(facts, sizeof(facts), "DOSEX_FACTS=%lx %lx %lx %lx %lx %lx %lx %lx", f.pvMem, f.hmtxOwned, f.hmtxFree,
             f.hev, f.hmod, f.pvShared, f.hmtxShared, f.hmtxOther);
    std::vector<std::string> env{std::string("DOSEX_REPLAY=") + kRecording, facts};
    if (fTake)
        env.push_back("DOSEX_TAKE=1");
    for (char **p = environ; *p; ++p)
        env.push_back(*p);
    std::vector<char *> envp;
    for (std::string &s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char *argv[] = {self, nullptr};
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, self, &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << out;
    return out;
}

// Another thread of the parent holds a mutex while the fork is recorded.
struct Holder {
    HMTX hmtx;
    HEV hevHeld, hevDone;
};

void APIENTRY holdMutex(ULONG ulArg)
{
    Holder *p = reinterpret_cast<Holder *>(ulArg);
    DosRequestMutexSem(p->hmtx, SEM_INDEFINITE_WAIT);
    DosPostEventSem(p->hevHeld);
    DosWaitEventSem(p->hevDone, SEM_INDEFINITE_WAIT);
    DosReleaseMutexSem(p->hmtx);
}

// Makes the tracked objects, runs the parent's fork stages and records
// what travels.
Facts recordAFork()
{
    Facts f{};
    PVOID pv = nullptr;
    EXPECT_EQ(DosAllocMemEx(&pv, kMemSize, kRW | OBJ_FORK), NO_ERROR);
    for (ULONG i = 0; i < kMemSize; ++i)
        static_cast<unsigned char *>(pv)[i] = pattern(i);
    f.pvMem = (ULONG)pv;
    EXPECT_EQ(DosCreateMutexSemEx(nullptr, &f.hmtxOwned, 0, TRUE), NO_ERROR);
    EXPECT_EQ(DosRequestMutexSem(f.hmtxOwned, SEM_IMMEDIATE_RETURN), NO_ERROR);   // owned twice
    EXPECT_EQ(DosCreateMutexSemEx(nullptr, &f.hmtxFree, 0, FALSE), NO_ERROR);
    EXPECT_EQ(DosCreateEventSemEx(nullptr, &f.hev, 0, FALSE), NO_ERROR);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(DosPostEventSem(f.hev), i ? ERROR_ALREADY_POSTED : NO_ERROR);
    char szFailing[CCHMAXPATH];
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(DosLoadModuleEx(szFailing, sizeof(szFailing), kModule, &f.hmod), NO_ERROR) << szFailing;
    PVOID pvShared = nullptr;
    EXPECT_EQ(DosAllocSharedMemEx(&pvShared, nullptr, 0x1000, kRW | OBJ_FORK), NO_ERROR);
    *static_cast<ULONG *>(pvShared) = 0x5EA7ED;
    f.pvShared = (ULONG)pvShared;
    EXPECT_EQ(DosCreateMutexSemEx("\\SEM32\\DOSEX\\FORKED", &f.hmtxShared, 0, FALSE), NO_ERROR);
    // Created owned, then held by another thread at the fork: the child
    // gets it as it was created.
    EXPECT_EQ(DosCreateMutexSemEx(nullptr, &f.hmtxOther, 0, TRUE), NO_ERROR);
    EXPECT_EQ(DosReleaseMutexSem(f.hmtxOther), NO_ERROR);
    Holder holder{f.hmtxOther, 0, 0};
    EXPECT_EQ(DosCreateEventSem(nullptr, &holder.hevHeld, 0, FALSE), NO_ERROR);
    EXPECT_EQ(DosCreateEventSem(nullptr, &holder.hevDone, 0, FALSE), NO_ERROR);
    TID tid = 0;
    EXPECT_EQ(DosCreateThread(&tid, holdMutex, (ULONG)&holder, 0, 0x10000), NO_ERROR);
    EXPECT_EQ(DosWaitEventSem(holder.hevHeld, 10000), NO_ERROR);

    ForkHandle handle = recordingHandle();
    EXPECT_EQ(dosexForkParent(&handle, kForkExecParent), 0);
    EXPECT_EQ(dosexForkParent(&handle, kForkForkParent), 0);
    writeRecording();
    DosPostEventSem(holder.hevDone);
    DosWaitThread(&tid, DCWW_WAIT);
    return f;
}

TEST(DosExFork, ParentSendsPoolsThenRoutinesThenMemory)
{
    Facts f = recordAFork();
    ASSERT_EQ(gRec.completionContexts, std::vector<int>{1});
    ASSERT_GE(gRec.steps.size(), 4u);
    // Per pool: allocate it in the child, then its pages; then the
    // re-creation; then the recorded private memory.
    size_t i = 0;
    for (; gRec.steps[i].kind == kInvokeAlloc; i += 2) {
        ULONG alloc[2];
        ASSERT_EQ(gRec.steps[i].bytes.size(), sizeof(alloc));
        memcpy(alloc, gRec.steps[i].bytes.data(), sizeof(alloc));
        ASSERT_EQ(gRec.steps[i + 1].kind, kPages);
        EXPECT_EQ(gRec.steps[i + 1].start, alloc[0]);
        EXPECT_EQ(gRec.steps[i + 1].bytes.size(), alloc[1]);
        EXPECT_EQ(gRec.steps[i + 1].flags, 0x80000000u);
    }
    EXPECT_GE(i, 2u);
    ASSERT_EQ(gRec.steps[i].kind, kInvokeProcess);
    bool fSent = false;
    for (++i; i < gRec.steps.size(); ++i) {
        EXPECT_EQ(gRec.steps[i].kind, kPages);
        EXPECT_EQ(gRec.steps[i].flags & 0xFFFFF000u, 0x60000000u);
        if (gRec.steps[i].start == f.pvMem) {
            EXPECT_EQ(gRec.steps[i].bytes.size(), kMemSize);
            EXPECT_EQ(gRec.steps[i].flags, (kRW & 0xFFF) | 0x60000000u);
            fSent = true;
        }
    }
    EXPECT_TRUE(fSent) << "the tracked memory object follows the re-creation";
    // The lock is free again: a new record can be made.
    HEV hev = 0;
    EXPECT_EQ(DosCreateEventSemEx(nullptr, &hev, 0, FALSE), NO_ERROR);
    EXPECT_EQ(DosCloseEventSemEx(hev), NO_ERROR);
}

// A thread that records a semaphore and says when it is done.
struct Recording {
    HEV hevDone = 0;
    HEV hevMade = 0;
};

void APIENTRY recordSemaphore(ULONG ulArg)
{
    Recording *p = reinterpret_cast<Recording *>(ulArg);
    DosCreateEventSemEx(nullptr, &p->hevMade, 0, FALSE);
    DosPostEventSem(p->hevDone);
}

// From the first fork stage to the last, the registry does not change:
// another thread's recording waits, and goes on once the fork is through
// (its last stage, or the completion callback of a fork that failed).
TEST(DosExFork, RecordsWaitWhileAForkIsInProgress)
{
    for (bool fCompleted : {true, false}) {
        SCOPED_TRACE(fCompleted ? "last stage" : "completion callback");
        gRec = Recorder{};
        ForkHandle handle = recordingHandle();
        ASSERT_EQ(dosexForkParent(&handle, kForkExecParent), 0);
        Recording rec;
        ASSERT_EQ(DosCreateEventSem(nullptr, &rec.hevDone, 0, FALSE), NO_ERROR);
        TID tid = 0;
        ASSERT_EQ(DosCreateThread(&tid, recordSemaphore, (ULONG)&rec, 0, 0x10000), NO_ERROR);
        ASSERT_TRUE(awaitBlocked(tid)) << "the recording never waited";
        EXPECT_EQ(DosWaitEventSem(rec.hevDone, SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT) << "recorded during the fork";
        if (fCompleted) {
            EXPECT_EQ(dosexForkParent(&handle, kForkForkParent), 0);
        } else {
            ASSERT_NE(gRec.pfnCompletion, nullptr);
            gRec.pfnCompletion(nullptr, -1, 1);
        }
        EXPECT_EQ(DosWaitEventSem(rec.hevDone, 10000), NO_ERROR);
        DosWaitThread(&tid, DCWW_WAIT);
        EXPECT_NE(rec.hevMade, 0u);
        EXPECT_EQ(DosCloseEventSemEx(rec.hevMade), NO_ERROR);
        DosCloseEventSem(rec.hevDone);
    }
}

int refuseInvoke(ForkHandle *, int (*)(ForkHandle *, void *, size_t), void *, size_t)
{
    return -12;
}

// A stage that cannot reach the child gives the lock back at once.
TEST(DosExFork, FailedFirstStageReleasesTheRegistry)
{
    HEV hev = 0;
    ASSERT_EQ(DosCreateEventSemEx(nullptr, &hev, 0, FALSE), NO_ERROR);   // at least one pool
    ForkHandle handle = recordingHandle();
    handle.pfnInvoke = refuseInvoke;
    EXPECT_EQ(dosexForkParent(&handle, kForkExecParent), -12);
    Recording rec;
    ASSERT_EQ(DosCreateEventSem(nullptr, &rec.hevDone, 0, FALSE), NO_ERROR);
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, recordSemaphore, (ULONG)&rec, 0, 0x10000), NO_ERROR);
    EXPECT_EQ(DosWaitEventSem(rec.hevDone, 10000), NO_ERROR);
    DosWaitThread(&tid, DCWW_WAIT);
    // The completion callback of the failed fork finds nothing to release.
    gRec.pfnCompletion(nullptr, -12, 1);
    EXPECT_EQ(DosCloseEventSemEx(rec.hevMade), NO_ERROR);
    EXPECT_EQ(DosCloseEventSemEx(hev), NO_ERROR);
}

TEST(DosExFork, ChildGetsTheSameAddressesHandlesAndLoads)
{
    Facts f = recordAFork();
    std::string out = runChild(f, false);
    EXPECT_EQ(os2test::field(out, "alloc"), "0") << out;
    EXPECT_EQ(os2test::field(out, "process"), "0") << out;
    EXPECT_EQ(os2test::field(out, "forkChild"), "0");
    EXPECT_EQ(os2test::field(out, "mem"), "same");
    EXPECT_EQ(os2test::field(out, "owned"), "0 ownerIsMe=1 count=2");
    EXPECT_EQ(os2test::field(out, "free"), "0 count=0");
    EXPECT_EQ(os2test::field(out, "other"), "0 ownerIsMe=1 count=1");
    EXPECT_EQ(os2test::field(out, "event"), "0 posts=3");
    EXPECT_EQ(os2test::field(out, "shared"), "same");
    EXPECT_EQ(os2test::field(out, "sharedMutex"), "0");
    EXPECT_EQ(os2test::field(out, "moduleFrees"), "3");
}

// A handle the child holds already cannot be had again: the re-creation
// stops at once instead of using up the handle space, reports the
// failure and closes every semaphore it made on the way.
TEST(DosExFork, ChildFailsCleanlyWhenAHandleIsTaken)
{
    Facts f = recordAFork();
    std::string out = runChild(f, true);
    // The lowest free handle after the give-up is one the parent recorded.
    ULONG taken = std::stoul(os2test::field(out, "taken"), nullptr, 16);
    EXPECT_LE(taken, f.hmtxOwned) << out;
    EXPECT_EQ(os2test::field(out, "alloc"), "0") << out;
    int rc = std::stoi(os2test::field(out, "process"));
    EXPECT_LT(rc, 0) << out;
    EXPECT_EQ(os2test::field(out, "next"), os2test::field(out, "nextBefore"))
        << "the semaphores parked on the way are closed";
}

}  // namespace
