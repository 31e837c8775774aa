// Asynchronous events: holding them while a thread must not be disturbed,
// dispatching them on the thread they belong to, and the interruptible
// waits they end (see async_events.h).
#include "async_events.h"

#include <errno.h>
#include <linux/futex.h>
#include <os2/exception.h>
#include <os2/process.h>
#include <signal.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "exception_dispatch.h"
#include "flag_process.h"
#include "hostutil.h"
#include "processstate.h"
#include "signals.h"
#include "thread_state.h"

// The one place where a wait can miss an interruption is between checking
// the thread's interrupted flag and entering the kernel. The host handler
// of the events sees an instruction pointer inside that window and moves it
// to the "interrupted" exit, so the check and the system call act as one.
//
// Two forms of the window. The plain one enters the kernel by int $0x80,
// which some hosts (virtual machines among them) make very slow: several
// microseconds a call. The fast one enters as the host's own system call
// page does, by the processor's syscall instruction: that page pushes ecx,
// edx and ebp, and the kernel returns from a fast entry into the page,
// which pops them and returns. The fast window pushes the same three below
// a return address of its own, so the page's return path comes back here.
// It is used only where the page holds exactly that sequence. A call the
// kernel restarts after a host handler goes back not into the window but
// to the page's int $0x80 (the restart of a fast entry); it is one of ours
// when the return address above the three words is the window's.
asm(R"(
    .macro  HIDDEN name
    .globl  \name
    .hidden \name
    .endm
    // Saves the registers the calls take and loads the arguments: the flag
    // into the register given, the call number and its four arguments.
    .macro  SYSCALL_ARGUMENTS flag
    pushl   %ebp
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    movl    20(%esp), \flag
    movl    24(%esp), %eax
    movl    28(%esp), %ebx
    movl    32(%esp), %ecx
    movl    36(%esp), %edx
    movl    40(%esp), %esi
    .endm
    .macro  SYSCALL_RETURN
    popl    %edi
    popl    %esi
    popl    %ebx
    popl    %ebp
    ret
    .endm

    .text
    .p2align 4
    HIDDEN  os2InterruptibleSyscall
    .type   os2InterruptibleSyscall, @function
os2InterruptibleSyscall:
    SYSCALL_ARGUMENTS %ebp
    xorl    %edi, %edi
    HIDDEN  os2SyscallWindowStart
os2SyscallWindowStart:
    cmpl    $0, (%ebp)
    jne     os2SyscallInterrupted
    int     $0x80
    HIDDEN  os2SyscallWindowEnd
os2SyscallWindowEnd:
    SYSCALL_RETURN
    HIDDEN  os2SyscallInterrupted
os2SyscallInterrupted:
    movl    $-4, %eax
    SYSCALL_RETURN
    .size   os2InterruptibleSyscall, .-os2InterruptibleSyscall

    .p2align 4
    HIDDEN  os2InterruptibleFastSyscall
    .type   os2InterruptibleFastSyscall, @function
os2InterruptibleFastSyscall:
    SYSCALL_ARGUMENTS %edi
    call    1f
    HIDDEN  os2FastSyscallReturn
os2FastSyscallReturn:
    SYSCALL_RETURN
1:  pushl   %ecx
    pushl   %edx
    pushl   %ebp
    HIDDEN  os2FastSyscallWindowStart
os2FastSyscallWindowStart:
    cmpl    $0, (%edi)
    jne     os2FastSyscallInterrupted
    xorl    %edi, %edi
    movl    %ecx, %ebp
    syscall
    HIDDEN  os2FastSyscallWindowEnd
os2FastSyscallWindowEnd:
    HIDDEN  os2FastSyscallInterrupted
os2FastSyscallInterrupted:
    popl    %ebp
    popl    %edx
    popl    %ecx
    movl    $-4, %eax
    ret
    .size   os2InterruptibleFastSyscall, .-os2InterruptibleFastSyscall

    // The return from a host handler (rt_sigreturn) by the fast entry; the
    // kernel takes every register from the frame, so nothing is pushed.
    .p2align 4
    HIDDEN  os2FastRtSigreturn
    .type   os2FastRtSigreturn, @function
os2FastRtSigreturn:
    movl    $173, %eax
    syscall
    .size   os2FastRtSigreturn, .-os2FastRtSigreturn
    .purgem HIDDEN
    .purgem SYSCALL_ARGUMENTS
    .purgem SYSCALL_RETURN
)");

