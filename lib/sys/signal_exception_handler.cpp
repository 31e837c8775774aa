// The library's exception handler: hardware faults become signals of the
// faulting thread, console signals become SIGINT, SIGTERM and SIGBREAK of
// the process, and the asynchronous-termination exception that a poke
// causes becomes the delivery of the thread's signals.
//
// Unwinding calls do nothing; a real termination, an exception of a
// thread the library does not know and every other exception go on to the
// next handler of the chain.
#include <os2/exception.h>
#include <PellanLIBC/thread.h>

#include "sys/signal_internal.h"

namespace {

// Bit 0x20 of a raise or poke result: the exception is not ours to handle.
constexpr int kPassOn = 0x20;

// What a hardware fault becomes; iAddr tells where si_addr comes from:
// -1 the instruction address, else that word of the exception information.
struct Fault {
    ULONG ulException;
    unsigned char iSignalNo;
    signed char iAddr;
    unsigned uCode;
};

constexpr int kAtInstruction = -1;

constexpr Fault kaFaults[] = {
    {XCPT_ACCESS_VIOLATION, SIGSEGV, 1, 0x80003002U},
    {XCPT_DATATYPE_MISALIGNMENT, SIGBUS, 2, 0x80004001U},
    {XCPT_ILLEGAL_INSTRUCTION, SIGILL, kAtInstruction, 0x80001001U},
    {XCPT_INVALID_LOCK_SEQUENCE, SIGILL, kAtInstruction, 0x80001003U},
    {XCPT_PRIVILEGED_INSTRUCTION, SIGILL, kAtInstruction, 0x80001005U},
    {XCPT_BREAKPOINT, SIGTRAP, kAtInstruction, 0x80005001U},
    {XCPT_SINGLE_STEP, SIGTRAP, kAtInstruction, 0x80005002U},
    {XCPT_INTEGER_OVERFLOW, SIGFPE, kAtInstruction, FPE_INTOVF},
    {XCPT_INTEGER_DIVIDE_BY_ZERO, SIGFPE, kAtInstruction, FPE_INTDIV},
    {XCPT_FLOAT_DIVIDE_BY_ZERO, SIGFPE, kAtInstruction, FPE_FLTDIV},
    {XCPT_FLOAT_OVERFLOW, SIGFPE, kAtInstruction, FPE_FLTOVF},
    {XCPT_FLOAT_UNDERFLOW, SIGFPE, kAtInstruction, FPE_FLTUND},
    {XCPT_FLOAT_INEXACT_RESULT, SIGFPE, kAtInstruction, FPE_FLTRES},
    {XCPT_FLOAT_INVALID_OPERATION, SIGFPE, kAtInstruction, FPE_FLTINV},
    {XCPT_FLOAT_DENORMAL_OPERAND, SIGFPE, kAtInstruction, FPE_FLTINV},
    {XCPT_FLOAT_STACK_CHECK, SIGFPE, kAtInstruction, FPE_FLTINV},
    {XCPT_ARRAY_BOUNDS_EXCEEDED, SIGFPE, kAtInstruction, FPE_FLTSUB},
};

const Fault *faultOf(ULONG ulException)
{
    for (const Fault &f : kaFaults)
        if (f.ulException == ulException)
            return &f;
    return nullptr;
}

// The console signal exceptions: SIGINT, SIGTERM, SIGBREAK, or 0.
int consoleSignal(ULONG ulSignal)
{
    switch (ulSignal) {
    case XCPT_SIGNAL_INTR: return SIGINT;
    case XCPT_SIGNAL_KILLPROC: return SIGTERM;
    case XCPT_SIGNAL_BREAK: return SIGBREAK;
    default: return 0;
    }
}

}  // namespace

extern "C" unsigned long __libc_Back_exceptionHandler(PEXCEPTIONREPORTRECORD pXcptRepRec,
                                                      PEXCEPTIONREGISTRATIONRECORD pXcptRegRec, PCONTEXTRECORD pCtx,
                                                      void *pvWhatEver)
{
    if (pXcptRepRec->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND))
        return XCPT_CONTINUE_SEARCH;
    // The exception block: the address of the handler's own arguments.
    void *apvParams[4] = {pXcptRepRec, pXcptRegRec, pCtx, pvWhatEver};
    siginfo_t si = {};
    si.si_addr = reinterpret_cast<void *>(pCtx->ctx_RegEip);
    int rc;
    if (const Fault *pFault = faultOf(pXcptRepRec->ExceptionNum)) {
        si.si_signo = pFault->iSignalNo;
        si.si_code = int(pFault->uCode);
        if (pFault->iAddr != kAtInstruction)
            si.si_addr = reinterpret_cast<void *>(pXcptRepRec->ExceptionInfo[pFault->iAddr]);
        rc = __libc_Back_signalRaise(si.si_signo, &si, apvParams, __LIBC_SIGRAISE_THREAD | __LIBC_SIGRAISE_XCPT);
    } else if (pXcptRepRec->ExceptionNum == XCPT_SIGNAL) {
        int iSignalNo = pXcptRepRec->cParameters ? consoleSignal(pXcptRepRec->ExceptionInfo[0]) : 0;
        if (!iSignalNo || !__libc_threadCurrentNoAuto())
            return XCPT_CONTINUE_SEARCH;
        DosAcknowledgeSignalException(pXcptRepRec->ExceptionInfo[0]);
        rc = __libc_Back_signalRaise(iSignalNo, nullptr, apvParams, __LIBC_SIGRAISE_ASYNC);
    } else if (pXcptRepRec->ExceptionNum == XCPT_ASYNC_PROCESS_TERMINATE) {
        __LIBC_PTHREAD pThrd = __libc_threadCurrentNoAuto();
        if (!pThrd || !__atomic_load_n(&pThrd->fSigBeingPoked, __ATOMIC_ACQUIRE))
            return XCPT_CONTINUE_SEARCH;
        rc = __libc_back_signalRaisePoked(apvParams, unsigned(pXcptRepRec->ExceptionInfo[0]));
        if (rc < 0)
            return XCPT_CONTINUE_SEARCH;
    } else {
        return XCPT_CONTINUE_SEARCH;
    }
    return rc > 0 && (rc & kPassOn) ? XCPT_CONTINUE_SEARCH : XCPT_CONTINUE_EXECUTION;
}
