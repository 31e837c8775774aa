// Threads of the library and sleeping, chosen by the first word of the
// command tail; every result is a "key=hex" line.
//   stacks          the stacks of _beginthread with 0 and 65536 and of an
//                   internal thread with 16384 (their size in the TIB)
//   sleep-interrupt a 10 s nanosleep that a signal interrupts after 300 ms
//                   (DosKillThread, with the poke mark a signal leaves)
//   sleep-priority  the priority of a sleeper before, during and after a
//                   60 ms and a 100 ms sleep, and of a time-critical one
//   sleep-lengths   how long nanosleeps of 0, 1 ns and 31 ms take
#include <errno.h>
#include <os2.h>
#include <PellanLIBC/back_thread.h>
#include <PellanLIBC/thread.h>
#include <stdlib.h>
#include <string.h>

#include "../../../platform/programs/out.h"
#include "../../../platform/programs/thread_waits.h"

namespace {

void waitFor(int tid)
{
    TID t = TID(tid);
    DosWaitThread(&t, DCWW_WAIT);
}

// ---- stacks

void reportStack(void *pvKey)
{
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    outKey(static_cast<const char *>(pvKey),
           ULONG(static_cast<char *>(tib->tib_pstacklimit) - static_cast<char *>(tib->tib_pstack)));
}

void stacks()
{
    waitFor(_beginthread(reportStack, nullptr, 0, const_cast<char *>("zero")));
    waitFor(_beginthread(reportStack, nullptr, 65536, const_cast<char *>("small")));
    waitFor(__libc_back_threadCreate(reportStack, 16384, const_cast<char *>("internal"), 1));
}

// ---- interrupted sleep

// Stands in for the signal engine: the kill is taken as a signal for the
// thread, which marks the thread's block as the engine does.
ULONG APIENTRY signalLikeHandler(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    if (rep->ExceptionNum != XCPT_ASYNC_PROCESS_TERMINATE)
        return XCPT_CONTINUE_SEARCH;
    __libc_threadCurrent()->ulSigLastTS = os2MsCount() | 1;
    return XCPT_CONTINUE_EXECUTION;
}

volatile int gReady;
volatile ULONG gSleepStart;

void interruptedSleeper(void *)
{
    EXCEPTIONREGISTRATIONRECORD reg{nullptr, signalLikeHandler};
    DosSetExceptionHandler(&reg);
    unsigned long long rem = ~0ULL;
    ULONG start = os2MsCount();
    gSleepStart = start;
    gReady = 1;
    int rc = __libc_Back_threadSleep(10000000000ULL, &rem);
    ULONG elapsed = os2MsCount() - start;
    DosUnsetExceptionHandler(&reg);
    outKey("rc", ULONG(rc));
    outKey("elapsed", elapsed);
    outKey("rem_lo", ULONG(rem));
    outKey("rem_hi", ULONG(rem >> 32));
}

void sleepInterrupt()
{
    int tid = _beginthread(interruptedSleeper, nullptr, 0, nullptr);
    while (!gReady)
        DosSleep(1);
    // In the sleep, and some milliseconds into it: the time left is then
    // less than the request by a measure that the clock shows.
    awaitBlocked(TID(tid));
    while (os2MsCount() - gSleepStart < 5)
        DosSleep(1);
    outKey("kill_at", os2MsCount() - gSleepStart);
    outKey("kill", DosKillThread(TID(tid)));
    waitFor(tid);
}

// ---- priority while sleeping

struct Watch {
    volatile PTIB2 ptib2;
    volatile int stop;
    volatile int idle;      // the watcher saw no sleeper since idle was cleared
    volatile ULONG highest;
};
Watch gWatch;

void APIENTRY watcher(ULONG)
{
    while (!gWatch.stop) {
        if (PTIB2 p = gWatch.ptib2) {
            ULONG pri = p->tib2_ulpri;
            if (pri > gWatch.highest)
                gWatch.highest = pri;
        } else {
            gWatch.idle = 1;
        }
    }
}

void watchedSleep(const char *prefix, unsigned long long ns)
{
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    char key[32];
    strcpy(key, prefix);
    size_t n = strlen(key);
    strcpy(key + n, "_before");
    outKey(key, tib->tib_ptib2->tib2_ulpri);
    gWatch.highest = 0;
    gWatch.ptib2 = tib->tib_ptib2;
    __libc_Back_threadSleep(ns, nullptr);
    gWatch.ptib2 = nullptr;
    // A look at the sleeper that began before it woke is finished now.
    gWatch.idle = 0;
    while (!gWatch.idle)
        DosSleep(0);
    strcpy(key + n, "_during");
    outKey(key, gWatch.highest);
    strcpy(key + n, "_after");
    outKey(key, tib->tib_ptib2->tib2_ulpri);
}

void sleepPriority()
{
    TID tid;
    DosCreateThread(&tid, watcher, 0, 0, 0x10000);
    DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 5, 0);
    watchedSleep("short", 60000000ULL);
    watchedSleep("long", 100000000ULL);
    DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, 7, 0);
    watchedSleep("critical", 60000000ULL);
    gWatch.stop = 1;
    DosWaitThread(&tid, DCWW_WAIT);
}

// ---- lengths

void timedSleep(const char *key, unsigned long long ns)
{
    ULONG start = os2MsCount();
    int rc = __libc_Back_threadSleep(ns, nullptr);
    ULONG elapsed = os2MsCount() - start;
    out(key);
    out("_rc=");
    outHex(ULONG(rc));
    out("\n");
    outKey(key, elapsed);
}

void sleepLengths()
{
    timedSleep("zero", 0);
    timedSleep("one_ns", 1);
    timedSleep("ms31", 31000000ULL);
    ULONG start = os2MsCount();
    outKey("sleep2_rc", _sleep2(20));
    outKey("sleep2", os2MsCount() - start);
}

}  // namespace

int main()
{
    if (commandIs("stacks"))
        stacks();
    else if (commandIs("sleep-interrupt"))
        sleepInterrupt();
    else if (commandIs("sleep-priority"))
        sleepPriority();
    else if (commandIs("sleep-lengths"))
        sleepLengths();
    else
        out("unknown command\n");
    return 0;
}