extern "C" {
long os2InterruptibleSyscall(const volatile uint32_t *flag, long nr, long a1, long a2, long a3, long a4);
long os2InterruptibleFastSyscall(const volatile uint32_t *flag, long nr, long a1, long a2, long a3, long a4);
extern char os2SyscallWindowStart[], os2SyscallWindowEnd[], os2SyscallInterrupted[];
extern char os2FastSyscallWindowStart[], os2FastSyscallWindowEnd[], os2FastSyscallInterrupted[];
extern char os2FastSyscallReturn[];
void os2FastRtSigreturn();
}

namespace {

using SyscallEntry = long (*)(const volatile uint32_t *, long, long, long, long, long);

// The kernel's flag for a handler record that names its own return.
constexpr unsigned long kHostSaRestorer = 0x04000000;

// Where the kernel restarts a fast entry (the page's int $0x80).
uintptr_t gFastSyscallRestart;

// The fast window where the host's system call page enters by syscall and
// returns through the pops the window mirrors, else the plain one.
SyscallEntry chooseSyscallEntry()
{
    static const unsigned char kPushes[] = {0x51, 0x52, 0x55};            // push ecx, edx, ebp
    static const unsigned char kSyscall[] = {0x89, 0xCD, 0x0F, 0x05,       // mov ecx,ebp; syscall
                                             0xCD, 0x80,                   // int $0x80 (restarts)
                                             0x5D, 0x5A, 0x59, 0xC3};      // pop ebp, edx, ecx; ret
    const auto *p = reinterpret_cast<const unsigned char *>(getauxval(AT_SYSINFO));
    if (p == nullptr)
        return os2InterruptibleSyscall;
    for (int i = 0; i < 8 && memcmp(p, kPushes, sizeof(kPushes)) != 0; i++)
        p++;  // over the page's leading padding
    if (memcmp(p, kPushes, sizeof(kPushes)) != 0 || memcmp(p + sizeof(kPushes), kSyscall, sizeof(kSyscall)) != 0)
        return os2InterruptibleSyscall;
    gFastSyscallRestart = reinterpret_cast<uintptr_t>(p + sizeof(kPushes) + 4);
    return os2InterruptibleFastSyscall;
}

// The plain window until the platform's start-up has looked at the page.
SyscallEntry gSyscallEntry = os2InterruptibleSyscall;

__attribute__((constructor)) void pickSyscallEntry()
{
    gSyscallEntry = chooseSyscallEntry();
}

bool inWindow(uintptr_t eip, const char *start, const char *end)
{
    return eip >= reinterpret_cast<uintptr_t>(start) && eip < reinterpret_cast<uintptr_t>(end);
}

// The fast window, or its call about to be restarted in the host's page.
bool inFastWindow(const ucontext_t *uc)
{
    auto eip = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
    if (inWindow(eip, os2FastSyscallWindowStart, os2FastSyscallWindowEnd))
        return true;
    return eip == gFastSyscallRestart && gFastSyscallRestart != 0 &&
           reinterpret_cast<const uintptr_t *>(uc->uc_mcontext.gregs[REG_ESP])[3] ==
               reinterpret_cast<uintptr_t>(os2FastSyscallReturn);
}

}  // namespace

