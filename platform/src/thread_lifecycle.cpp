// Threads: DosCreateThread, the end of a thread, DosWaitThread,
// DosKillThread, DosSuspendThread and DosResumeThread.
//
// A thread's block (TIB, TIB2 and the platform's per-thread state), its
// fault stack and its stack are one object of the low arena: the block in
// the first page, then the fault stack above its guard page, then the stack
// above a guard page of its own, so that an overflow of either is an access
// violation rather than a write over what lies below. Thread ids are the lowest free numbers from 2 up; 1 is
// the main thread. The host thread of an ended thread is joined, and its
// object freed, by the next thread that creates or waits for threads.
#include <errno.h>
#include <os2/errors.h>
#include <os2/memory.h>
#include <os2/thread.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>

#include "arena.h"
#include "async_events.h"
#include "exception_dispatch.h"
#include "hostutil.h"
#include "processstate.h"
#include "thread_state.h"

namespace os2 {

__thread bool tOwnsThreadBlock;

namespace {

constexpr size_t kBlockPage = 0x1000;
constexpr size_t kStackGuard = 0x1000;
// From the object's base to its stack.
constexpr size_t kBelowStack = kBlockPage + kFaultGuardSize + kFaultStackSize + kStackGuard;
// Room above the OS/2 stack for what the host keeps at the top of a thread
// stack (its thread descriptor and static TLS).
constexpr size_t kHostStackReserve = 0x10000;
constexpr size_t kMaxStack = 64u << 20;

struct ThreadSlot {
    ThreadBlock *block;         // null when the id is free
    uint32_t     generation;    // counts the uses of the id
};

struct Ended {
    pthread_t host;
    void     *object;
};

pthread_mutex_t gThreadLock = PTHREAD_MUTEX_INITIALIZER;
ThreadSlot gThreads[kMaxThreads + 1];
Ended gEnded[kMaxThreads];
unsigned gEndedCount;
uint32_t gEndSeq;               // futex: one more for every thread that ends
uint32_t gLastEnded;            // the id of the thread that ended last

struct ThreadStart {
    PFNTHREAD    pfn;
    ULONG        arg;
    ThreadBlock *block;
};

class ThreadTableLock {
public:
    ThreadTableLock() { pthread_mutex_lock(&gThreadLock); }
    ~ThreadTableLock() { pthread_mutex_unlock(&gThreadLock); }
};

// Joins the host threads of ended threads and frees their objects.
void reapEndedThreads()
{
    Ended list[kMaxThreads];
    unsigned n;
    {
        ThreadTableLock lock;
        n = gEndedCount;
        memcpy(list, gEnded, n * sizeof(list[0]));
        gEndedCount = 0;
    }
    for (unsigned i = 0; i < n; ++i) {
        pthread_join(list[i].host, nullptr);
        arenaFreePrivate(list[i].object);
    }
}

// The books of a thread that ends; it returns from its host thread next.
void threadFinished(ThreadBlock *tb)
{
    auto tid = static_cast<uint16_t>(tb->tib2.tib2_ultid);
    semaphoresThreadEnded(tid);
    {
        ThreadTableLock lock;
        gThreads[tid].block = nullptr;
        ++gThreads[tid].generation;
        gLastEnded = tid;
        __atomic_add_fetch(&gEndSeq, 1, __ATOMIC_RELEASE);
        gEnded[gEndedCount++] = Ended{pthread_self(), tb};
    }
    wakeWord(&gEndSeq, INT32_MAX, false);
}

void waitWhileSuspended(ThreadEvents &ev)
{
    for (;;) {
        uint32_t n = __atomic_load_n(&ev.suspendCount, __ATOMIC_ACQUIRE);
        if (n == 0)
            return;
        waitOnWord(&ev.suspendCount, n, false, kWaitForever);
    }
}

void *threadEntry(void *p)
{
    ThreadStart start = *static_cast<ThreadStart *>(p);
    free(p);
    ThreadBlock *tb = start.block;
    bindThreadBlock(tb);
    useFaultStack(reinterpret_cast<char *>(tb) + kBlockPage + kFaultGuardSize, kFaultStackSize);
    tb->hostThread = reinterpret_cast<void *>(pthread_self());
    __atomic_store_n(&tb->hostTid, static_cast<pid_t>(syscall(SYS_gettid)), __ATOMIC_SEQ_CST);
    tOwnsThreadBlock = true;
    if (sigsetjmp(tb->events.exitJump, 1) == 0) {
        waitWhileSuspended(tb->events);
        dispatchIfUnheld();  // events sent before the thread ran
        start.pfn(start.arg);
        // A thread function that returns ends the thread running it, found
        // through FS rather than this frame: in a fork child made from this
        // thread that is the child's thread 1, and the process ends.
        endCurrentThread(0);
    }
    threadFinished(tb);
    return nullptr;
}

}  // namespace

void threadTableStart()
{
    gThreads[1].block = gProcess.mainThread;
    gThreads[1].generation = 1;
}

ThreadBlock *threadBlockOf(uint32_t tid)
{
    if (tid == 0 || tid > kMaxThreads)
        return nullptr;
    ThreadTableLock lock;
    return gThreads[tid].block;
}

size_t listThreads(ThreadListing *list, size_t max)
{
    size_t n = 0;
    ThreadTableLock lock;
    for (TID t = 1; t <= kMaxThreads && n < max; ++t)
        if (ThreadBlock *tb = gThreads[t].block)
            list[n++] = ThreadListing{uint16_t(t), __atomic_load_n(&tb->hostTid, __ATOMIC_ACQUIRE), tb->tib2.tib2_ulpri};
    return n;
}

void suspendOtherThreads()
{
    ThreadBlock *self = currentThreadBlock();
    ThreadTableLock lock;
    for (TID t = 1; t <= kMaxThreads; ++t) {
        ThreadBlock *tb = gThreads[t].block;
        if (tb && tb != self && __atomic_add_fetch(&tb->events.suspendCount, 1, __ATOMIC_ACQ_REL) == 1)
            postThreadEvent(tb, kEventSuspend);
    }
}

void endCurrentThread(uint32_t result)
{
    ThreadBlock *tb = currentThreadBlock();
    if (tb == gProcess.mainThread && ownsThreadBlock(tb))
        processEnd(TC_EXIT, result, true);  // the end of thread 1 is the end of the process
    if (tb->events.started && ownsThreadBlock(tb))
        siglongjmp(tb->events.exitJump, 1);
    pthread_exit(nullptr);  // a host thread the platform did not start
}

}  // namespace os2

