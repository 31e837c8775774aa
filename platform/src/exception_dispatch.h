// Between the exception services: dispatching down a thread's chain,
// contexts, and the end of an exception no handler continues.
#pragma once

#include <os2/exception.h>
#include <stddef.h>
#include <stdint.h>
#include <ucontext.h>

namespace os2 {

// The result code a process ends with after a trap (with TC_TRAP).
constexpr uint32_t kTrapResult = 255;

// Walks the calling thread's registration chain from fs:[0], newest first.
// Returns true when a handler answered XCPT_CONTINUE_EXECUTION (the context
// may then hold its changes).
bool dispatchException(PEXCEPTIONREPORTRECORD report, PCONTEXTRECORD context);

// The end of an exception that no handler continued: XCPT_SIGNAL ends the
// process as killed, XCPT_ASYNC_PROCESS_TERMINATE ends the thread, and
// everything else ends the process with TC_TRAP after a register report on
// standard error.
[[noreturn]] void unhandledException(PEXCEPTIONREPORTRECORD report, PCONTEXTRECORD context);

// Host contexts and OS/2 context records.
void contextFromHost(const ucontext_t *uc, PCONTEXTRECORD context);
// Writes back what a handler changed (before: the record as it was given).
void contextToHost(const CONTEXTRECORD &context, const CONTEXTRECORD &before, ucontext_t *uc);
// The calling thread's state now, as far as it can be told from C++.
void captureContext(PCONTEXTRECORD context, void *returnAddress, void *frame);

// Installs the host handlers that turn faults into OS/2 exceptions; they
// run on the faulting thread's fault stack, so that a thread whose own
// stack is used up still gets its exception. Gives the main thread its
// fault stack.
void installFaultHandlers();

// The fault stack of a thread: the stack the dispatch of its faults runs
// on, kFaultStackSize bytes above a guard page of its own. Given by the
// thread itself (useFaultStack), before it may fault; the memory is the
// thread's until it ends.
constexpr size_t kFaultGuardSize = 0x1000;
constexpr size_t kFaultStackSize = 0xE000;
void useFaultStack(void *low, size_t size);

// Reads or writes caller memory without faulting: false when some byte of
// the range is not accessible that way.
bool probeRead(const void *p, size_t n);
bool probeWrite(void *p, size_t n);

}  // namespace os2
