// The per-thread block of the platform. FS points at it: the TIB comes
// first, so fs:[0] is the head of the exception-registration chain, and the
// TIB2 follows it directly (os2CurrentTib relies on that).
#pragma once

#include <os2/process.h>
#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

namespace os2 {

constexpr size_t kThreadBlockSize = 0x800;
constexpr size_t kTlmWords = 32;        // thread-local memory words of DosAllocThreadLocalMemory

// What the thread, exception and asynchronous-event services keep for one
// thread (thread_state.h and async_events.h say how they are used).
struct ThreadEvents {
    uint32_t   platformDepth;   // > 0 while the thread runs a platform call: events wait
    uint32_t   pending;         // events held for the thread (async_events.h)
    uint32_t   interrupted;     // the next interruptible wait ends with ERROR_INTERRUPT
    uint32_t   killerTid;       // ExceptionInfo[0] of a held XCPT_ASYNC_PROCESS_TERMINATE
    uint32_t   suspendCount;    // futex: suspensions not yet resumed
    uint32_t   sleepWord;       // futex the thread sleeps on; nobody changes it
    uint32_t   dispatchDepth;   // asynchronous dispatches running on the thread
    uintptr_t  dispatchEsp;     // the stack pointer of the outermost one
    uint32_t   faultDepth;      // synchronous dispatches running on the thread
    uintptr_t  faultEsp;
    uint32_t   started;         // started by DosCreateThread: it ends through exitJump
    sigjmp_buf exitJump;
    sigjmp_buf *probe;          // a platform probe of caller memory is running
};

struct ThreadBlock {
    TIB   tib;
    TIB2  tib2;
    pid_t hostTid;
    void *hostThread;                   // pthread_t of the thread
    // Room for the services that keep per-thread state here (threads,
    // semaphores, exceptions); kept zero until they claim it.
    unsigned char serviceArea[0x400];
    ThreadEvents events;
    // Thread-local memory: every thread's words live at the same offset of
    // its own block, and the inline accessor reads them FS-relative.
    ULONG tlm[kTlmWords];
};

static_assert(offsetof(ThreadBlock, tib2) == sizeof(TIB), "TIB2 must follow the TIB");
static_assert(offsetof(TIB, tib_ptib2) == 12, "tib_ptib2 is read as fs:[12]");
static_assert(sizeof(ThreadBlock) <= kThreadBlockSize, "thread block too large");

// Points the calling thread's TIB selector (GDT entry 13) at its block and
// loads FS with it.
void bindThreadBlock(ThreadBlock *block);

// True in the host threads that own the block FS points at: the main
// thread and the threads of DosCreateThread. Any other host thread
// inherits its creator's selector, and so its creator's block, but takes no
// part in that block's events.
extern __thread bool tOwnsThreadBlock __attribute__((tls_model("initial-exec")));

// The calling thread's block, read through FS.
inline ThreadBlock *currentThreadBlock()
{
    return reinterpret_cast<ThreadBlock *>(os2CurrentTib());
}

}  // namespace os2