using namespace os2;

extern "C" {

OS2API APIRET APIENTRY DosCreateThread(PTID ptid, PFNTHREAD pfn, ULONG ulParam, ULONG flFlags, ULONG cbStack)
{
    PlatformCall call;
    if (!probeWrite(ptid, sizeof(*ptid)))
        return ERROR_INVALID_ADDRESS;
    if (!pfn || (flFlags & ~ULONG(CREATE_SUSPENDED | STACK_COMMITTED)) || cbStack == 0)
        return ERROR_INVALID_PARAMETER;
    if (cbStack > kMaxStack)
        return ERROR_NOT_ENOUGH_MEMORY;
    reapEndedThreads();

    size_t stack = (size_t(cbStack) + kPageSize - 1) & ~(kPageSize - 1);
    size_t size = kBelowStack + stack + kHostStackReserve;
    void *object = arenaAllocPrivateLow(size, PAG_READ | PAG_WRITE);
    if (!object)
        return ERROR_NOT_ENOUGH_MEMORY;
    char *stackLow = static_cast<char *>(object) + kBelowStack;
    if (!arenaBarPages(static_cast<char *>(object) + kBlockPage, kFaultGuardSize) ||
        !arenaBarPages(stackLow - kStackGuard, kStackGuard)) {
        arenaFreePrivate(object);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    auto *start = static_cast<ThreadStart *>(malloc(sizeof(ThreadStart)));
    if (!start) {
        arenaFreePrivate(object);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    auto *tb = static_cast<ThreadBlock *>(object);
    memset(tb, 0, sizeof(*tb));
    TID tid = 0;
    {
        ThreadTableLock lock;
        for (TID t = 2; t <= kMaxThreads; ++t)
            if (!gThreads[t].block) {
                tid = t;
                break;
            }
        if (tid)
            gThreads[tid].block = tb;
    }
    if (!tid) {
        free(start);
        arenaFreePrivate(object);
        return ERROR_MAX_THRDS_REACHED;
    }

    tb->tib.tib_pexchain = END_OF_CHAIN;
    tb->tib.tib_pstack = stackLow;
    tb->tib.tib_pstacklimit = static_cast<char *>(object) + size;
    tb->tib.tib_ptib2 = &tb->tib2;
    tb->tib.tib_version = 20;
    tb->tib.tib_ordinal = tid;
    tb->tib2.tib2_ultid = tid;
    tb->tib2.tib2_ulpri = currentThreadBlock()->tib2.tib2_ulpri;  // the creator's priority
    tb->tib2.tib2_version = 20;
    tb->events.started = 1;
    tb->events.suspendCount = (flFlags & CREATE_SUSPENDED) ? 1 : 0;
    *start = ThreadStart{pfn, ulParam, tb};

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stackLow, size - kBelowStack);
    pthread_t host;
    int rc = pthread_create(&host, &attr, threadEntry, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        {
            ThreadTableLock lock;
            gThreads[tid].block = nullptr;
        }
        free(start);
        arenaFreePrivate(object);
        return rc == EAGAIN ? ERROR_MAX_THRDS_REACHED : ERROR_NOT_ENOUGH_MEMORY;
    }
    *ptid = tid;
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosWaitThread(PTID ptid, ULONG ulOption)
{
    PlatformCall call;
    if (!probeWrite(ptid, sizeof(*ptid)))
        return ERROR_INVALID_ADDRESS;
    if (ulOption != DCWW_WAIT && ulOption != DCWW_NOWAIT)
        return ERROR_INVALID_PARAMETER;
    TID tid = *ptid;
    TID self = os2CurrentTid();
    if (tid == self || tid > kMaxThreads)
        return ERROR_INVALID_THREADID;
    uint32_t generation = 0, seq;
    {
        ThreadTableLock lock;
        seq = gEndSeq;
        if (tid) {
            if (!gThreads[tid].block)
                return ERROR_INVALID_THREADID;
            generation = gThreads[tid].generation;
        } else {
            bool others = false;
            for (TID t = 1; t <= kMaxThreads && !others; ++t)
                others = t != self && gThreads[t].block;
            if (!others)
                return ERROR_INVALID_THREADID;
        }
    }
    reapEndedThreads();
    const uint32_t startSeq = seq;
    for (;;) {
        {
            ThreadTableLock lock;
            if (tid ? gThreads[tid].generation != generation : gEndSeq != startSeq) {
                if (!tid)
                    *ptid = gLastEnded;
                return NO_ERROR;
            }
            seq = gEndSeq;
        }
        if (ulOption == DCWW_NOWAIT)
            return ERROR_THREAD_NOT_TERMINATED;
        if (waitOnWord(&gEndSeq, seq, false, kWaitForever) == WaitEnd::Interrupted) {
            call.markInterrupted();
            return ERROR_INTERRUPT;
        }
    }
}

OS2API APIRET APIENTRY DosKillThread(TID tid)
{
    PlatformCall call;
    if (tid == os2CurrentTid())
        return ERROR_INVALID_THREADID;
    ThreadTableLock lock;
    ThreadBlock *tb = tid && tid <= kMaxThreads ? gThreads[tid].block : nullptr;
    if (!tb)
        return ERROR_INVALID_THREADID;
    postThreadEvent(tb, kEventTerminate, os2CurrentTid());
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosSuspendThread(TID tid)
{
    PlatformCall call;
    if (tid == os2CurrentTid())
        return ERROR_INVALID_THREADID;
    ThreadTableLock lock;
    ThreadBlock *tb = tid && tid <= kMaxThreads ? gThreads[tid].block : nullptr;
    if (!tb)
        return ERROR_INVALID_THREADID;
    if (__atomic_add_fetch(&tb->events.suspendCount, 1, __ATOMIC_ACQ_REL) == 1)
        postThreadEvent(tb, kEventSuspend);
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosResumeThread(TID tid)
{
    PlatformCall call;
    ThreadTableLock lock;
    ThreadBlock *tb = tid && tid <= kMaxThreads ? gThreads[tid].block : nullptr;
    if (!tb)
        return ERROR_INVALID_THREADID;
    uint32_t n = __atomic_load_n(&tb->events.suspendCount, __ATOMIC_ACQUIRE);
    do {
        if (n == 0)
            return ERROR_NOT_FROZEN;
    } while (!__atomic_compare_exchange_n(&tb->events.suspendCount, &n, n - 1, false, __ATOMIC_ACQ_REL,
                                          __ATOMIC_ACQUIRE));
    if (n == 1)
        wakeWord(&tb->events.suspendCount, INT32_MAX, false);
    return NO_ERROR;
}

}  // extern "C"
