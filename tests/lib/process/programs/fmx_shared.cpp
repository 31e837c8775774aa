// A shared fast mutex in named shared memory, taken in turns by this
// process and two children of the same program ("parent" starts them;
// "child" joins). For a dead owner: "holder" makes a shared mutex in
// memory of its own name, takes it, sets held and waits to be killed
// ("halftaken" takes only the state, as an owner killed before it stored
// itself); "waiter" then requests it.
#include <os2.h>
#include <sys/fmutex.h>
#include <string.h>

#include "../../../platform/programs/out.h"

namespace {

// Three processes of 2000 rounds each bring the counter to 6000, printed in hex as 1770, if no
// increment is lost.
constexpr int kRounds = 2000;
constexpr int kChildren = 2;
const char kName[] = "\\SHAREMEM\\CORVX0\\FMXSHARED";

struct Shared {
    _fmutex mutex;
    volatile int counter;
    volatile int inside;
    volatile int overlaps;
    volatile int started;
};

const char kDeadOwnerName[] = "\\SHAREMEM\\CORVX0\\FMXDEAD";

struct DeadOwner {
    _fmutex mutex;
    volatile int held;
};

// Does not return once the mutex is taken. The waiter has to open the memory while this process
// lives, since OS/2 frees named shared memory when its last user ends.
int holder(bool fHalfTaken)
{
    PVOID pv;
    if (DosAllocSharedMem(&pv, kDeadOwnerName, 4096, PAG_READ | PAG_WRITE | PAG_COMMIT) != NO_ERROR)
        return 2;
    DeadOwner *p = static_cast<DeadOwner *>(pv);
    if (_fmutex_create2(&p->mutex, _FMC_SHARED, "dead owner") != 0)
        return 3;
    // The exchange marks the state as owned without going through the request, so the rest of the
    // mutex stays as _fmutex_create2 left it.
    if (fHalfTaken)
        __atomic_exchange_n(&p->mutex.fs, (signed char)_FMS_OWNED_SIMPLE, __ATOMIC_ACQUIRE);
    else
        _fmutex_request(&p->mutex, 0);
    // Stored after the mutex is taken, so whoever reads 1 here knows that it is already owned.
    __atomic_store_n(&p->held, 1, __ATOMIC_SEQ_CST);
    for (;;)
        DosSleep(SEM_INDEFINITE_WAIT);
}

int waiter()
{
    PVOID pv;
    if (DosGetNamedSharedMem(&pv, kDeadOwnerName, PAG_READ | PAG_WRITE) != NO_ERROR)
        return 2;
    DeadOwner *p = static_cast<DeadOwner *>(pv);
    if (_fmutex_open(&p->mutex) != 0)
        return 3;
    out("waiting\n");
    _fmutex_request(&p->mutex, 0);
    out("got it\n");
    return 0;
}

void work(Shared *p)
{
    __atomic_add_fetch(&p->started, 1, __ATOMIC_SEQ_CST);
    // A start line: the parent works too, so the count to reach is 3, and the rounds of all three
    // overlap.
    while (__atomic_load_n(&p->started, __ATOMIC_SEQ_CST) < kChildren + 1)
        DosSleep(1);
    for (int i = 0; i < kRounds; ++i) {
        _fmutex_request(&p->mutex, 0);
        if (__atomic_add_fetch(&p->inside, 1, __ATOMIC_SEQ_CST) != 1)
            p->overlaps = p->overlaps + 1;
        // The read and the write are kept apart, with a yield in 125 of the 2000 rounds. Two
        // owners at once would both read 10, say, and both store 11.
        int v = p->counter;
        if (i % 16 == 0)
            DosSleep(0);
        p->counter = v + 1;
        // Must come before the release, or the next owner could count this one as still inside and
        // report a false overlap.
        __atomic_sub_fetch(&p->inside, 1, __ATOMIC_SEQ_CST);
        _fmutex_release(&p->mutex);
    }
}

}  // namespace

int main()
{
    const char *tail = commandTail();
    if (!strcmp(tail, "holder") || !strcmp(tail, "halftaken"))
        return holder(!strcmp(tail, "halftaken"));
    if (!strcmp(tail, "waiter"))
        return waiter();
    if (!strcmp(tail, "child")) {
        PVOID pv;
        if (DosGetNamedSharedMem(&pv, kName, PAG_READ | PAG_WRITE) != NO_ERROR)
            return 2;
        Shared *p = static_cast<Shared *>(pv);
        if (_fmutex_open(&p->mutex) != 0)
            return 3;
        work(p);
        return 0;
    }

    PVOID pv;
    if (DosAllocSharedMem(&pv, kName, 4096, PAG_READ | PAG_WRITE | PAG_COMMIT) != NO_ERROR)
        return 2;
    Shared *p = static_cast<Shared *>(pv);
    // Has to precede the creation of the mutex, which it would wipe, and the start of the
    // children, which count from these zeros.
    memset(p, 0, sizeof(*p));
    if (_fmutex_create2(&p->mutex, _FMC_SHARED, "shared") != 0)
        return 3;

    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    char exe[CCHMAXPATH];
    if (DosQueryModuleName(pib->pib_hmte, sizeof(exe), exe) != NO_ERROR)
        return 4;
    char args[CCHMAXPATH + 8];
    size_t n = strlen(exe);
    memcpy(args, exe, n + 1);
    // DosExecPgm wants the program name, a null, the arguments and two nulls; the 7 bytes are
    // "child" and both of those.
    memcpy(args + n + 1, "child\0", 7);
    PID pids[kChildren];
    for (int i = 0; i < kChildren; ++i) {
        RESULTCODES rc;
        char fail[32];
        if (DosExecPgm(fail, sizeof(fail), EXEC_ASYNCRESULT, args, nullptr, &rc, exe) != NO_ERROR)
            return 4;
        // For an EXEC_ASYNCRESULT start codeTerminate holds the child's process id, and the result
        // is kept until DosWaitChild fetches it.
        pids[i] = rc.codeTerminate;
    }
    work(p);
    int failed = 0;
    for (int i = 0; i < kChildren; ++i) {
        RESULTCODES rc;
        PID ended;
        DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rc, &ended, pids[i]);
        failed |= rc.codeTerminate != 0 || rc.codeResult != 0;
    }
    out("overlaps=");
    outHex(p->overlaps);
    out("\ncounter=");
    outHex(p->counter);
    out("\n");
    return failed ? 5 : 0;
}
