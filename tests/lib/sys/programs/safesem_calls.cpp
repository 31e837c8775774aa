// Signal-safe semaphores in a program of the runtime, chosen by the first
// word of the command tail; results are "key=hex" lines.
//   hold         creates a shared mutex in the named shared memory
//                \SHAREMEM\CORVX0\SAFESEM, takes it, says "owned" and
//                holds it until the process is killed
//   join         opens that mutex, says "opened", and at a byte on standard
//                input takes it and says whether its handle changed
//   two-sleepers two threads sleep on one event; one wakeup wakes both
//   signal       a sleeper that a signal interrupts: the signal callback
//                runs its completion work, the sleep reports EINTR
//   no-block     a sleep on a thread without a thread block
//   dying-lock   an exit-list routine asks for a mutex another thread
//                holds; its wait is interrupted while the process ends
#include <errno.h>
#include <os2.h>
#include <PellanLIBC/safesem.h>
#include <PellanLIBC/thread.h>
#include <string.h>

#include "../../../platform/programs/out.h"
#include "../../../platform/programs/thread_waits.h"

namespace {

__LIBC_SAFESEMMTX gMtx;
__LIBC_SAFESEMEV gEv;
volatile int gCondition;

void hold()
{
    __LIBC_PSAFESEMMTX pmtx = nullptr;
    APIRET rc = DosAllocSharedMem(reinterpret_cast<PPVOID>(&pmtx), "\\SHAREMEM\\CORVX0\\SAFESEM", 4096,
                                  PAG_READ | PAG_WRITE | PAG_COMMIT);
    outKey("alloc", rc);
    outKey("create", ULONG(__libc_Back_safesemMtxCreate(pmtx, 1)));
    outKey("lock", ULONG(__libc_Back_safesemMtxLock(pmtx)));
    outKey("hmtx", pmtx->hmtx);
    out("owned\n");
    char c;
    ULONG n;
    DosRead(HF_STDIN, &c, 1, &n);
}

void join()
{
    __LIBC_PSAFESEMMTX pmtx = nullptr;
    outKey("join_get", DosGetNamedSharedMem(reinterpret_cast<PPVOID>(&pmtx), "\\SHAREMEM\\CORVX0\\SAFESEM",
                                            PAG_READ | PAG_WRITE));
    outKey("join_open", ULONG(__libc_Back_safesemMtxOpen(pmtx)));
    ULONG hmtxAtOpen = pmtx->hmtx;
    out("opened\n");
    char c;
    ULONG n;
    DosRead(HF_STDIN, &c, 1, &n);
    outKey("join_lock", ULONG(__libc_Back_safesemMtxLock(pmtx)));
    outKey("join_changed", pmtx->hmtx != hmtxAtOpen);
    outKey("join_unlock", ULONG(__libc_Back_safesemMtxUnlock(pmtx)));
    out("joined\n");
}

// ---- two sleepers

struct Sleeper {
    volatile int completions;
    volatile int rc;
    volatile int asleep;
};
Sleeper gSleepers[2];

void complete(void *pv)
{
    Sleeper *s = static_cast<Sleeper *>(pv);
    s->completions = s->completions + 1;
}

void APIENTRY sleeperThread(ULONG i)
{
    Sleeper &s = gSleepers[i];
    (void)__libc_threadCurrent();
    __libc_Back_safesemMtxLock(&gMtx);
    s.asleep = 1;
    int rc = 0;
    while (!gCondition && rc == 0)
        rc = __libc_Back_safesemEvSleep(&gEv, complete, &s);
    s.rc = rc;
    __libc_Back_safesemMtxUnlock(&gMtx);
}

void twoSleepers()
{
    __libc_Back_safesemMtxCreate(&gMtx, 0);
    __libc_Back_safesemEvCreate(&gEv, &gMtx, 0);
    TID tids[2];
    for (ULONG i = 0; i < 2; ++i)
        DosCreateThread(&tids[i], sleeperThread, i, 0, 0x10000);
    while (!gSleepers[0].asleep || !gSleepers[1].asleep || gEv.cWaiters != 2)
        DosSleep(1);
    __libc_Back_safesemMtxLock(&gMtx);
    gCondition = 1;
    outKey("wakeup", ULONG(__libc_Back_safesemEvWakeup(&gEv)));
    __libc_Back_safesemMtxUnlock(&gMtx);
    for (TID &t : tids)
        DosWaitThread(&t, DCWW_WAIT);
    for (int i = 0; i < 2; ++i) {
        char key[] = "rcN";
        key[2] = char('0' + i);
        outKey(key, ULONG(gSleepers[i].rc));
        char ckey[] = "completionsN";
        ckey[11] = char('0' + i);
        outKey(ckey, ULONG(gSleepers[i].completions));
    }
    outKey("waiters", gEv.cWaiters);
    outKey("ev_close", ULONG(__libc_Back_safesemEvClose(&gEv)));
    outKey("mtx_close", ULONG(__libc_Back_safesemMtxClose(&gMtx)));
}

// ---- a signal for a sleeper

struct SignalProbe {
    volatile int ready;
    volatile int completions;
    volatile PTIB2 ptib2;
    volatile ULONG priInHandler;
    volatile ULONG priAfter;
    volatile int rc;
    volatile int callbackFound;
};
SignalProbe gProbe;

void countProbeCompletion(void *)
{
    gProbe.completions = gProbe.completions + 1;
}

// Stands in for the signal engine: a kill is taken as a signal for the
// thread, whose sleep callback runs before the signal would be delivered.
ULONG APIENTRY signalLikeHandler(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    if (rep->ExceptionNum != XCPT_ASYNC_PROCESS_TERMINATE)
        return XCPT_CONTINUE_SEARCH;
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    gProbe.callbackFound = pThrd->pfnSigCallback != nullptr;
    if (pThrd->pfnSigCallback)
        pThrd->pfnSigCallback(14, pThrd->pvSigCallbackUser);
    // Where the signal handler would run: at the sleeper's own priority.
    gProbe.priInHandler = gProbe.ptib2->tib2_ulpri;
    return XCPT_CONTINUE_EXECUTION;
}

void APIENTRY signalledSleeper(ULONG)
{
    EXCEPTIONREGISTRATIONRECORD reg{nullptr, signalLikeHandler};
    DosSetExceptionHandler(&reg);
    (void)__libc_threadCurrent();
    DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 4, 0);
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    gProbe.ptib2 = tib->tib_ptib2;
    __libc_Back_safesemMtxLock(&gMtx);
    gProbe.ready = 1;
    gProbe.rc = __libc_Back_safesemEvSleep(&gEv, countProbeCompletion, nullptr);
    gProbe.priAfter = tib->tib_ptib2->tib2_ulpri;
    gProbe.callbackFound = gProbe.callbackFound | (__libc_threadCurrent()->pfnSigCallback != nullptr) << 1;
    __libc_Back_safesemMtxUnlock(&gMtx);
    DosUnsetExceptionHandler(&reg);
}

