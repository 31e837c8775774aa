// DosSetPriority: the class and level of threads, kept in tib2_ulpri as
// class << 8 | level. The host scheduler is left alone; the books are what
// OS/2 programs read back.
//
// Another process may be changed only by an ancestor (ERROR_NOT_DESCENDANT
// otherwise). The request reaches it as a queued host signal whose value
// holds the class and delta; its handler changes the books of all its
// threads. A target still starting, before it takes such signals, finds
// the last request in its process slot when it starts taking them.
#include <os2/errors.h>
#include <os2/infoseg.h>
#include <os2/thread.h>
#include <signal.h>
#include <string.h>

#include "async_events.h"
#include "hostutil.h"
#include "instance.h"
#include "layout.h"
#include "processstate.h"
#include "signals.h"
#include "thread_state.h"

namespace os2 {

namespace {

constexpr ULONG kMaxLevel = 31;

// The priority of a thread after the change; false when delta does not fit.
bool changedPriority(ULONG now, ULONG cls, LONG delta, ULONG *out)
{
    ULONG curClass = (now >> 8) & 0xFF, curLevel = now & 0xFF;
    LONG level;
    if (cls == PRTYC_NOCHANGE) {
        level = LONG(curLevel) + delta;
        if (level < 0)
            level = 0;
        if (level > LONG(kMaxLevel))
            level = kMaxLevel;
        cls = curClass;
    } else {
        // With a class, delta is the level within it.
        if (delta < 0 || delta > LONG(kMaxLevel))
            return false;
        level = delta;
    }
    *out = (cls << 8) | ULONG(level);
    return true;
}

void setPriority(ThreadBlock *tb, ULONG cls, LONG delta)
{
    ULONG pri;
    if (changedPriority(tb->tib2.tib2_ulpri, cls, delta, &pri)) {
        tb->tib2.tib2_ulpri = pri;
        if (tb == gProcess.mainThread)
            OS2_PLATFORM_LIS->prtyCurrent = static_cast<USHORT>(pri);
    }
}

void setProcessPriority(ULONG cls, LONG delta)
{
    for (uint32_t tid = 1; tid <= kMaxThreads; ++tid)
        if (ThreadBlock *tb = threadBlockOf(tid))
            setPriority(tb, cls, delta);
}

// A request as one word: present, class, delta + 31.
constexpr uint32_t kRequestPresent = 0x80000000u;
uint32_t encodeRequest(ULONG cls, LONG delta) { return kRequestPresent | cls << 8 | uint32_t(delta + 31); }
void applyRequest(uint32_t w)
{
    if (w & kRequestPresent)
        setProcessPriority((w >> 8) & 0xFF, LONG(w & 0xFF) - 31);
}

void onPrioritySignal(int, siginfo_t *si, void *)
{
    enterHostHandler();
    applyRequest(uint32_t(si->si_value.sival_int));
}

// Whether pid descends from ancestor (instance lock held).
bool descendsFrom(const ProcessSlot &target, uint32_t ancestor)
{
    const ProcessSlot *s = &target;
    for (uint32_t depth = 0; depth < kMaxProcesses && s->ppid != 0; ++depth) {
        if (s->ppid == ancestor)
            return true;
        s = slotByPid(s->ppid);
        if (!s || s->state != SlotState::Running)
            return false;
    }
    return false;
}

// Hands the request to a live process (instance lock held).
void requestPriority(ProcessSlot &s, uint32_t w)
{
    if (!s.priorityReady) {
        s.priorityPending = w;
        return;
    }
    union sigval v;
    v.sival_int = int(w);
    sigqueue(s.hostPid, hostSignalPriority(), v);
}

bool running(const ProcessSlot *s)
{
    return s && (s->state == SlotState::Running || s->state == SlotState::Starting) && slotAlive(*s);
}

}  // namespace

void installPrioritySignal()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_sigaction = onPrioritySignal;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(hostSignalPriority(), &sa, nullptr);
    InstanceLock lock;
    ProcessSlot &self = *gProcess.slot;
    self.priorityReady = 1;
    applyRequest(self.priorityPending);
    self.priorityPending = 0;
}

}  // namespace os2

using namespace os2;

extern "C" OS2API APIRET APIENTRY DosSetPriority(ULONG scope, ULONG ulClass, LONG delta, ULONG id)
{
    PlatformCall call;
    if (scope != PRTYS_PROCESS && scope != PRTYS_PROCESSTREE && scope != PRTYS_THREAD)
        return ERROR_INVALID_SCOPE;
    if (ulClass > PRTYC_FOREGROUNDSERVER)
        return ERROR_INVALID_PCLASS;
    if (delta < PRTYD_MINIMUM || delta > PRTYD_MAXIMUM || (ulClass != PRTYC_NOCHANGE && delta < 0))
        return ERROR_INVALID_PDELTA;
    if (scope == PRTYS_THREAD) {
        ThreadBlock *tb = id == 0 ? currentThreadBlock() : threadBlockOf(id);
        if (!tb)
            return ERROR_INVALID_THREADID;
        setPriority(tb, ulClass, delta);
        return NO_ERROR;
    }
    const uint32_t target = id == 0 ? gProcess.pid : id;
    InstanceLock lock;
    ProcessSlot *s = slotByPid(target);
    if (target != gProcess.pid) {
        if (!running(s))
            return ERROR_INVALID_PROCID;
        if (!descendsFrom(*s, gProcess.pid))
            return ERROR_NOT_DESCENDANT;
    }
    const uint32_t w = encodeRequest(ulClass, delta);
    if (target == gProcess.pid)
        setProcessPriority(ulClass, delta);
    else
        requestPriority(*s, w);
    if (scope == PRTYS_PROCESSTREE)
        for (auto &other : instance().procs)
            if (&other != s && running(&other) && descendsFrom(other, target))
                requestPriority(other, w);
    return NO_ERROR;
}