namespace os2 {

namespace {

// XCPT_SIGNAL kinds that were dispatched and not yet acknowledged: another
// of the same kind waits until DosAcknowledgeSignalException.
uint32_t gUnacknowledged;

constexpr uint32_t kSignalEvents = kEventSignalIntr | kEventSignalKill | kEventSignalBreak;

uint32_t signalNumberOf(uint32_t bit)
{
    return bit == kEventSignalIntr ? XCPT_SIGNAL_INTR : bit == kEventSignalKill ? XCPT_SIGNAL_KILLPROC : XCPT_SIGNAL_BREAK;
}

long rawFutex(const volatile uint32_t *word, int op, uint32_t val, const void *ts)
{
    return syscall(SYS_futex, word, op, val, ts, nullptr, 0);
}

// Stops the thread while suspensions are outstanding.
void suspendHere(ThreadEvents &ev)
{
    for (;;) {
        uint32_t n = __atomic_load_n(&ev.suspendCount, __ATOMIC_ACQUIRE);
        if (n == 0)
            return;
        rawFutex(&ev.suspendCount, FUTEX_WAIT_PRIVATE, n, nullptr);
    }
}

// Is an earlier dispatch still running below this stack pointer? A dispatch
// whose handler left by longjmp is recognised by a stack pointer above the
// one the dispatch started with, and forgotten.
bool dispatchRunning(ThreadEvents &ev, uintptr_t sp)
{
    if (ev.dispatchDepth == 0)
        return false;
    if (sp >= ev.dispatchEsp) {
        ev.dispatchDepth = 0;
        return false;
    }
    return true;
}

uint32_t deliverableBits(ThreadBlock *tb)
{
    uint32_t bits = __atomic_load_n(&tb->events.pending, __ATOMIC_ACQUIRE) & ~kEventSuspend;
    if (tb == gProcess.mainThread) {
        bits &= ~__atomic_load_n(&gUnacknowledged, __ATOMIC_ACQUIRE);
        // A process that runs its exit list takes no more signals.
        if (gProcess.pib->pib_flstatus & PS_ENDING_MASK)
            bits &= ~(kSignalEvents | kEventProcessFlag);
    }
    return bits;
}

// Takes the lowest deliverable event off the thread.
uint32_t takeEvent(ThreadBlock *tb)
{
    for (;;) {
        uint32_t bits = deliverableBits(tb);
        if (!bits)
            return 0;
        uint32_t bit = bits & -bits;
        uint32_t old = __atomic_fetch_and(&tb->events.pending, ~bit, __ATOMIC_ACQ_REL);
        if (old & bit)
            return bit;
    }
}

// Raises an asynchronous exception on the calling thread. uc: the host
// context the event interrupted, or null at the end of a platform call.
void raiseAsync(ULONG number, ULONG info0, ucontext_t *uc)
{
    EXCEPTIONREPORTRECORD rep;
    memset(&rep, 0, sizeof(rep));
    CONTEXTRECORD ctx;
    if (uc)
        contextFromHost(uc, &ctx);
    else
        captureContext(&ctx, __builtin_return_address(0), __builtin_frame_address(0));
    CONTEXTRECORD before = ctx;
    rep.ExceptionNum = number;
    rep.ExceptionAddress = reinterpret_cast<PVOID>(ctx.ctx_RegEip);
    rep.cParameters = 1;
    rep.ExceptionInfo[0] = info0;
    if (!dispatchException(&rep, &ctx))
        unhandledException(&rep, &ctx);
    if (uc)
        contextToHost(ctx, before, uc);
}

void deliver(ThreadBlock *tb, uint32_t bit, ucontext_t *uc)
{
    if (bit == kEventTerminate) {
        raiseAsync(XCPT_ASYNC_PROCESS_TERMINATE, tb->events.killerTid, uc);
    } else if (bit & kSignalEvents) {
        __atomic_fetch_or(&gUnacknowledged, bit, __ATOMIC_ACQ_REL);
        raiseAsync(XCPT_SIGNAL, signalNumberOf(bit), uc);
    } else if (bit == kEventProcessFlag) {
        deliverProcessFlags();
    }
}

// Dispatches every deliverable event of the calling thread.
// The thread's interruption mark waits while the events are dispatched: it
// may stand for the very events being dispatched (one held by a platform
// call that did not wait), and a wait inside their handlers must not end on
// it; an event that arrives during the dispatch marks the thread anew.
// Afterwards the mark is back, and set for what was dispatched.
void dispatchLoop(ThreadBlock *tb, ucontext_t *uc, bool markInterrupted)
{
    ThreadEvents &ev = tb->events;
    uint32_t wasMarked = 0;
    if (ev.dispatchDepth++ == 0) {
        ev.dispatchEsp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        wasMarked = __atomic_exchange_n(&ev.interrupted, 0, __ATOMIC_ACQ_REL);
    }
    bool any = false;
    while (uint32_t bit = takeEvent(tb)) {
        any = true;
        deliver(tb, bit, uc);
    }
    --ev.dispatchDepth;
    if (wasMarked || (any && markInterrupted))
        __atomic_store_n(&ev.interrupted, 1, __ATOMIC_RELEASE);
}

uintptr_t stackPointerOf(const ucontext_t *uc)
{
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_ESP]);
}

