// Asynchronous events: OS/2 exceptions and notices that arrive from outside
// the thread (DosKillThread, DosKillProcess, console signals,
// DosSendSignalException, process flags, suspension) as host real-time
// signals, and are dispatched on the right thread at a safe point.
//
// An event for a thread is a bit in its ThreadEvents::pending. It is held
//   - while the thread's must-complete count (tib2_usMCCount) is above 0,
//   - while the thread runs a platform call (a PlatformCall guard is alive),
//   - while an earlier event is being dispatched on the thread,
// and dispatched when the last of these ends. An event held by a platform
// call also ends the call's interruptible wait at once (ERROR_INTERRUPT),
// and the event is dispatched before the call returns. An event that was
// dispatched while the thread ran its own code marks the thread as
// interrupted, so that its next interruptible wait ends at once: a wake-up
// that lands just before a wait is not lost.
//
// Process-wide events (XCPT_SIGNAL, process flags) go to thread 1.
#pragma once

#include <stdint.h>
#include <ucontext.h>

#include "processstate.h"
#include "threadblock.h"

namespace os2 {

enum : uint32_t {
    kEventTerminate   = 1u << 0,   // XCPT_ASYNC_PROCESS_TERMINATE, from DosKillThread
    kEventSignalIntr  = 1u << 1,   // XCPT_SIGNAL with XCPT_SIGNAL_INTR
    kEventSignalKill  = 1u << 2,   // XCPT_SIGNAL with XCPT_SIGNAL_KILLPROC
    kEventSignalBreak = 1u << 3,   // XCPT_SIGNAL with XCPT_SIGNAL_BREAK
    kEventProcessFlag = 1u << 4,   // a process flag for the handler of DosSetSigHandler
    kEventSuspend     = 1u << 5,   // DosSuspendThread
};

// Installs the host handlers of the asynchronous events and the faults,
// and sets up the main thread. Called once by the platform's start-up.
void threadServicesStart();

// Marks the calling thread as running a platform call for its lifetime.
// Events for the thread are held until the outermost guard ends; then they
// are dispatched (the guard's destructor may run exception handlers, which
// may leave by longjmp: create guards only where that is safe). Before the
// platform has started there is no thread block and no event, and a host
// thread the platform did not start gets no event: there the guard does
// nothing (it would race the block's owner for the count).
class PlatformCall {
public:
    PlatformCall() : ev_(gProcess.ready && tOwnsThreadBlock ? &currentThreadBlock()->events : nullptr)
    {
        if (ev_)
            ++ev_->platformDepth;
    }
    ~PlatformCall()
    {
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
        if (ev_ && --ev_->platformDepth == 0 && __atomic_load_n(&ev_->pending, __ATOMIC_RELAXED))
            dispatchHeldEvents(interrupted_);
    }
    // The call returns ERROR_INTERRUPT for the events it holds: their
    // dispatch does not mark the thread as interrupted once more.
    void markInterrupted() { interrupted_ = true; }
    PlatformCall(const PlatformCall &) = delete;
    PlatformCall &operator=(const PlatformCall &) = delete;

private:
    static void dispatchHeldEvents(bool callInterrupted);
    ThreadEvents *ev_;
    bool interrupted_ = false;
};

// Sends events to a thread of this process (bits of kEvent*). killerTid is
// the ExceptionInfo[0] of kEventTerminate.
void postThreadEvent(ThreadBlock *target, uint32_t bits, uint32_t killerTid = 0);

// A process-wide event that arrived by a host signal on the current thread
// (uc: the signal's context): handed to thread 1.
void receiveProcessEvent(uint32_t bit, void *uc);

// A signal exception (XCPT_SIGNAL_INTR, _KILLPROC or _BREAK) that arrived
// by a host signal: queued for thread 1. The kill path of DosKillProcess
// ends here.
void receiveSignalException(uint32_t signalNumber, void *uc);

// Dispatches what is held for the calling thread if nothing holds it any
// more (after DosExitMustComplete).
void dispatchIfUnheld();

// Between the asynchronous-event files.
uint32_t signalEventBit(uint32_t signalNumber);    // 0 for a number that is no signal exception
void acknowledgeSignalEvent(uint32_t bit);
void installAsyncEventHandlers();
void installConsoleSignals();

// Process flags: the module service's DosFlagProcess marks the flag in the
// target's record and sends hostSignalProcessFlag() to it. The platform's
// handler of that signal makes it a kEventProcessFlag for thread 1, held
// like every event, and dispatches it by calling deliverProcessFlags()
// (flag_process.h) on thread 1, outside platform calls and must-complete
// sections.

// ---- interruptible waits ----------------------------------------------------

constexpr uint64_t kWaitForever = ~uint64_t(0);

enum class WaitEnd { Woken, TimedOut, Interrupted };

// Waits while *word == expected (a futex; shared for words in memory that
// other processes map) until deadlineMs of monotonicMs(), or kWaitForever.
// Ends with Interrupted, and takes the interruption, when an event for the
// thread arrives before or during the wait.
WaitEnd waitOnWord(const volatile uint32_t *word, uint32_t expected, bool shared, uint64_t deadlineMs);
void wakeWord(const volatile uint32_t *word, int count, bool shared);

// The deadline of a time-out in milliseconds (0xFFFFFFFF: for ever).
uint64_t deadlineAfter(uint32_t ms);

// A host system call that an event for the calling thread interrupts:
// returns -EINTR at once when the thread is already interrupted, and the
// call's own result otherwise (-EINTR when an event arrived during it).
// The interruption stays set; takeInterrupt() consumes it.
long interruptibleSyscall(long nr, long a1, long a2, long a3, long a4);
bool takeInterrupt();

}  // namespace os2
