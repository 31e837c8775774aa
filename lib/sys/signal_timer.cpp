// The real-time interval timer: the back end of setitimer and getitimer,
// the timer thread that raises SIGALRM when the system's event timer posts
// its event, and the timer's end at process end and in a fork child.
//
// A first expiry that differs from the interval runs as a one-shot timer;
// the thread then starts the repeating one. The one-shot mark and the
// timer handle are exchanged atomically, so that the back end and the
// thread never stop one timer twice. A post that a re-arming made stale
// (the back end resets the event when it stops a timer) raises nothing.
// The thread resets the event before it raises, under the semaphore, so
// that no post is lost between its look and its reset.
#include <errno.h>
#include <string.h>
#include <sys/time.h>
#include <os2.h>
#include <PellanLIBC/back_thread.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>

#include "sys/signal_internal.h"

using namespace corvx0::signals;

namespace {

constexpr unsigned kGranularity = 16;
constexpr unsigned long kMaxNumber = 1000000;
constexpr ULONG kExiting = 0x47;    // the process status bits of an ending process
constexpr unsigned kStack = 0x10000;
constexpr HTIMER kNoTimer = HTIMER(-1);

volatile int gfArmed;
volatile int gfOneShot;
unsigned guInterval;
unsigned guNext;
volatile HTIMER ghTimer = kNoTimer;
volatile HEV ghevTimer;
volatile int gtidWorker;
volatile int gfTerminate;

unsigned toMillis(const struct timeval &tv)
{
    unsigned ms = unsigned(tv.tv_sec) * 1000 + unsigned(tv.tv_usec) / 1000;
    if (!ms && (tv.tv_sec || tv.tv_usec))
        return kGranularity;
    return (ms + kGranularity - 1) / kGranularity * kGranularity;
}

void fromMillis(unsigned ms, struct timeval &tv)
{
    tv.tv_sec = long(ms / 1000);
    tv.tv_usec = long(ms % 1000) * 1000;
}

bool isZero(const struct timeval &tv) { return !tv.tv_sec && !tv.tv_usec; }

bool exiting()
{
    PTIB pTib = nullptr;
    PPIB pPib = nullptr;
    return DosGetInfoBlocks(&pTib, &pPib) == NO_ERROR && pPib && (pPib->pib_flstatus & kExiting);
}

APIRET stopTimer()
{
    HTIMER hTimer = __atomic_exchange_n(&ghTimer, kNoTimer, __ATOMIC_ACQ_REL);
    return hTimer == kNoTimer ? NO_ERROR : DosStopTimer(hTimer);
}

void closeEvent()
{
    if (HEV hev = __atomic_exchange_n(&ghevTimer, HEV(0), __ATOMIC_ACQ_REL)) {
        DosPostEventSem(hev);
        DosCloseEventSem(hev);
    }
}

void signalTimerWorkerThread(void *pvArg)
{
    (void)pvArg;
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    SIG_ASSERTM(pThrd && pThrd->fInternalThread, "pThrd && pThrd->fInternalThread\n");
    PTIB pTib = nullptr;
    PPIB pPib = nullptr;
    APIRET rc = DosGetInfoBlocks(&pTib, &pPib);
    SIG_ASSERTM(rc == 0 && pPib && pPib->pib_ulpid && pTib && pTib->tib_ptib2->tib2_ultid,
                "rc == 0 && pPib && pPib->pib_ulpid && pTib && pTib->tib_ptib2->tib2_ultid\n");
    rc = DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, 0, 0);
    if (rc)
        SIG_LOG("DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, 0, 0) -> %d\n", int(rc));