// An event has arrived for the calling thread (in a host handler).
void arrival(ThreadBlock *tb, ucontext_t *uc)
{
    ThreadEvents &ev = tb->events;
    if ((__atomic_load_n(&ev.pending, __ATOMIC_ACQUIRE) & kEventSuspend) && ev.platformDepth == 0) {
        __atomic_fetch_and(&ev.pending, ~kEventSuspend, __ATOMIC_ACQ_REL);
        suspendHere(ev);
    }
    if (!deliverableBits(tb) || tb->tib2.tib2_usMCCount > 0)
        return;  // nothing to do, or held until the must-complete section ends
    if (ev.platformDepth > 0) {
        // Held until the platform call ends; its wait ends now.
        __atomic_store_n(&ev.interrupted, 1, __ATOMIC_RELEASE);
        auto eip = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
        if (inWindow(eip, os2SyscallWindowStart, os2SyscallWindowEnd))
            uc->uc_mcontext.gregs[REG_EIP] = static_cast<greg_t>(reinterpret_cast<uintptr_t>(os2SyscallInterrupted));
        else if (inFastWindow(uc))
            uc->uc_mcontext.gregs[REG_EIP] =
                static_cast<greg_t>(reinterpret_cast<uintptr_t>(os2FastSyscallInterrupted));
        return;
    }
    if (dispatchRunning(ev, stackPointerOf(uc))) {
        // The running dispatch takes it next; a wait inside that dispatch
        // (a handler that waits) ends at once rather than sleep over it.
        __atomic_store_n(&ev.interrupted, 1, __ATOMIC_RELEASE);
        return;
    }
    dispatchLoop(tb, uc, true);
}

void onThreadEventSignal(int, siginfo_t *, void *ucv)
{
    enterHostHandler();
    int saved = errno;
    ThreadBlock *tb = currentThreadBlock();
    if (gProcess.ready && ownsThreadBlock(tb))
        arrival(tb, static_cast<ucontext_t *>(ucv));
    errno = saved;
}

void onProcessFlagSignal(int, siginfo_t *, void *ucv)
{
    enterHostHandler();
    int saved = errno;
    receiveProcessEvent(kEventProcessFlag, ucv);
    errno = saved;
}

