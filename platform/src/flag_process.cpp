// Process flags: DosSetSigHandler and DosFlagProcess, the 16-bit entries
// DOSCALLS 14 and 15.
//
// Each process that installs a flag handler keeps a record in the
// instance, found by its slot in the process table: for each flag the
// action, whether a flag is pending (with its argument) and whether the
// handler is busy (called, not yet acknowledged). A sender marks the flag
// pending and wakes thread 1 of the target with the host signal
// hostSignalProcessFlag(); the target's signal handler calls the handler
// there. One flag may wait while the handler is busy; it arrives right
// after the acknowledgement. A second one with the same argument merges
// with it, one with another argument gets ERROR_SIGNAL_PENDING.
//
// Right to signal: any live process of the same machine instance may flag
// any other (OS/2 knows no owners of processes); processes of other
// instances cannot be reached at all.
#include <os2/errors.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "async_events.h"
#include "entries16.h"
#include "flag_process.h"
#include "hostutil.h"
#include "instance.h"
#include "processstate.h"
#include "signals.h"

namespace os2 {

namespace {

constexpr int kFlagCount = 3;                  // A, B, C
constexpr uint64_t kActionMask = 0x7;
constexpr uint64_t kPending = 0x100;
constexpr uint64_t kBusy = 0x200;
constexpr uint64_t kFlagMask = 0xFFFF;        // the action and the state bits

struct FlagRecord {
    uint32_t pid;                              // the owner; 0 while unset
    int32_t  hostPid;
    int32_t  hostTid;                          // thread 1
    uint32_t reserved;
    uint64_t hostStart;
    uint64_t word[kFlagCount];                 // action | kPending | kBusy | argument << 16 | sender << 32
};

FlagRecord *records()
{
    static FlagRecord *r = static_cast<FlagRecord *>(
        instanceSlotSection("processflags", sizeof(FlagRecord) * kMaxProcesses, 0, sizeof(FlagRecord)));
    return r;
}

FlagRecord *gOwn;                              // this process's record, once it has one
PTR16 gHandler[kFlagCount];                    // far addresses of the handlers
uint32_t gSender[kFlagCount];                  // the pid that sent the flag being handled
pthread_once_t gSignalOnce = PTHREAD_ONCE_INIT;

void wakeThreadOne(const FlagRecord &r) { tgkill(r.hostPid, r.hostTid, hostSignalProcessFlag()); }

void onProcessFlagSignal(int)
{
    enterHostHandler();
    deliverProcessFlags();
}

// The host signal goes to this delivery unless the asynchronous-event
// service has taken it over already.
void installFlagSignal()
{
    struct sigaction old;
    if (sigaction(hostSignalProcessFlag(), nullptr, &old) != 0)
        return;
    bool claimed = (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL;
    if (claimed)
        return;
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = onProcessFlagSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(hostSignalProcessFlag(), &sa, nullptr);
}

}  // namespace

// The one place where flags are delivered.
void deliverProcessFlags()
{
    FlagRecord *own = __atomic_load_n(&gOwn, __ATOMIC_ACQUIRE);
    if (!own)
        return;
    for (int flag = 0; flag < kFlagCount; ++flag) {
        uint64_t w = __atomic_load_n(&own->word[flag], __ATOMIC_ACQUIRE);
        for (;;) {
            if (!(w & kPending) || (w & kBusy) || (w & kActionMask) != SIGA_ACCEPT)
                break;
            uint64_t taken = (w & kActionMask) | kBusy;
            if (__atomic_compare_exchange_n(&own->word[flag], &w, taken, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
                PFNENTRY16 handler = entry16Handler(gHandler[flag]);
                uint8_t frame[4];
                uint16_t sigNum = uint16_t(SIG_PFLG_A + flag), arg = uint16_t(w >> 16);
                gSender[flag] = uint32_t(w >> 32);
                frame[0] = uint8_t(sigNum);
                frame[1] = uint8_t(sigNum >> 8);
                frame[2] = uint8_t(arg);
                frame[3] = uint8_t(arg >> 8);
                if (handler)
                    handler(frame, sizeof(frame));
                break;
            }
        }
    }
}

namespace {

// This process's record, set up on the first handler installation.
FlagRecord *ownRecord()
{
    static pthread_mutex_t setup = PTHREAD_MUTEX_INITIALIZER;
    if (FlagRecord *r = __atomic_load_n(&gOwn, __ATOMIC_ACQUIRE))
        return r;
    FlagRecord *all = records();
    if (!all || !gProcess.slot || !gProcess.mainThread)
        return nullptr;
    pthread_mutex_lock(&setup);
    if (gOwn) {
        pthread_mutex_unlock(&setup);
        return gOwn;
    }
    pthread_once(&gSignalOnce, installFlagSignal);
    FlagRecord *r = &all[gProcess.slot - instance().procs];
    __atomic_store_n(&r->pid, 0u, __ATOMIC_RELEASE);
    for (auto &w : r->word)
        __atomic_store_n(&w, 0u, __ATOMIC_RELAXED);
    r->hostPid = getpid();
    r->hostTid = gProcess.mainThread->hostTid;
    r->hostStart = gProcess.slot->hostStart;
    __atomic_store_n(&r->pid, uint32_t(gProcess.pid), __ATOMIC_RELEASE);
    __atomic_store_n(&gOwn, r, __ATOMIC_RELEASE);
    pthread_mutex_unlock(&setup);
    return r;
}

APIRET flagOne(uint16_t pid, int flag, uint16_t arg)
{
    FlagRecord *all = records();
    if (!all)
        return ERROR_INVALID_PROCID;
    size_t index;
    pid_t hostPid;
    uint64_t hostStart;
    {
        InstanceLock lock;
        ProcessSlot *s = slotByPid(pid);
        if (!s || s->state != SlotState::Running || !slotAlive(*s))
            return ERROR_INVALID_PROCID;
        index = size_t(s - instance().procs);
        hostPid = s->hostPid;
        hostStart = s->hostStart;
    }
    FlagRecord &r = all[index];
    if (__atomic_load_n(&r.pid, __ATOMIC_ACQUIRE) != pid || r.hostPid != hostPid || r.hostStart != hostStart)
        return NO_ERROR;  // no handler installed: the default action ignores flags
    uint64_t w = __atomic_load_n(&r.word[flag], __ATOMIC_ACQUIRE);
    for (;;) {
        uint64_t action = w & kActionMask;
        if (action == SIGA_ERROR)
            return ERROR_SIGNAL_REFUSED;
        if (action != SIGA_ACCEPT)
            return NO_ERROR;
        if (w & kPending) {
            if (uint16_t(w >> 16) != arg)
                return ERROR_SIGNAL_PENDING;
            break;  // the same flag is waiting already
        }
        uint64_t next = (w & kFlagMask) | kPending | (uint64_t(arg) << 16) | (uint64_t(uint32_t(gProcess.pid)) << 32);
        if (__atomic_compare_exchange_n(&r.word[flag], &w, next, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            break;
    }
    if (tgkill(hostPid, r.hostTid, hostSignalProcessFlag()) != 0)
        return ERROR_INVALID_PROCID;
    return NO_ERROR;
}

// The target and all its descendants, target first.
size_t subtree(uint16_t pid, uint16_t *out, size_t max)
{
    InstanceLock lock;
    size_t n = 0;
    out[n++] = pid;
    for (size_t i = 0; i < n; ++i)
        for (auto &s : instance().procs)
            if (s.state == SlotState::Running && s.ppid == out[i] && s.pid != out[i] && n < max)
                out[n++] = s.pid;
    return n;
}

}  // namespace

// DosSetSigHandler(handler far, previous handler far out, previous action
// far out, action, signal number): frame bytes 12, 8, 4, 2, 0.
ULONG APIENTRY entry16_DosSetSigHandler(const void *args, ULONG cb)
{
    os2::PlatformCall call;
    if (cb < 16)
        return ERROR_INVALID_PARAMETER;
    uint16_t sigNum = frameWord(args, 0), action = frameWord(args, 2);
    PTR16 fpHandler = frameFar(args, 12);
    void *prevAction, *prevHandler;
    if (farToFlat(frameFar(args, 4), sizeof(USHORT), &prevAction) != NO_ERROR ||
        farToFlat(frameFar(args, 8), sizeof(PTR16), &prevHandler) != NO_ERROR)
        return ERROR_INVALID_ADDRESS;
    if (sigNum < SIG_PFLG_A || sigNum > SIG_PFLG_C)
        return ERROR_INVALID_SIGNAL_NUMBER;
    if (action > SIGA_ACKNOWLEDGE)
        return ERROR_INVALID_FUNCTION;
    if (action == SIGA_ACCEPT && !entry16Handler(fpHandler))
        return ERROR_INVALID_ADDRESS;
    FlagRecord *own = ownRecord();
    if (!own)
        return ERROR_INVALID_FUNCTION;
    int flag = sigNum - SIG_PFLG_A;
    uint64_t w = __atomic_load_n(&own->word[flag], __ATOMIC_ACQUIRE);
    if (prevHandler)
        memcpy(prevHandler, &gHandler[flag], sizeof(PTR16));
    if (prevAction) {
        USHORT previous = USHORT(w & kActionMask);
        memcpy(prevAction, &previous, sizeof(previous));
    }
    if (action == SIGA_ACKNOWLEDGE) {
        w = __atomic_and_fetch(&own->word[flag], ~kBusy, __ATOMIC_ACQ_REL);
        if (w & kPending)
            wakeThreadOne(*own);
        return NO_ERROR;
    }
    if (action == SIGA_ACCEPT)
        gHandler[flag] = fpHandler;
    for (;;) {
        uint64_t next = (w & ~kActionMask) | action;
        if (action != SIGA_ACCEPT)
            next &= ~kPending;
        if (__atomic_compare_exchange_n(&own->word[flag], &w, next, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            w = next;
            break;
        }
    }
    if ((w & kPending) && !(w & kBusy))
        wakeThreadOne(*own);
    return NO_ERROR;
}

// The sender of the flag whose handler runs: valid inside the handler.
APIRET flagSender(uint16_t sigNum, uint32_t *pid)
{
    if (sigNum < SIG_PFLG_A || sigNum > SIG_PFLG_C)
        return ERROR_INVALID_SIGNAL_NUMBER;
    *pid = gSender[sigNum - SIG_PFLG_A];
    return NO_ERROR;
}

// DosFlagProcess(pid, scope, flag number, argument): frame bytes 6, 4, 2, 0.
ULONG APIENTRY entry16_DosFlagProcess(const void *args, ULONG cb)
{
    os2::PlatformCall call;
    if (cb < 8)
        return ERROR_INVALID_PARAMETER;
    uint16_t arg = frameWord(args, 0), flagNum = frameWord(args, 2), scope = frameWord(args, 4),
             pid = frameWord(args, 6);
    if (flagNum > PFLG_C)
        return ERROR_INVALID_FLAG_NUMBER;
    if (scope != FLGP_SUBTREE && scope != FLGP_PID)
        return ERROR_INVALID_FUNCTION;
    if (pid == 0)
        return ERROR_INVALID_PROCID;
    APIRET rc = flagOne(pid, flagNum, arg);
    if (rc == ERROR_INVALID_PROCID || scope == FLGP_PID)
        return rc;
    uint16_t tree[kMaxProcesses];
    size_t n = subtree(pid, tree, kMaxProcesses);
    for (size_t i = 1; i < n; ++i)
        flagOne(tree[i], flagNum, arg);
    return rc;
}

}  // namespace os2

extern "C" OS2API APIRET APIENTRY os2QueryFlagSender(ULONG ulSigNum, PPID ppid)
{
    uint32_t pid = 0;
    APIRET rc = os2::flagSender(uint16_t(ulSigNum > 0xFFFF ? 0 : ulSigNum), &pid);
    if (rc == NO_ERROR)
        *ppid = pid;
    return rc;
}