    while (!gfTerminate) {
        HEV hev = ghevTimer;
        rc = hev ? DosWaitEventSem(hev, SEM_INDEFINITE_WAIT) : ERROR_INVALID_HANDLE;
        if (rc == ERROR_INTERRUPT)
            continue;
        if (rc || gfTerminate) {
            SIG_LOG("Timer worker stopping: DosWaitEventSem -> %d gfTerminate=%d\n", int(rc), gfTerminate);
            break;
        }
        if (pPib->pib_flstatus & kExiting) {
            SIG_LOG("Timer worker stopping: pPib->pib_flstatus=%#02lx\n", pPib->pib_flstatus);
            break;
        }
        unsigned msNow = os2MsCount();
        if (int rcSem = __libc_back_signalSemRequest()) {
            SIG_LOG("Timer worker stopping: __libc_back_signalSemRequest() -> %d\n", rcSem);
            break;
        }
        if (gfTerminate || exiting()) {
            SIG_LOG("Timer worker stopping: gfTerminate=%d\n", gfTerminate);
            __libc_back_signalSemRelease();
            break;
        }
        // Reset here, under the semaphore, so that a later post wakes the
        // next wait; a post the back end took back when it stopped the
        // timer raises nothing.
        ULONG cPosts = 0;
        DosResetEventSem(hev, &cPosts);
        if (cPosts > 1)
            SIG_LOG("cCount=%ld missed=%ld shots!\n", cPosts, cPosts - 1);
        if (cPosts && gfArmed) {
            if (__atomic_exchange_n(&gfOneShot, 0, __ATOMIC_ACQ_REL)) {
                __atomic_exchange_n(&ghTimer, kNoTimer, __ATOMIC_ACQ_REL);    // the one-shot is gone
                if (guInterval) {
                    guNext = msNow + guInterval + 1;
                    HTIMER hTimer = kNoTimer;
                    rc = DosStartTimer(guInterval, hev, &hTimer);
                    if (rc) {
                        SIG_LOG("DosStartTimer(%d,,) -> rc=%d\n", guInterval, int(rc));
                        gfArmed = 0;
                    } else {
                        __atomic_store_n(&ghTimer, hTimer, __ATOMIC_RELEASE);
                    }
                } else {
                    gfArmed = 0;
                }
            } else {
                guNext = msNow + guInterval;
            }
            siginfo_t si = {};
            si.si_signo = SIGALRM;
            si.si_code = SI_TIMER;
            int rcRaise = __libc_back_signalRaiseInternal(pThrd, SIGALRM, &si, nullptr, 0);
            if (rcRaise)
                SIG_LOG("__libc_back_signalRaiseInternal -> %d\n", rcRaise);
        }
        __libc_back_signalSemRelease();
    }

    if (ghevTimer)
        closeEvent();
    stopTimer();
    gtidWorker = 0;
    SIG_LOG("ret void\n");
}

// Starts the timer thread with its event (semaphore held): 0 or an OS/2
// error.
APIRET createWorker()
{
    gfArmed = gfOneShot = 0;
    guInterval = guNext = 0;
    ghevTimer = 0;
    gfTerminate = 0;
    ghTimer = kNoTimer;
    HEV hev = 0;
    APIRET rc = DosCreateEventSem(nullptr, &hev, DC_SEM_SHARED, FALSE);
    if (rc) {
        ghevTimer = 0;
        return rc;
    }
    ghevTimer = hev;
    int tid = __libc_back_threadCreate(signalTimerWorkerThread, kStack, nullptr, 1);
    if (tid <= 0) {
        SIG_LOG("Failed to create timer thread! rc=%d\n", tid);
        ghevTimer = 0;
        DosCloseEventSem(hev);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    gtidWorker = tid;
    SIG_LOG("Create timer thread %d\n", tid);
    return NO_ERROR;
}

int signalTimerForkChild(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    (void)pForkHandle;
    if (enmOperation != __LIBC_FORK_OP_FORK_CHILD)
        return 0;
    // Alarms are not inherited: the child starts without timer or thread.
    gfArmed = gfOneShot = 0;
    guInterval = guNext = 0;
    ghTimer = kNoTimer;
    ghevTimer = 0;
    gtidWorker = 0;
    gfTerminate = 0;
    return 0;
}

}  // namespace

__LIBC_FORK_CHILD1(signalTimerForkChild, 0x0000000FU);