void installAsyncHandler(int sig, void (*fn)(int, siginfo_t *, void *))
{
    // No deferral and an empty mask: a handler that leaves by longjmp
    // leaves the thread's host signal mask as it was.
    constexpr unsigned long kFlags = SA_SIGINFO | SA_NODEFER | SA_RESTART;
    if (gSyscallEntry == os2InterruptibleFastSyscall) {
        // These handlers run for every event of a thread: they return by
        // the fast entry too (the host library's return from a handler
        // enters the kernel by int $0x80). The kernel's own record.
        struct {
            void (*handler)(int, siginfo_t *, void *);
            unsigned long flags;
            void (*restorer)();
            uint32_t mask[2];
        } ksa = {fn, kFlags | kHostSaRestorer, os2FastRtSigreturn, {0, 0}};
        if (syscall(SYS_rt_sigaction, sig, &ksa, nullptr, sizeof(ksa.mask)) == 0)
            return;
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_sigaction = fn;
    sa.sa_flags = kFlags;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

}  // namespace

void PlatformCall::dispatchHeldEvents(bool callInterrupted)
{
    ThreadBlock *tb = currentThreadBlock();
    ThreadEvents &ev = tb->events;
    if (__atomic_load_n(&ev.pending, __ATOMIC_ACQUIRE) & kEventSuspend) {
        __atomic_fetch_and(&ev.pending, ~kEventSuspend, __ATOMIC_ACQ_REL);
        suspendHere(ev);
    }
    if (tb->tib2.tib2_usMCCount > 0 || !deliverableBits(tb))
        return;
    if (dispatchRunning(ev, reinterpret_cast<uintptr_t>(__builtin_frame_address(0)))) {
        __atomic_store_n(&ev.interrupted, 1, __ATOMIC_RELEASE);  // see arrival()
        return;
    }
    dispatchLoop(tb, nullptr, !callInterrupted);
}

void dispatchIfUnheld()
{
    ThreadBlock *tb = currentThreadBlock();
    ThreadEvents &ev = tb->events;
    if (ev.platformDepth > 0 || tb->tib2.tib2_usMCCount > 0 || !deliverableBits(tb))
        return;
    if (dispatchRunning(ev, reinterpret_cast<uintptr_t>(__builtin_frame_address(0)))) {
        __atomic_store_n(&ev.interrupted, 1, __ATOMIC_RELEASE);  // see arrival()
        return;
    }
    dispatchLoop(tb, nullptr, true);
}

void postThreadEvent(ThreadBlock *target, uint32_t bits, uint32_t killerTid)
{
    if (bits & kEventTerminate)
        __atomic_store_n(&target->events.killerTid, killerTid, __ATOMIC_RELEASE);
    __atomic_fetch_or(&target->events.pending, bits, __ATOMIC_SEQ_CST);
    // A thread that is still starting has no host id yet; it looks at its
    // events once it has one.
    if (pid_t host = __atomic_load_n(&target->hostTid, __ATOMIC_SEQ_CST))
        syscall(SYS_tgkill, getpid(), host, hostSignalThreadEvent());
}

void receiveProcessEvent(uint32_t bit, void *uc)
{
    ThreadBlock *main = gProcess.mainThread;
    if (!gProcess.ready || !main)
        return;
    __atomic_fetch_or(&main->events.pending, bit, __ATOMIC_ACQ_REL);
    if (currentThreadBlock() == main && ownsThreadBlock(main))
        arrival(main, static_cast<ucontext_t *>(uc));
    else
        syscall(SYS_tgkill, getpid(), main->hostTid, hostSignalThreadEvent());
}

void acknowledgeSignalEvent(uint32_t bit)
{
    __atomic_fetch_and(&gUnacknowledged, ~bit, __ATOMIC_ACQ_REL);
    ThreadBlock *main = gProcess.mainThread;
    if (!(__atomic_load_n(&main->events.pending, __ATOMIC_ACQUIRE) & bit))
        return;
    if (currentThreadBlock() == main)
        dispatchIfUnheld();  // inside the dispatch of the first one, its loop takes the next
    else
        syscall(SYS_tgkill, getpid(), main->hostTid, hostSignalThreadEvent());
}

void installAsyncEventHandlers()
{
    installAsyncHandler(hostSignalThreadEvent(), onThreadEventSignal);
    installAsyncHandler(hostSignalProcessFlag(), onProcessFlagSignal);
}

// ---- interruptible waits ----------------------------------------------------

long interruptibleSyscall(long nr, long a1, long a2, long a3, long a4)
{
    return gSyscallEntry(&currentThreadBlock()->events.interrupted, nr, a1, a2, a3, a4);
}

bool takeInterrupt()
{
    return __atomic_exchange_n(&currentThreadBlock()->events.interrupted, 0, __ATOMIC_ACQ_REL) != 0;
}

uint64_t deadlineAfter(uint32_t ms)
{
    return ms == 0xFFFFFFFFu ? kWaitForever : monotonicMs() + ms;
}

WaitEnd waitOnWord(const volatile uint32_t *word, uint32_t expected, bool shared, uint64_t deadlineMs)
{
    // The kernel's 32-bit futex takes the 32-bit timespec.
    struct {
        int32_t sec, nsec;
    } ts, *pts = nullptr;
    if (deadlineMs != kWaitForever) {
        uint64_t now = monotonicMs();
        if (now >= deadlineMs)
            return WaitEnd::TimedOut;
        uint64_t left = deadlineMs - now;
        ts.sec = static_cast<int32_t>(left / 1000);
        ts.nsec = static_cast<int32_t>(left % 1000) * 1000000;
        pts = &ts;
    }
    long r = interruptibleSyscall(SYS_futex, reinterpret_cast<long>(word), shared ? FUTEX_WAIT : FUTEX_WAIT_PRIVATE,
                                  static_cast<long>(expected), reinterpret_cast<long>(pts));
    if (r == -EINTR && takeInterrupt())
        return WaitEnd::Interrupted;
    if (r == -ETIMEDOUT)
        return WaitEnd::TimedOut;
    return WaitEnd::Woken;
}

void wakeWord(const volatile uint32_t *word, int count, bool shared)
{
    rawFutex(word, shared ? FUTEX_WAKE : FUTEX_WAKE_PRIVATE, static_cast<uint32_t>(count), nullptr);
}

}  // namespace os2

namespace os2 {

void threadServicesStart()
{
    threadTableStart();
    installAsyncEventHandlers();
    installConsoleSignals();
    installFaultHandlers();
    semaphoresStart();
}

}  // namespace os2
