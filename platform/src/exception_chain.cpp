// The exception-registration chain of a thread (fs:[0]): setting and
// unsetting handlers, raising, unwinding, and the dispatch down the chain.
//
// A handler may leave by longjmp. As on OS/2, whoever jumps unwinds the
// records it leaves behind first (DosUnwindException up to the record of
// the frame it returns to, as the library's longjmp does); the platform's
// own state of the dispatch it leaves needs nothing (see exception_faults
// and async_events).
#include <os2/errors.h>
#include <os2/exception.h>
#include <dlfcn.h>
#include <os2/process.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "exception_dispatch.h"
#include "processstate.h"
#include "thread_state.h"

namespace os2 {

namespace {

using Record = EXCEPTIONREGISTRATIONRECORD;

// Longer chains are taken for broken ones (a record linked to itself).
constexpr unsigned kMaxChain = 4096;

Record *&chainHead(ThreadBlock *tb)
{
    return reinterpret_cast<Record *&>(tb->tib.tib_pexchain);
}

bool endOfChain(const Record *r)
{
    return r == END_OF_CHAIN || r == nullptr;
}

// A record the dispatcher can follow: readable, with a handler.
bool usableRecord(const Record *r)
{
    return (reinterpret_cast<uintptr_t>(r) & 3) == 0 && probeRead(r, sizeof(*r)) && r->ExceptionHandler;
}

// Takes a record out of the chain; false when it is not in it.
bool unlinkRecord(ThreadBlock *tb, Record *reg)
{
    unsigned n = 0;
    for (Record **link = &chainHead(tb); !endOfChain(*link) && n < kMaxChain; link = &(*link)->prev_structure, ++n) {
        if (*link == reg) {
            *link = reg->prev_structure;
            return true;
        }
        if (!usableRecord(*link))
            break;
    }
    return false;
}

const char *exceptionName(ULONG num)
{
    switch (num) {
    case XCPT_GUARD_PAGE_VIOLATION:     return "guard page violation";
    case XCPT_ACCESS_VIOLATION:         return "access violation";
    case XCPT_ILLEGAL_INSTRUCTION:      return "illegal instruction";
    case XCPT_INVALID_LOCK_SEQUENCE:    return "invalid lock sequence";
    case XCPT_NONCONTINUABLE_EXCEPTION: return "noncontinuable exception";
    case XCPT_ARRAY_BOUNDS_EXCEEDED:    return "array bounds exceeded";
    case XCPT_FLOAT_DENORMAL_OPERAND:   return "float denormal operand";
    case XCPT_FLOAT_DIVIDE_BY_ZERO:     return "float divide by zero";
    case XCPT_FLOAT_INEXACT_RESULT:     return "float inexact result";
    case XCPT_FLOAT_INVALID_OPERATION:  return "float invalid operation";
    case XCPT_FLOAT_OVERFLOW:           return "float overflow";
    case XCPT_FLOAT_STACK_CHECK:        return "float stack check";
    case XCPT_FLOAT_UNDERFLOW:          return "float underflow";
    case XCPT_INTEGER_DIVIDE_BY_ZERO:   return "integer divide by zero";
    case XCPT_INTEGER_OVERFLOW:         return "integer overflow";
    case XCPT_PRIVILEGED_INSTRUCTION:   return "privileged instruction";
    case XCPT_DATATYPE_MISALIGNMENT:    return "datatype misalignment";
    case XCPT_BREAKPOINT:               return "breakpoint";
    case XCPT_SINGLE_STEP:              return "single step";
    default:                            return "exception";
    }
}

// The register report of a trap, on standard error.
void reportTrap(PEXCEPTIONREPORTRECORD rep, PCONTEXTRECORD c)
{
    char text[768];
    int n = snprintf(text, sizeof(text),
                     "Trap in process %04lx thread %lu: exception %08lx (%s) at %08lx\n",
                     static_cast<unsigned long>(gProcess.pid), os2CurrentTid(), rep->ExceptionNum,
                     exceptionName(rep->ExceptionNum), reinterpret_cast<unsigned long>(rep->ExceptionAddress));
    if ((rep->ExceptionNum == XCPT_ACCESS_VIOLATION || rep->ExceptionNum == XCPT_GUARD_PAGE_VIOLATION) &&
        rep->cParameters >= 2) {
        ULONG kind = rep->ExceptionInfo[0];
        const char *what = kind == XCPT_READ_ACCESS    ? "read"
                           : kind == XCPT_WRITE_ACCESS   ? "write"
                           : kind == XCPT_EXECUTE_ACCESS ? "execute"
                           : kind == XCPT_SPACE_ACCESS   ? "space"
                                                         : "unknown";
        n += snprintf(text + n, sizeof(text) - size_t(n), "%s access at %08lx\n", what, rep->ExceptionInfo[1]);
    }
    n += snprintf(text + n, sizeof(text) - size_t(n),
                  "EAX=%08lx EBX=%08lx ECX=%08lx EDX=%08lx ESI=%08lx EDI=%08lx\n"
                  "EBP=%08lx ESP=%08lx EIP=%08lx EFLAGS=%08lx\n"
                  "CS=%04lx SS=%04lx DS=%04lx ES=%04lx FS=%04lx GS=%04lx\n",
                  c->ctx_RegEax, c->ctx_RegEbx, c->ctx_RegEcx, c->ctx_RegEdx, c->ctx_RegEsi, c->ctx_RegEdi,
                  c->ctx_RegEbp, c->ctx_RegEsp, c->ctx_RegEip, c->ctx_EFlags, c->ctx_SegCs, c->ctx_SegSs,
                  c->ctx_SegDs, c->ctx_SegEs, c->ctx_SegFs, c->ctx_SegGs);
    // Where the faulting instruction lies, for whoever reads the report
    // against a module's symbols.
    Dl_info where;
    if (dladdr(reinterpret_cast<void *>(c->ctx_RegEip), &where) && where.dli_fname) {
        const char *name = strrchr(where.dli_fname, '/');
        n += snprintf(text + n, sizeof(text) - size_t(n), "in %s+%lx\n", name ? name + 1 : where.dli_fname,
                      c->ctx_RegEip - reinterpret_cast<unsigned long>(where.dli_fbase));
    }
    ssize_t ignored = write(2, text, size_t(n));
    (void)ignored;
}

}  // namespace

bool dispatchException(PEXCEPTIONREPORTRECORD rep, PCONTEXTRECORD ctx)
{
    ThreadBlock *tb = currentThreadBlock();
    unsigned n = 0;
    for (Record *r = chainHead(tb); !endOfChain(r) && n < kMaxChain; r = r->prev_structure, ++n) {
        if (!usableRecord(r))
            break;  // a broken chain ends the search
        ULONG answer = r->ExceptionHandler(rep, r, ctx, nullptr);
        if (answer == XCPT_CONTINUE_EXECUTION && !(rep->fHandlerFlags & EH_NONCONTINUABLE))
            return true;
    }
    return false;
}

void unhandledException(PEXCEPTIONREPORTRECORD rep, PCONTEXTRECORD ctx)
{
    switch (rep->ExceptionNum) {
    case XCPT_SIGNAL:
        processEnd(TC_KILLPROCESS, 0, false);
    case XCPT_ASYNC_PROCESS_TERMINATE:
        endCurrentThread(0);
    default:
        reportTrap(rep, ctx);
        processEnd(TC_TRAP, kTrapResult, false);
    }
}

// Runs the handlers above the record with an unwinding report and unlinks
// them; DosUnwindException then goes on at its target.
extern "C" __attribute__((used)) APIRET os2UnwindChain(PEXCEPTIONREGISTRATIONRECORD upTo, PEXCEPTIONREPORTRECORD rep,
                                                      void *returnAddress, void *callerFrame)
{
    ThreadBlock *tb = currentThreadBlock();
    Record *&head = chainHead(tb);
    bool all = upTo == END_OF_CHAIN || upTo == nullptr;
    if (!all) {
        Record *r = head;
        for (unsigned n = 0; !endOfChain(r) && r != upTo && usableRecord(r) && n < kMaxChain; ++n)
            r = r->prev_structure;
        if (r != upTo)
            return ERROR_INVALID_PARAMETER;  // not in the chain: nothing is unwound
    }
    EXCEPTIONREPORTRECORD local;
    if (!rep) {
        memset(&local, 0, sizeof(local));
        local.ExceptionNum = XCPT_UNWIND;
        rep = &local;
    } else if (!probeWrite(rep, sizeof(*rep))) {
        return ERROR_INVALID_ADDRESS;
    }
    rep->fHandlerFlags |= all ? EH_EXIT_UNWIND : EH_UNWINDING;
    CONTEXTRECORD ctx;
    captureContext(&ctx, returnAddress, callerFrame);
    for (unsigned n = 0; !endOfChain(head) && head != upTo && usableRecord(head) && n < kMaxChain; ++n) {
        Record *r = head;
        r->ExceptionHandler(rep, r, &ctx, nullptr);
        head = r->prev_structure;
    }
    rep->fHandlerFlags &= ~ULONG(EH_UNWINDING | EH_EXIT_UNWIND);
    return NO_ERROR;
}

}  // namespace os2

