// DosSetPriority: the class and level of threads, kept in tib2_ulpri as
// class << 8 | level. The host scheduler is left alone; the books are what
// OS/2 programs read back.
#include <os2/errors.h>
#include <os2/infoseg.h>
#include <os2/thread.h>

#include "async_events.h"
#include "instance.h"
#include "layout.h"
#include "processstate.h"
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

}  // namespace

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
    if (id != 0 && id != gProcess.pid) {
        // Another process keeps its own books; it must exist.
        InstanceLock lock;
        ProcessSlot *s = slotByPid(id);
        return s && s->state == SlotState::Running && slotAlive(*s) ? NO_ERROR : ERROR_INVALID_PROCID;
    }
    for (uint32_t tid = 1; tid <= kMaxThreads; ++tid)
        if (ThreadBlock *tb = threadBlockOf(tid))
            setPriority(tb, ulClass, delta);
    return NO_ERROR;
}
