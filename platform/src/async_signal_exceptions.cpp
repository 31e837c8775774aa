// Signal exceptions between processes and from the console: XCPT_SIGNAL on
// thread 1 for DosKillProcess, DosSendSignalException, Ctrl-C (host SIGINT),
// Ctrl-Break (host SIGQUIT, the terminal's Ctrl-\) and a host SIGTERM.
#include <errno.h>
#include <os2/errors.h>
#include <os2/exception.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "async_events.h"
#include "instance.h"
#include "processstate.h"
#include "signals.h"

namespace os2 {

namespace {

uint32_t gFocusCount;

void onConsoleSignal(int sig, siginfo_t *, void *uc)
{
    int saved = errno;
    receiveSignalException(sig == SIGINT ? XCPT_SIGNAL_INTR : sig == SIGQUIT ? XCPT_SIGNAL_BREAK : XCPT_SIGNAL_KILLPROC,
                           uc);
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
    uint32_t n;
    if (fFocus == SIG_SETFOCUS) {
        n = __atomic_load_n(&gFocusCount, __ATOMIC_ACQUIRE);
        if (n == 0xFFFF)
            return ERROR_NESTING_NOT_ALLOWED;
        n = __atomic_add_fetch(&gFocusCount, 1, __ATOMIC_ACQ_REL);
    } else if (fFocus == SIG_UNSETFOCUS) {
        uint32_t cur = __atomic_load_n(&gFocusCount, __ATOMIC_ACQUIRE);
        do {
            if (cur == 0)
                return ERROR_ALREADY_RESET;
        } while (!__atomic_compare_exchange_n(&gFocusCount, &cur, cur - 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
        n = cur - 1;
    } else {
        return ERROR_INVALID_PARAMETER;
    }
    if (pulTimes)
        *pulTimes = n;
    return NO_ERROR;
}

}  // extern "C"