void signal()
{
    __libc_Back_safesemMtxCreate(&gMtx, 0);
    __libc_Back_safesemEvCreate(&gEv, &gMtx, 0);
    TID tid;
    DosCreateThread(&tid, signalledSleeper, 0, 0, 0x10000);
    while (!gProbe.ready || gEv.cWaiters != 1)
        DosSleep(1);
    awaitBlocked(tid);  // in the wait
    // Its priority while it sleeps: the top of the time-critical class.
    outKey("pri_sleeping", gProbe.ptib2->tib2_ulpri);
    outKey("kill", DosKillThread(tid));
    DosWaitThread(&tid, DCWW_WAIT);
    outKey("rc", ULONG(gProbe.rc));
    outKey("completions", ULONG(gProbe.completions));
    outKey("pri_in_handler", gProbe.priInHandler);
    outKey("pri_after", gProbe.priAfter);
    outKey("callback", ULONG(gProbe.callbackFound));
    outKey("waiters", gEv.cWaiters);
}

// ---- no thread block

volatile int gNoBlockCompletions;
volatile int gNoBlockRc;

void countCompletion(void *)
{
    gNoBlockCompletions = gNoBlockCompletions + 1;
}

void APIENTRY threadWithoutBlock(ULONG)
{
    gNoBlockRc = __libc_Back_safesemEvSleep(&gEv, countCompletion, nullptr);
}

void noBlock()
{
    __libc_Back_safesemMtxCreate(&gMtx, 0);
    __libc_Back_safesemEvCreate(&gEv, &gMtx, 0);
    TID tid;
    DosCreateThread(&tid, threadWithoutBlock, 0, 0, 0x10000);
    DosWaitThread(&tid, DCWW_WAIT);
    outKey("rc", ULONG(gNoBlockRc));
    outKey("completions", ULONG(gNoBlockCompletions));
    PID pid = 1;
    TID owner = 1;
    ULONG count = 1;
    outKey("query", DosQueryMutexSem(gMtx.hmtx, &pid, &owner, &count));
    outKey("owner", owner);
    outKey("count", count);
}

// ---- a lock while the process ends

volatile int gHolding;

void APIENTRY holdForever(ULONG)
{
    (void)__libc_threadCurrent();
    __libc_Back_safesemMtxLock(&gMtx);
    gHolding = 1;
    for (;;)
        DosSleep(100);
}

volatile int gLocking;  // set by the exit-list routine as it asks for the mutex

// Interrupts thread 1 once it waits inside its exit list: in the lock's
// wait that follows its short first try.
void APIENTRY interruptTheEnd(ULONG)
{
    while (!gLocking)
        DosSleep(1);
    awaitBlocked(1, 20);
    DosKillThread(1);
}

ULONG APIENTRY continueInterruption(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    return rep->ExceptionNum == XCPT_ASYNC_PROCESS_TERMINATE ? XCPT_CONTINUE_EXECUTION : XCPT_CONTINUE_SEARCH;
}

void APIENTRY lockWhileEnding(ULONG)
{
    EXCEPTIONREGISTRATIONRECORD reg{nullptr, continueInterruption};
    DosSetExceptionHandler(&reg);
    ULONG start = os2MsCount();
    gLocking = 1;
    int rc = __libc_Back_safesemMtxLock(&gMtx);
    ULONG elapsed = os2MsCount() - start;
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    outKey("dying_rc", ULONG(rc));
    outKey("dying_elapsed", elapsed);
    outKey("dying_mc", tib->tib_ptib2->tib2_usMCCount);
    DosUnsetExceptionHandler(&reg);
    DosExitList(EXLST_EXIT, nullptr);
}

void dyingLock()
{
    __libc_Back_safesemMtxCreate(&gMtx, 0);
    TID tid;
    DosCreateThread(&tid, holdForever, 0, 0, 0x10000);
    while (!gHolding)
        DosSleep(1);
    DosCreateThread(&tid, interruptTheEnd, 0, 0, 0x10000);
    DosExitList(EXLST_ADD, lockWhileEnding);
    DosExit(EXIT_PROCESS, 0);
}

}  // namespace

int main()
{
    if (commandIs("hold"))
        hold();
    else if (commandIs("join"))
        join();
    else if (commandIs("two-sleepers"))
        twoSleepers();
    else if (commandIs("signal"))
        signal();
    else if (commandIs("no-block"))
        noBlock();
    else if (commandIs("dying-lock"))
        dyingLock();
    else
        out("unknown command\n");
    return 0;
}