extern "C" int __libc_Back_signalTimer(int iWhich, const struct itimerval *pValue, struct itimerval *pOldValue)
{
    if (unsigned(iWhich) > ITIMER_PROF) {
        SIG_LOG("ret -EINVAL - Invalid timer iWhich=%d!\n", iWhich);
        return -EINVAL;
    }
    if (pValue
        && ((unsigned long)pValue->it_value.tv_sec > kMaxNumber || (unsigned long)pValue->it_value.tv_usec > kMaxNumber
            || (unsigned long)pValue->it_interval.tv_sec > kMaxNumber
            || (unsigned long)pValue->it_interval.tv_usec > kMaxNumber)) {
        SIG_LOG("Invalid Value! {.ti_value={.ti_sec=%ld, .ti_usec=%ld}, ti_interval={.ti_sec=%ld, .ti_usec=%ld}}\n",
                pValue->it_value.tv_sec, pValue->it_value.tv_usec, pValue->it_interval.tv_sec,
                pValue->it_interval.tv_usec);
        return -EINVAL;
    }
    if (!pValue && !pOldValue) {
        SIG_LOG("ret -EFAULT - both pointers are NULL - will fault on BSD!\n");
        return -EFAULT;
    }
    if (iWhich != ITIMER_REAL) {
        SIG_LOG("ret -ENOSYS - %s is not implemented on OS/2!\n",
                iWhich == ITIMER_VIRTUAL ? "ITIMER_VIRTUAL" : "ITIMER_PROF");
        return -ENOSYS;
    }
    unsigned uValue = pValue ? toMillis(pValue->it_value) : 0;
    unsigned uInterval = pValue ? toMillis(pValue->it_interval) : 0;
    if (int rc = __libc_back_signalSemRequest())
        return rc;

    if (pOldValue) {
        memset(pOldValue, 0, sizeof(*pOldValue));
        if (gfArmed) {
            int cLeft = int(guNext - os2MsCount());
            fromMillis(guInterval, pOldValue->it_interval);
            // Between an expiry and the thread's move of the next one the
            // time left is below zero: the timer is still armed.
            fromMillis(cLeft > 0 ? unsigned(cLeft) : 1, pOldValue->it_value);
        }
    }

    APIRET rc = NO_ERROR;
    if (pValue) {
        gfArmed = 0;
        __atomic_store_n(&gfOneShot, 0, __ATOMIC_RELEASE);
        rc = stopTimer();
        if (ghevTimer) {
            ULONG cPosts;
            DosResetEventSem(ghevTimer, &cPosts);
        }
        if (!rc && !isZero(pValue->it_value) && !gtidWorker)
            rc = createWorker();
        if (!rc && !isZero(pValue->it_value)) {
            HTIMER hTimer = kNoTimer;
            gfArmed = 1;
            guInterval = uInterval;
            if (uValue == uInterval) {
                guNext = os2MsCount() + uInterval + 1;
                rc = DosStartTimer(uInterval, ghevTimer, &hTimer);
            } else {
                __atomic_store_n(&gfOneShot, 1, __ATOMIC_RELEASE);
                guNext = os2MsCount() + uValue + 1;
                rc = DosAsyncTimer(uValue, ghevTimer, &hTimer);
            }
            if (rc) {
                gfArmed = 0;
                gfOneShot = 0;
            } else {
                __atomic_store_n(&ghTimer, hTimer, __ATOMIC_RELEASE);
            }
        }
    }
    __libc_back_signalSemRelease();
    if (rc == ERROR_TS_NOTIMER)
        return -EAGAIN;
    if (rc)
        return -__libc_native2errno(rc);
    if (pOldValue)
        SIG_LOG("ret 0 - old {.it_value={%ld, %ld}, .it_interval={%ld, %ld}}\n", pOldValue->it_value.tv_sec,
                pOldValue->it_value.tv_usec, pOldValue->it_interval.tv_sec, pOldValue->it_interval.tv_usec);
    return 0;
}

extern "C" void __libc_back_signalTimerNotifyTerm(void)
{
    if (!gtidWorker)
        return;
    gfTerminate = 1;
    gfArmed = 0;
    closeEvent();
    stopTimer();
    if (gtidWorker) {
        DosSleep(0);
        if (int tid = gtidWorker) {
            DosKillThread(TID(tid));
            gtidWorker = 0;
        }
    }
}
