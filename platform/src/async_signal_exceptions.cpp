// Signal exceptions between processes and from the console: XCPT_SIGNAL on
// thread 1 for DosKillProcess, DosSendSignalException, Ctrl-C (host SIGINT),
// Ctrl-Break (host SIGQUIT, the terminal's Ctrl-\) and a host SIGTERM.
//
// The console's signals reach every process of the terminal's foreground
// group; of the processes of one session that asked for the signal focus
// (DosSetSignalExceptionFocus) only the one that asked last takes them,
// and when none did, each takes them. The focus requests live in the
// instance section "signalfocus".
#include <errno.h>
#include <os2/errors.h>
#include <os2/exception.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "async_events.h"
#include "hostutil.h"
#include "instance.h"
#include "processstate.h"
#include "signals.h"

namespace os2 {

namespace {

constexpr uint32_t kMaxFocus = 256;

struct FocusEntry {
    uint32_t session;
    uint32_t pid;           // 0: free
    int32_t  hostPid;
    uint32_t order;         // later requests have higher orders
    uint64_t hostStart;
};

struct FocusSection {
    pthread_mutex_t lock;   // robust: guards changes; the host handlers only read
    uint32_t        ready;
    uint32_t        nextOrder;
    FocusEntry      entries[kMaxFocus];
};

FocusSection *gFocus;
uint32_t gFocusCount;       // this process's requests

uint32_t ownSession() { return gProcess.slot ? gProcess.slot->sessionId : 0; }

// By the process table, without reading host files: a start looks at the
// entries of every other process of the instance.
bool entryAlive(const FocusEntry &e)
{
    return processAliveByPid(uint16_t(e.pid), e.hostPid, e.hostStart);
}

// Does another live process of this session hold the focus? Read without
// the lock: a host handler asks.
bool focusElsewhere()
{
    if (!gFocus)
        return false;
    uint32_t session = ownSession();
    const FocusEntry *holder = nullptr;
    for (const FocusEntry &e : gFocus->entries) {
        if (!__atomic_load_n(&e.pid, __ATOMIC_ACQUIRE) || e.session != session)
            continue;
        if ((!holder || e.order > holder->order) && (e.pid == gProcess.pid || entryAlive(e)))
            holder = &e;
    }
    return holder && holder->pid != gProcess.pid;
}

// Records or drops this process's focus request.
void setFocusEntry(bool on)
{
    if (!gFocus)
        return;
    lockRobust(&gFocus->lock);
    FocusEntry *mine = nullptr, *free = nullptr;
    for (FocusEntry &e : gFocus->entries) {
        if (e.pid == gProcess.pid && e.hostPid == getpid())
            mine = &e;
        else if (!e.pid || !entryAlive(e))
            free = free ? free : &e;
    }
    if (on) {
        FocusEntry *e = mine ? mine : free;
        if (e) {
            e->session = ownSession();
            e->hostPid = getpid();
            e->hostStart = ownHostStartTime();
            e->order = ++gFocus->nextOrder;
            __atomic_store_n(&e->pid, gProcess.pid, __ATOMIC_RELEASE);
        }
    } else if (mine) {
        __atomic_store_n(&mine->pid, 0, __ATOMIC_RELEASE);
    }
    unlockRobust(&gFocus->lock);
}

void onConsoleSignal(int sig, siginfo_t *, void *uc)
{
    enterHostHandler();
    int saved = errno;
    if (sig == SIGTERM)
        receiveSignalException(XCPT_SIGNAL_KILLPROC, uc);
    else if (!focusElsewhere())
        receiveSignalException(sig == SIGINT ? XCPT_SIGNAL_INTR : XCPT_SIGNAL_BREAK, uc);
    errno = saved;
}

}  // namespace

uint32_t signalEventBit(uint32_t signalNumber)
{
    switch (signalNumber) {
    case XCPT_SIGNAL_INTR:     return kEventSignalIntr;
    case XCPT_SIGNAL_KILLPROC: return kEventSignalKill;
    case XCPT_SIGNAL_BREAK:    return kEventSignalBreak;
    default:                   return 0;
    }
}

void receiveSignalException(uint32_t signalNumber, void *uc)
{
    if (uint32_t bit = signalEventBit(signalNumber))
        receiveProcessEvent(bit, uc);
}

void installConsoleSignals()
{
    auto *section = static_cast<FocusSection *>(instanceSection("signalfocus", sizeof(FocusSection)));
    if (section) {
        InstanceLock lock;
        if (!section->ready) {
            initRobustMutex(&section->lock);
            section->ready = 1;
        }
    }
    gFocus = section;

    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_sigaction = onConsoleSignal;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGQUIT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace os2

using namespace os2;

extern "C" {

OS2API APIRET APIENTRY DosSendSignalException(PID pid, ULONG ulException)
{
    os2::PlatformCall call;
    if (ulException != XCPT_SIGNAL_INTR && ulException != XCPT_SIGNAL_BREAK)
        return ERROR_INVALID_FUNCTION;
    pid_t target;
    {
        InstanceLock lock;
        ProcessSlot *s = slotByPid(pid);
        if (!s || s->state != SlotState::Running || !slotAlive(*s))
            return ERROR_INVALID_PROCID;
        target = s->hostPid;
    }
    union sigval v;
    v.sival_int = static_cast<int>(ulException);
    if (sigqueue(target, hostSignalKillProcess(), v) != 0)
        return ERROR_INVALID_PROCID;
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosAcknowledgeSignalException(ULONG ulSignal)
{
    uint32_t bit = signalEventBit(ulSignal);
    if (!bit)
        return ERROR_INVALID_SIGNAL_NUMBER;
    acknowledgeSignalEvent(bit);
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosSetSignalExceptionFocus(BOOL32 fFocus, PULONG pulTimes)
{
    os2::PlatformCall call;
    uint32_t n;
    if (fFocus == SIG_SETFOCUS) {
        n = __atomic_load_n(&gFocusCount, __ATOMIC_ACQUIRE);
        if (n == 0xFFFF)
            return ERROR_NESTING_NOT_ALLOWED;
        n = __atomic_add_fetch(&gFocusCount, 1, __ATOMIC_ACQ_REL);
        setFocusEntry(true);  // the latest request of the session holds the focus
    } else if (fFocus == SIG_UNSETFOCUS) {
        uint32_t cur = __atomic_load_n(&gFocusCount, __ATOMIC_ACQUIRE);
        do {
            if (cur == 0)
                return ERROR_ALREADY_RESET;
        } while (!__atomic_compare_exchange_n(&gFocusCount, &cur, cur - 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
        n = cur - 1;
        if (n == 0)
            setFocusEntry(false);
    } else {
        return ERROR_INVALID_PARAMETER;
    }
    if (pulTimes)
        *pulTimes = n;
    return NO_ERROR;
}

}  // extern "C"