// DosUnwindException(pRegistration, pTarget, pReport): unwinds, then goes on
// at pTarget as if the call had returned there (a null target returns).
asm(R"(
    .text
    .p2align 4
    .globl  DosUnwindException
    .type   DosUnwindException, @function
DosUnwindException:
    pushl   %ebp
    movl    %esp, %ebp
    andl    $-16, %esp          # the handlers run on the boundary compiled code expects
    pushl   %ebp
    pushl   4(%ebp)
    pushl   16(%ebp)
    pushl   8(%ebp)
    call    os2UnwindChain
    movl    %ebp, %esp
    popl    %ebp
    testl   %eax, %eax
    jnz     1f
    movl    8(%esp), %ecx
    testl   %ecx, %ecx
    jz      1f
    addl    $4, %esp
    jmp     *%ecx
1:  ret
    .size   DosUnwindException, .-DosUnwindException
)");

using namespace os2;

extern "C" {

OS2API APIRET APIENTRY DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD reg)
{
    if (!reg || !probeWrite(reg, sizeof(*reg)))
        return ERROR_INVALID_ADDRESS;
    ThreadBlock *tb = currentThreadBlock();
    // A record registered again (its frame registers it once more after
    // leaving by longjmp) moves to the head instead of linking to itself.
    unlinkRecord(tb, reg);
    Record *&head = chainHead(tb);
    reg->prev_structure = head;
    head = reg;
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD reg)
{
    if (!reg || endOfChain(reg))
        return ERROR_INVALID_ADDRESS;
    ThreadBlock *tb = currentThreadBlock();
    return unlinkRecord(tb, reg) ? NO_ERROR : ERROR_INVALID_ADDRESS;
}

OS2API APIRET APIENTRY DosRaiseException(PEXCEPTIONREPORTRECORD rep)
{
    if (!rep || !probeWrite(rep, sizeof(*rep)))
        return ERROR_INVALID_ADDRESS;
    if (rep->cParameters > EXCEPTION_MAXIMUM_PARAMETERS)
        return ERROR_INVALID_PARAMETER;
    CONTEXTRECORD ctx;
    captureContext(&ctx, __builtin_return_address(0), __builtin_frame_address(0));
    if (!rep->ExceptionAddress)
        rep->ExceptionAddress = reinterpret_cast<PVOID>(ctx.ctx_RegEip);
    if (dispatchException(rep, &ctx))
        return NO_ERROR;
    if (rep->ExceptionNum == XCPT_GUARD_PAGE_VIOLATION)
        return NO_ERROR;
    unhandledException(rep, &ctx);
}

}  // extern "C"
