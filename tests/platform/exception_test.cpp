// Exceptions: host faults as OS/2 exceptions in a test thread, with their
// numbers, addresses and registers; handlers that fix the context or leave
// by longjmp; raising and unwinding; the unhandled end; and signal
// exceptions between real processes.
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <fcntl.h>
#include <signal.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_threads.h"
#include "os2test.h"

using namespace os2test;

// Small functions that fault at a known instruction ("_at") and go on at a
// known one ("_resume").
extern "C" {
// Loads a different value into each general register before the fault, so a test can tell whether
// the context has a register missing or swapped. ECX is zero and serves as the address. EBX, ESI
// and EDI are saved because C callers expect them to be kept.
int xfReadNull(void);
// Divides 1 by ECX, which is zero. The cdq first extends EAX into EDX, since idivl takes its
// dividend from both.
int xfDivide(void);
// Divides -2147483648 by -1. The quotient 2147483648 does not fit in 32 bits, and the processor
// raises the same divide error as for a zero divisor, so the table below expects the same number
// for both.
int xfDivideOverflow(void);
// The into traps only while the overflow flag is set. 0x7fffffff + 1 becomes 0x80000000, which
// sets it.
int xfInto(void);
// Pushes 20 and then 10, so the pair at ESP reads as lower bound 10 and upper bound 20, and the
// index 5 lies below it. The resume label drops both words, which keeps the stack right however
// the instruction was left.
int xfBound(void);
int xfBreakpoint(void);
int xfUd2(void);
int xfLockNop(void);
// hlt may run only at the highest privilege level, so in a user process it faults instead of
// stopping the processor.
int xfHlt(void);
// Stores to address 0x10 rather than 0, so a test can tell the reported address from a field that
// was merely left at zero.
int xfWrite10(void);
// Clears bit 2 of the control word, which unmasks division by zero. The x87 unit only notes the
// error at the divide and delivers it at the next waiting instruction, so the "_at" label stands
// on the fwait. After it, fnclex must come before fldcw, which would otherwise raise the pending
// error again.
int xfX87DivideByZero(void);
// Sets the trap flag in a pushed copy of the flags and pops it. The trap comes after the
// instruction that follows the popfl, so the first nop runs and the address reported is that of
// the second one.
int xfSingleStep(void);
// As the division by zero, but with bit 0 cleared, which unmasks invalid operations, and with 0/0
// as the operands. fninit then empties the register stack and drops the pending error before the
// saved control word is loaded again.
int xfX87Invalid(void);
// Pops an x87 stack that is empty on entry, as the calling convention promises. The processor
// reports this as an invalid operation too and tells it apart by the stack fault bit in its status
// word, so it needs the same unmasked bit 0.
int xfX87StackCheck(void);
// Labels in the assembly, declared as arrays so that the bare name gives the address of the
// instruction. Nothing is stored there to be read as data.
extern char xfReadNull_at[], xfReadNull_resume[], xfDivide_at[], xfDivide_resume[], xfDivideOverflow_at[],
    xfDivideOverflow_resume[], xfInto_at[], xfInto_resume[], xfBound_at[], xfBound_resume[], xfBreakpoint_at[],
    xfBreakpoint_resume[], xfUd2_at[], xfUd2_resume[], xfLockNop_at[], xfLockNop_resume[], xfHlt_at[],
    xfHlt_resume[], xfWrite10_at[], xfWrite10_resume[], xfX87DivideByZero_at[], xfX87DivideByZero_resume[],
    xfSingleStep_at[], xfSingleStep_resume[], xfX87Invalid_at[], xfX87Invalid_resume[], xfX87StackCheck_at[],
    xfX87StackCheck_resume[];
}

// Written in assembly so that the faulting instruction, the registers at that moment and the place
// to go on are all fixed; a compiler could choose others. Each resume label must be a point from
// which the function can still return properly, because the handler jumps straight to it. The
// saved x87 control word therefore stays at the top of the stack until it has been restored.
asm(R"(
    .text
    .globl xfReadNull, xfReadNull_at, xfReadNull_resume
xfReadNull:
    pushl %ebx
    pushl %esi
    pushl %edi
    movl $0x11111111, %eax
    movl $0x22222222, %ebx
    xorl %ecx, %ecx
    movl $0x44444444, %edx
    movl $0x55555555, %esi
    movl $0x66666666, %edi
xfReadNull_at:
    movl (%ecx), %eax
xfReadNull_resume:
    popl %edi
    popl %esi
    popl %ebx
    ret

    .globl xfDivide, xfDivide_at, xfDivide_resume
xfDivide:
    xorl %ecx, %ecx
    movl $1, %eax
    cdq
xfDivide_at:
    idivl %ecx
xfDivide_resume:
    ret

    .globl xfDivideOverflow, xfDivideOverflow_at, xfDivideOverflow_resume
xfDivideOverflow:
    movl $0x80000000, %eax
    cdq
    movl $-1, %ecx
xfDivideOverflow_at:
    idivl %ecx
xfDivideOverflow_resume:
    ret

    .globl xfInto, xfInto_at, xfInto_resume
xfInto:
    movl $0x7fffffff, %eax
    addl $1, %eax
xfInto_at:
    into
xfInto_resume:
    ret

    .globl xfBound, xfBound_at, xfBound_resume
xfBound:
    pushl $20
    pushl $10
    movl $5, %eax
xfBound_at:
    boundl %eax, (%esp)
xfBound_resume:
    addl $8, %esp
    ret

    .globl xfBreakpoint, xfBreakpoint_at, xfBreakpoint_resume
xfBreakpoint:
xfBreakpoint_at:
    int3
xfBreakpoint_resume:
    ret

    .globl xfUd2, xfUd2_at, xfUd2_resume
xfUd2:
xfUd2_at:
    ud2
xfUd2_resume:
    ret

    .globl xfLockNop, xfLockNop_at, xfLockNop_resume
xfLockNop:
xfLockNop_at:
    .byte 0xF0, 0x90
xfLockNop_resume:
    ret

    .globl xfHlt, xfHlt_at, xfHlt_resume
xfHlt:
xfHlt_at:
    hlt
xfHlt_resume:
    ret

    .globl xfWrite10, xfWrite10_at, xfWrite10_resume
xfWrite10:
    movl $0x10, %ecx
xfWrite10_at:
    movl %eax, (%ecx)
xfWrite10_resume:
    ret

    .globl xfX87DivideByZero, xfX87DivideByZero_at, xfX87DivideByZero_resume
xfX87DivideByZero:
    subl $8, %esp
    fnstcw (%esp)
    movw (%esp), %ax
    andw $0xFFFB, %ax
    movw %ax, 4(%esp)
    fldcw 4(%esp)
    fld1
    fldz
    fdivrp %st, %st(1)
xfX87DivideByZero_at:
    fwait
xfX87DivideByZero_resume:
    fnclex
    fldcw (%esp)
    fstp %st(0)
    addl $8, %esp
    ret

    .globl xfX87Invalid, xfX87Invalid_at, xfX87Invalid_resume
xfX87Invalid:
    subl $8, %esp
    fnstcw (%esp)
    movw (%esp), %ax
    andw $0xFFFE, %ax
    movw %ax, 4(%esp)
    fldcw 4(%esp)
    fldz
    fldz
    fdivrp %st, %st(1)
xfX87Invalid_at:
    fwait
xfX87Invalid_resume:
    fninit
    fldcw (%esp)
    addl $8, %esp
    ret

    .globl xfX87StackCheck, xfX87StackCheck_at, xfX87StackCheck_resume
xfX87StackCheck:
    subl $8, %esp
    fnstcw (%esp)
    movw (%esp), %ax
    andw $0xFFFE, %ax
    movw %ax, 4(%esp)
    fldcw 4(%esp)
    fstp %st(0)
xfX87StackCheck_at:
    fwait
xfX87StackCheck_resume:
    fninit
    fldcw (%esp)
    addl $8, %esp
    ret

    .globl xfSingleStep, xfSingleStep_at, xfSingleStep_resume
xfSingleStep:
    pushfl
    orl $0x100, (%esp)
    popfl
    nop
xfSingleStep_at:
    nop
xfSingleStep_resume:
    ret
)");

namespace {

// Accepts an invalid thread ID as success, since a thread that has already ended may no longer be
// known when the wait starts.
void join(TID t)
{
    APIRET rc = DosWaitThread(&t, DCWW_WAIT);
    EXPECT_TRUE(rc == NO_ERROR || rc == ERROR_INVALID_THREADID) << rc;
}

// Runs fn on a thread of its own and waits for its end.
void onThread(PFNTHREAD fn, ULONG arg = 0)
{
    // A fresh thread starts with a handler chain of its own, so records of the test's thread do
    // not get in the way. Waiting for its end also lets arg point to an object on the caller's
    // stack, and lets the globals the thread wrote be read without a lock.
    TID t;
    // A failed assertion here only returns from this helper. The calling test goes on and then
    // finds its globals as it had reset them.
    ASSERT_EQ(DosCreateThread(&t, fn, arg, STACK_COMMITTED, 0x10000), NO_ERROR);
    join(t);
}

// What a handler saw, copied out because the report and the context belong to the dispatch and are
// not to be used after it. Tests assign a fresh Seen before each run, so calls counts that run
// alone.
struct Seen {
    ULONG number = 0, flags = 0, cParameters = 0;
    ULONG info[4] = {};
    PVOID address = nullptr;
    CONTEXTRECORD ctx{};
    TID tid = 0;
    int calls = 0;
};
Seen gSeen;
// Must be set before the fault. The handler has no other way to learn where the faulting function
// can go on.
char *gResume;

// Records the exception and goes on at gResume.
ULONG APIENTRY recordAndResume(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD ctx, PVOID)
{
    // An unwind calls the handlers too. Passing those calls on keeps them out of the count and
    // keeps them from overwriting the record of the fault.
    if (rep->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND))
        return XCPT_CONTINUE_SEARCH;
    ++gSeen.calls;
    gSeen.number = rep->ExceptionNum;
    gSeen.flags = rep->fHandlerFlags;
    gSeen.cParameters = rep->cParameters;
    // Copies all four slots whatever cParameters says, so info beyond that count has no meaning.
    memcpy(gSeen.info, rep->ExceptionInfo, sizeof(gSeen.info));
    gSeen.address = rep->ExceptionAddress;
    // Must come before the changes below, so that the tests see the EIP and flags of the fault and
    // not those the handler sets.
    gSeen.ctx = *ctx;
    gSeen.tid = os2CurrentTid();
    // Without a new EIP the same instruction would run and fault again without end. For a trap
    // that already points to the resume label this changes nothing.
    ctx->ctx_RegEip = reinterpret_cast<ULONG>(gResume);
    ctx->ctx_EFlags &= ~0x100UL;  // no more single steps
    return XCPT_CONTINUE_EXECUTION;
}

struct Fault {
    const char *name;
    int (*fn)(void);
    char *at, *resume;
    ULONG number;
    // Of the rows in the table only into sets this. The single step does not need it, since its
    // "_at" label already stands on the instruction after the one stepped over.
    bool addressAfter;  // a trap: reported after the instruction
};

// The argument is a Fault that must live until the thread ends. The registration record lies on
// this stack, so it has to leave the chain before the function returns.
void APIENTRY runFault(ULONG arg)
{
    const Fault &f = *reinterpret_cast<const Fault *>(arg);
    EXCEPTIONREGISTRATIONRECORD reg{nullptr, recordAndResume};
    DosSetExceptionHandler(&reg);
    gResume = f.resume;
    f.fn();
    DosUnsetExceptionHandler(&reg);
}

// Differs from each register value that xfReadNull loads, so a result equal to it can only come
// from the repeated read.
int gValue = 0x5A5A5A5A;
int gResult;

// Fixes the faulting access: ECX gets a good address and the instruction
// runs again.
ULONG APIENTRY fixAddress(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD ctx, PVOID)
{
    // Takes on access violations alone. Changing ECX and carrying on would not cure another kind
    // of fault.
    if (rep->ExceptionNum != XCPT_ACCESS_VIOLATION || (rep->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND)))
        return XCPT_CONTINUE_SEARCH;
    ++gSeen.calls;
    gSeen.number = rep->ExceptionNum;
    gSeen.cParameters = rep->cParameters;
    memcpy(gSeen.info, rep->ExceptionInfo, sizeof(gSeen.info));
    gSeen.address = rep->ExceptionAddress;
    gSeen.ctx = *ctx;
    // ECX is the address register of the faulting load. EIP stays as it was, so the load runs
    // again, now from gValue, and its result in EAX becomes the return value of xfReadNull.
    ctx->ctx_RegEcx = reinterpret_cast<ULONG>(&gValue);
    return XCPT_CONTINUE_EXECUTION;
}

void APIENTRY readNullAndFix(ULONG)
{
    EXCEPTIONREGISTRATIONRECORD reg{nullptr, fixAddress};
    DosSetExceptionHandler(&reg);
    gResult = xfReadNull();
    DosUnsetExceptionHandler(&reg);
}

}  // namespace

TEST(Exceptions, AFaultReachesTheHandlerWithAddressAndRegisters)
{
    gSeen = Seen{};
    onThread(readNullAndFix);
    EXPECT_EQ(gSeen.calls, 1);
    EXPECT_EQ(gSeen.number, XCPT_ACCESS_VIOLATION);
    // An access violation carries two parameters: the kind of access first, the address second.
    EXPECT_EQ(gSeen.cParameters, 2u);
    EXPECT_EQ(gSeen.info[0], XCPT_READ_ACCESS);
    EXPECT_EQ(gSeen.info[1], 0u) << "the address accessed";
    EXPECT_EQ(gSeen.address, reinterpret_cast<PVOID>(xfReadNull_at));
    const CONTEXTRECORD &c = gSeen.ctx;
    EXPECT_EQ(c.ctx_RegEip, reinterpret_cast<ULONG>(xfReadNull_at));
    EXPECT_EQ(c.ctx_RegEax, 0x11111111u);
    EXPECT_EQ(c.ctx_RegEbx, 0x22222222u);
    EXPECT_EQ(c.ctx_RegEcx, 0u);
    EXPECT_EQ(c.ctx_RegEdx, 0x44444444u);
    EXPECT_EQ(c.ctx_RegEsi, 0x55555555u);
    EXPECT_EQ(c.ctx_RegEdi, 0x66666666u);
    EXPECT_EQ(c.ctx_SegFs, ULONG(OS2_TIB_SELECTOR));
    EXPECT_NE(c.ctx_RegEsp, 0u);
    EXPECT_NE(c.ctx_SegCs, 0u);
    // The flags may hold more bits than CONTEXT_FULL, so only those are compared.
    EXPECT_EQ(c.ContextFlags & CONTEXT_FULL, CONTEXT_FULL);
    EXPECT_EQ(gResult, gValue) << "the handler fixed the context and the access ran again";
}

TEST(Exceptions, HostFaultsBecomeTheirOs2Numbers)
{
    // The first row and the int3 row are picked by index after the loop, so rows put in before
    // them shift those indexes.
    Fault faults[] = {
        {"write", xfWrite10, xfWrite10_at, xfWrite10_resume, XCPT_ACCESS_VIOLATION, false},
        {"divide", xfDivide, xfDivide_at, xfDivide_resume, XCPT_INTEGER_DIVIDE_BY_ZERO, false},
        {"INT_MIN/-1", xfDivideOverflow, xfDivideOverflow_at, xfDivideOverflow_resume, XCPT_INTEGER_DIVIDE_BY_ZERO, false},
        {"into", xfInto, xfInto_at, xfInto_resume, XCPT_INTEGER_OVERFLOW, true},
        {"bound", xfBound, xfBound_at, xfBound_resume, XCPT_ARRAY_BOUNDS_EXCEEDED, false},
        {"int3", xfBreakpoint, xfBreakpoint_at, xfBreakpoint_resume, XCPT_BREAKPOINT, false},
        {"ud2", xfUd2, xfUd2_at, xfUd2_resume, XCPT_ILLEGAL_INSTRUCTION, false},
        {"lock nop", xfLockNop, xfLockNop_at, xfLockNop_resume, XCPT_INVALID_LOCK_SEQUENCE, false},
        {"hlt", xfHlt, xfHlt_at, xfHlt_resume, XCPT_PRIVILEGED_INSTRUCTION, false},
        {"x87 1/0", xfX87DivideByZero, xfX87DivideByZero_at, xfX87DivideByZero_resume, XCPT_FLOAT_DIVIDE_BY_ZERO, false},
        {"x87 0/0", xfX87Invalid, xfX87Invalid_at, xfX87Invalid_resume, XCPT_FLOAT_INVALID_OPERATION, false},
        {"x87 pop of an empty stack", xfX87StackCheck, xfX87StackCheck_at, xfX87StackCheck_resume,
         XCPT_FLOAT_STACK_CHECK, false},
        {"single step", xfSingleStep, xfSingleStep_at, xfSingleStep_resume, XCPT_SINGLE_STEP, false},
    };
    for (const Fault &f : faults) {
        gSeen = Seen{};
        // Passing the address as a ULONG works because pointers are 32 bits wide here. The array
        // outlives the thread, as onThread waits for it.
        onThread(runFault, ULONG(&f));
        EXPECT_EQ(gSeen.calls, 1) << f.name;
        EXPECT_EQ(gSeen.number, f.number) << f.name << std::hex << " got " << gSeen.number;
        EXPECT_EQ(gSeen.address, reinterpret_cast<PVOID>(f.addressAfter ? f.resume : f.at)) << f.name;
        // The test itself runs on thread 1, and each earlier thread has ended before the next
        // starts, so number 2 is free again each time. A thread left running by another test would
        // upset this.
        EXPECT_EQ(gSeen.tid, 2u) << f.name;
    }
    // The write's details.
    gSeen = Seen{};
    onThread(runFault, ULONG(&faults[0]));
    EXPECT_EQ(gSeen.info[0], XCPT_WRITE_ACCESS);
    EXPECT_EQ(gSeen.info[1], 0x10u);
    // The breakpoint goes on after the int3.
    gSeen = Seen{};
    onThread(runFault, ULONG(&faults[5]));
    // The report names the int3 itself, as the loop checked, while the EIP in the context is
    // already one byte further on. A handler that continues without touching EIP therefore does
    // not hit the breakpoint again.
    EXPECT_EQ(gSeen.ctx.ctx_RegEip, reinterpret_cast<ULONG>(xfBreakpoint_resume));
}

namespace {

// The two counts are gSeen.calls as read after the first and the second store to the same page.
// Equal counts mean that the second store raised nothing.
struct GuardFacts {
    char *page;
    int first, second;
};
GuardFacts gGuard;

// Leaves the context alone, unlike the handlers above: the platform has already removed the guard,
// so the same store succeeds when repeated.
ULONG APIENTRY recordGuard(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    if (rep->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND))
        return XCPT_CONTINUE_SEARCH;
    ++gSeen.calls;
    gSeen.number = rep->ExceptionNum;
    memcpy(gSeen.info, rep->ExceptionInfo, sizeof(gSeen.info));
    return XCPT_CONTINUE_EXECUTION;  // the guard is gone: the access runs again
}

// Pages are 0x1000 bytes, so offsets 0x10 and 0x20 share the first page and 0x1010 falls in the
// second, whose guard is still in place after the first two stores.
void APIENTRY touchGuardPages(ULONG)
{
    EXCEPTIONREGISTRATIONRECORD reg{nullptr, recordGuard};
    DosSetExceptionHandler(&reg);
    gGuard.page[0x10] = 7;           // the handler sees the guard page
    gGuard.first = gSeen.calls;
    gGuard.page[0x20] = 8;           // no guard any more
    gGuard.second = gSeen.calls;
    DosUnsetExceptionHandler(&reg);
    gGuard.page[0x1010] = 9;         // with no handler the access just goes on
}

}  // namespace

TEST(Exceptions, AGuardPageRaisesItsExceptionOnce)
{
    PVOID p = nullptr;
    // Two pages, both guarded: one for the accesses under a handler, the other for the access
    // without one.
    ASSERT_EQ(DosAllocMem(&p, 0x2000, PAG_COMMIT | PAG_READ | PAG_WRITE | PAG_GUARD), NO_ERROR);
    gGuard.page = static_cast<char *>(p);
    gSeen = Seen{};
    onThread(touchGuardPages);
    EXPECT_EQ(gGuard.first, 1);
    EXPECT_EQ(gGuard.second, 1);
    EXPECT_EQ(gSeen.number, XCPT_GUARD_PAGE_VIOLATION);
    EXPECT_EQ(gSeen.info[0], XCPT_WRITE_ACCESS);
    EXPECT_EQ(gSeen.info[1], ULONG(gGuard.page) + 0x10);
    // Adds up to 24 only if all three stores reached memory, including the one that hit a guard
    // with no handler set.
    EXPECT_EQ(gGuard.page[0x10] + gGuard.page[0x20] + gGuard.page[0x1010], 7 + 8 + 9);
    DosFreeMem(p);
}

// ---- leaving by longjmp -------------------------------------------------------

namespace {

jmp_buf gJump;
std::string gLog;

// Filled in on the test thread and read after its end. The pointers to its stack records are then
// only compared, as that stack is gone.
struct ChainFacts {
    PVOID headAfterJump, headAfterRaise, outerPrev, secondPrev, headAtEnd;
    PEXCEPTIONREGISTRATIONRECORD outer;
    APIRET raised;
};
ChainFacts gChain;


ULONG APIENTRY jumpOut(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    if (rep->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND))
        return XCPT_CONTINUE_SEARCH;
    gLog += "J";
    // As the library's longjmp does: the records above the one of the frame
    // it returns to go first.
    DosUnwindException(gChain.outer, nullptr, nullptr);
    // Does not return to the dispatcher, so the dispatch of this fault is never finished in the
    // usual way. The test checks that the thread can still take faults and raise exceptions
    // afterwards.
    longjmp(gJump, 1);
}

ULONG APIENTRY outerHandler(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    if (rep->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND))
        return XCPT_CONTINUE_SEARCH;
    // A "?" in the log means that a fault meant for the inner handler came this far, which the
    // final comparison then shows.
    gLog += rep->ExceptionNum == 0xE0000001 ? "O" : "?";
    return XCPT_CONTINUE_EXECUTION;
}

// Kept out of line so that the inner record lies in a frame that longjmp discards. If it stayed in
// the chain, the head would point into dead stack.
__attribute__((noinline)) void faultUnderInnerHandler()
{
    EXCEPTIONREGISTRATIONRECORD inner{nullptr, jumpOut};
    DosSetExceptionHandler(&inner);
    *reinterpret_cast<volatile int *>(0) = 1;
    // Not reached when jumpOut leaves by longjmp; its unwind has then already taken the inner
    // record off.
    DosUnsetExceptionHandler(&inner);
}

// Reads the head of the calling thread's own chain, so it has to be called on the thread under
// test.
PVOID chainHead()
{
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    return tib->tib_pexchain;
}

void APIENTRY leaveByLongjmp(ULONG)
{
    EXCEPTIONREGISTRATIONRECORD outer{nullptr, outerHandler};
    DosSetExceptionHandler(&outer);
    gChain.outer = &outer;
    // setjmp gives 0 at first, and the fault follows. The longjmp makes it return 1, which skips
    // the call and goes on below.
    if (setjmp(gJump) == 0)
        faultUnderInnerHandler();
    // Twice, so that the second fault finds the first dispatch gone too.
    gChain.headAfterJump = chainHead();
    // Again: the host signal and the dispatch the handler left behind do
    // not stand in the way of the next fault.
    if (gLog == "J" && setjmp(gJump) == 0)
        faultUnderInnerHandler();
    EXCEPTIONREPORTRECORD rep{};
    rep.ExceptionNum = 0xE0000001;
    // Returns here because outerHandler answers that execution should continue. It also shows that
    // dispatch finds the outer record after two jumps past the inner one.
    gChain.raised = DosRaiseException(&rep);
    gChain.headAfterRaise = chainHead();
    gChain.outerPrev = outer.prev_structure;
    EXCEPTIONREGISTRATIONRECORD second{nullptr, outerHandler};
    DosSetExceptionHandler(&second);
    // Setting a handler writes the former head into the new record, so this shows which record the
    // platform itself took for the newest.
    gChain.secondPrev = second.prev_structure;
    DosUnsetExceptionHandler(&second);
    DosUnsetExceptionHandler(&outer);
    gChain.headAtEnd = chainHead();
}

}  // namespace

TEST(Exceptions, AHandlerThatLeavesByLongjmpLeavesTheChainConsistent)
{
    gLog.clear();
    onThread(leaveByLongjmp);
    // One J for each fault left by a jump, then the O of the raised exception, with no "?" between
    // them.
    EXPECT_EQ(gLog, "JJO");
    EXPECT_EQ(gChain.headAfterJump, gChain.outer) << "the inner record was unwound";
    EXPECT_EQ(gChain.raised, NO_ERROR);
    EXPECT_EQ(gChain.headAfterRaise, gChain.outer);
    EXPECT_EQ(gChain.outerPrev, END_OF_CHAIN);
    EXPECT_EQ(gChain.secondPrev, gChain.outer);
    EXPECT_EQ(gChain.headAtEnd, END_OF_CHAIN);
}

namespace {

jmp_buf gCallJump;
EXCEPTIONREGISTRATIONRECORD *gCallFrame;
// Set by the test thread and polled by the main one; volatile makes each pass of the polling loop
// read it again.
volatile bool gLeftTheCall;

// Handles nothing. Its record serves only as a frame that the unwind can name as its target.
ULONG APIENTRY passOn(PEXCEPTIONREPORTRECORD, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    return XCPT_CONTINUE_SEARCH;
}

ULONG APIENTRY jumpOutOfTheCall(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    if (rep->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND) || rep->ExceptionNum != XCPT_ACCESS_VIOLATION)
        return XCPT_CONTINUE_SEARCH;
    // Removes the inner record and stops at the outer one, which stays valid because its frame is
    // the one longjmp returns to.
    DosUnwindException(gCallFrame, nullptr, nullptr);
    longjmp(gCallJump, 1);
}

// Faults inside a platform call (a bad place for its answer), leaves the
// call by longjmp from the handler and then sleeps until it is killed.
void APIENTRY faultInACallThenSleep(ULONG)
{
    EXCEPTIONREGISTRATIONRECORD outer{nullptr, passOn};
    DosSetExceptionHandler(&outer);
    gCallFrame = &outer;
    if (setjmp(gCallJump) == 0) {
        EXCEPTIONREGISTRATIONRECORD inner{nullptr, jumpOutOfTheCall};
        DosSetExceptionHandler(&inner);
        // Address 8 lies in the unmapped first page, so storing the answer there faults while the
        // thread is still inside the platform call.
        DosGetInfoBlocks(reinterpret_cast<PTIB *>(8), nullptr);
    }
    gLeftTheCall = true;
    // Never leaves by itself, so the thread's end can only come from the kill, and the outer
    // record stays in scope until then.
    for (;;)
        DosSleep(10);
}

}  // namespace

TEST(Exceptions, AHandlerThatLeavesAPlatformCallByLongjmpLeavesTheThreadKillable)
{
    gLeftTheCall = false;
    TID tid;
    ASSERT_EQ(DosCreateThread(&tid, faultInACallThenSleep, 0, 0, 0x10000), NO_ERROR);
    for (int ms = 0; ms < 5000 && !gLeftTheCall; ++ms)
        DosSleep(1);
    ASSERT_TRUE(gLeftTheCall);
    ASSERT_EQ(DosKillThread(tid), NO_ERROR);
    TID wait = tid;
    // Starts as not terminated so that the loop asks at least once.
    APIRET rc = ERROR_THREAD_NOT_TERMINATED;
    for (int ms = 0; ms < 5000 && rc == ERROR_THREAD_NOT_TERMINATED; ms += 5) {
        // Set afresh in each pass, since DosWaitThread writes through the pointer and may change
        // it.
        wait = tid;
        // Polls instead of waiting, so that a kill that never takes effect fails the test after
        // its time limit and does not hang it.
        rc = DosWaitThread(&wait, DCWW_NOWAIT);
        if (rc == ERROR_THREAD_NOT_TERMINATED)
            DosSleep(5);
    }
    EXPECT_TRUE(rc == NO_ERROR || rc == ERROR_INVALID_THREADID) << "the kill is held for good: " << rc;
}

// ---- raising and unwinding -----------------------------------------------------

namespace {

ULONG APIENTRY logA(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    // Capitals log a dispatch and small letters an unwind. The exit flag is tested first, so a
    // call that carries both flags is logged as "a!".
    gLog += rep->fHandlerFlags & EH_EXIT_UNWIND ? "a!" : rep->fHandlerFlags & EH_UNWINDING ? "a" : "A";
    return XCPT_CONTINUE_SEARCH;
}

ULONG APIENTRY logB(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    if (rep->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND)) {
        // With no report passed to the unwind, handlers are expected to see XCPT_UNWIND; another
        // number leaves "b?" in the log.
        gLog += rep->ExceptionNum == XCPT_UNWIND ? "b" : "b?";
        return XCPT_CONTINUE_SEARCH;
    }
    gLog += "B";
    // Continues only if the number and both parameters arrived intact. If one were lost, the
    // search would go on to logA and an "A" would appear in the log.
    bool mine = rep->ExceptionNum == 0xE0001234 && rep->cParameters == 2 && rep->ExceptionInfo[0] == 7 &&
                rep->ExceptionInfo[1] == 8;
    return mine ? XCPT_CONTINUE_EXECUTION : XCPT_CONTINUE_SEARCH;
}

ULONG APIENTRY logC(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    gLog += rep->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND) ? "c" : "C";
    return XCPT_CONTINUE_SEARCH;
}

struct UnwindFacts {
    APIRET raised, unwound, notInChain, exitUnwound, badRaise;
    PVOID headAfterUnwind, headAtEnd;
    PEXCEPTIONREGISTRATIONRECORD a;
};
UnwindFacts gUnwind;

void APIENTRY raiseAndUnwind(ULONG)
{
    // The stray record is never set, so it is a valid record that is not in the chain.
    EXCEPTIONREGISTRATIONRECORD a{nullptr, logA}, b{nullptr, logB}, c{nullptr, logC}, stray{nullptr, logC};
    DosSetExceptionHandler(&a);
    DosSetExceptionHandler(&b);
    DosSetExceptionHandler(&c);
    gUnwind.a = &a;
    EXCEPTIONREPORTRECORD rep{};
    rep.ExceptionNum = 0xE0001234;
    rep.cParameters = 2;
    rep.ExceptionInfo[0] = 7;
    rep.ExceptionInfo[1] = 8;
    // The newest handler comes first: C passes on, B continues and A is not asked, which logs
    // "CB".
    gUnwind.raised = DosRaiseException(&rep);
    gLog += "|";
    // Must fail without calling a handler or removing a record. Otherwise letters would show up
    // twice or the next unwind would find less to do.
    gUnwind.notInChain = DosUnwindException(&stray, nullptr, nullptr);
    // Calls C and then B, from the newest down, and stops before A, which stays as the head of the
    // chain.
    gUnwind.unwound = DosUnwindException(&a, nullptr, nullptr);
    gUnwind.headAfterUnwind = chainHead();
    gLog += "|";
    // Unwinds the whole chain. Only A is left, so the log gains just "a!", which also proves that
    // C and B were really gone.
    gUnwind.exitUnwound = DosUnwindException(END_OF_CHAIN, nullptr, nullptr);
    gUnwind.headAtEnd = chainHead();
    // A report has room for four parameters, so 9 must be turned down before any dispatch. The
    // chain is empty at this point, with no handler to take the exception.
    rep.cParameters = 9;
    gUnwind.badRaise = DosRaiseException(&rep);
}

}  // namespace

TEST(Exceptions, RaiseDispatchesNewestFirstAndUnwindRemovesTheHandlersAbove)
{
    gLog.clear();
    onThread(raiseAndUnwind);
    EXPECT_EQ(gUnwind.raised, NO_ERROR);
    EXPECT_EQ(gUnwind.notInChain, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(gUnwind.unwound, NO_ERROR);
    EXPECT_EQ(gUnwind.exitUnwound, NO_ERROR);
    EXPECT_EQ(gLog, "CB|cb|a!") << "B continued, so A never saw the exception";
    EXPECT_EQ(gUnwind.headAfterUnwind, gUnwind.a);
    EXPECT_EQ(gUnwind.headAtEnd, END_OF_CHAIN);
    EXPECT_EQ(gUnwind.badRaise, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosRaiseException(nullptr), ERROR_INVALID_ADDRESS);
    // The address is not null but still unusable, so a check for null alone would not be enough to
    // pass.
    EXPECT_EQ(DosSetExceptionHandler(reinterpret_cast<PEXCEPTIONREGISTRATIONRECORD>(4)), ERROR_INVALID_ADDRESS);
}

// ---- other processes ---------------------------------------------------------------

TEST(Exceptions, AnUnhandledFaultEndsTheProcessWithATrapAndARegisterReport)
{
    // A writable array, because mkstemp replaces the six X characters with the name it picks.
    char errPath[] = "stderr-XXXXXX";
    int errFd = mkstemp(errPath);
    ASSERT_GE(errFd, 0);
    int savedErr = dup(2);
    // Descriptor 2 points to the file only while the program starts, so the child inherits it and
    // writes its report there. It is put back right after, so the test's own messages stay out of
    // the report.
    dup2(errFd, 2);
    StdoutCapture cap;
    PID pid = startProgram("xcpt_unhandled", "", cap);
    dup2(savedErr, 2);
    close(savedErr);
    close(errFd);
    std::string text = cap.readAll();
    RESULTCODES rc = waitFor(pid);
    EXPECT_EQ(rc.codeTerminate, ULONG(TC_TRAP));
    EXPECT_EQ(text, "before\n");
    // Read only after the process has ended, when its report is complete.
    std::ifstream in(errPath);
    std::stringstream report;
    report << in.rdbuf();
    std::string r = report.str();
    EXPECT_NE(r.find("exception c0000005 (access violation)"), std::string::npos) << r;
    EXPECT_NE(r.find("write access at 00000010"), std::string::npos) << r;
    for (const char *reg : {"EAX=", "EBX=", "ECX=", "EDX=", "ESI=", "EDI=", "EBP=", "ESP=", "EIP=", "EFLAGS=", "CS=",
                            "SS=", "DS=", "ES=", "FS=", "GS="})
        EXPECT_NE(r.find(reg), std::string::npos) << reg << " in " << r;
}

TEST(Exceptions, SignalExceptionsArriveOnThreadOneAndEndWaits)
{
    StdinHold hold;
    StdoutCapture cap;
    PID pid = startProgram("xcpt_signal", "0", cap);
    ASSERT_NE(cap.readUntil("ready\n").find("ready\n"), std::string::npos);
    // Neither of these two calls may have an effect: a kill cannot be sent this way, and the
    // second names no process. The complete output compared at the end would show a stray signal.
    EXPECT_EQ(DosSendSignalException(pid, XCPT_SIGNAL_KILLPROC), ERROR_INVALID_FUNCTION);
    EXPECT_EQ(DosSendSignalException(0xFFF0, XCPT_SIGNAL_INTR), ERROR_INVALID_PROCID);
    ASSERT_EQ(DosSendSignalException(pid, XCPT_SIGNAL_INTR), NO_ERROR);
    std::string text = cap.readUntil("woke 0000005f\n");
    EXPECT_NE(text.find("signal 00000001\nwoke 0000005f\n"), std::string::npos) << text;
    ASSERT_EQ(DosSendSignalException(pid, XCPT_SIGNAL_BREAK), NO_ERROR);
    // Waits for both lines together. The first signal has already left a "woke" line, so waiting
    // for that line alone could be satisfied too early.
    text = cap.readUntil("signal 00000004\nwoke 0000005f\n");
    ASSERT_EQ(DosKillProcess(DKP_PROCESS, pid), NO_ERROR);
    RESULTCODES rc = waitFor(pid);
    text = cap.readAll();
    EXPECT_EQ(rc.codeTerminate, ULONG(TC_KILLPROCESS));
    // The last line shows that the kill, too, reaches the handler as signal 3 before the process
    // ends, and that no wait wakes after it.
    EXPECT_EQ(text, "ready\nsignal 00000001\nwoke 0000005f\nsignal 00000004\nwoke 0000005f\nsignal 00000003\n");
}

TEST(Exceptions, ConsoleSignalsGoToTheProcessOfTheSessionWithTheFocus)
{
    StdinHold hold;
    StdoutCapture cap;
    PID pid = startProgram("xcpt_signal", "0", cap);
    ASSERT_NE(cap.readUntil("ready\n").find("ready\n"), std::string::npos);
    // kill and hostSignalsTaken need the host's process number, which is not the PID the platform
    // hands out.
    pid_t host = os2QueryHostPid(pid);
    ULONG times;
    // This process takes the focus, so the child in the same session must ignore the console
    // signal that follows.
    ASSERT_EQ(DosSetSignalExceptionFocus(SIG_SETFOCUS, &times), NO_ERROR);
    // The console's Ctrl-C reaches the other process of the session too; it
    // has no focus, so it lets it go: once taken, and its threads asleep
    // again, it has been judged.
    ASSERT_EQ(kill(host, SIGINT), 0);
    // The focus may be given up only after this. If it were released sooner, the SIGINT could be
    // judged with no holder and would be delivered.
    ASSERT_TRUE(waitUntil([host] { return hostSignalsTaken(host); }));
    ASSERT_EQ(DosSetSignalExceptionFocus(SIG_UNSETFOCUS, &times), NO_ERROR);
    ASSERT_EQ(kill(host, SIGQUIT), 0);  // Ctrl-Break, now that nobody holds the focus
    std::string text = cap.readUntil("woke 0000005f\n");
    ASSERT_EQ(DosKillProcess(DKP_PROCESS, pid), NO_ERROR);
    waitFor(pid);
    // The missing "signal 00000001" proves that the SIGINT was dropped and not merely put off
    // until the focus was free.
    EXPECT_EQ(text, "ready\nsignal 00000004\nwoke 0000005f\n");
}

// The holder's liveness comes from the process table: once the holder is
// killed, the console's signals reach the other process of the session.
TEST(Exceptions, AKilledHolderOfTheFocusHoldsItNoLonger)
{
    StdinHold hold;
    StdoutCapture cap;
    PID pid = startProgram("xcpt_signal", "0", cap);
    ASSERT_NE(cap.readUntil("ready\n").find("ready\n"), std::string::npos);
    StdoutCapture holderOut;
    PID holder = startProgram("xcpt_signal", "2", holderOut);
    // The holder must have taken the focus before it is killed, or the test would prove nothing
    // about a dead holder.
    ASSERT_NE(holderOut.readUntil("focus\n").find("focus\n"), std::string::npos);
    // SIGKILL cannot be caught, so the holder gets no chance to give the focus back itself.
    ASSERT_EQ(kill(os2QueryHostPid(holder), SIGKILL), 0);
    // Waits until the holder is gone, so that the signal sent next cannot still find it alive.
    EXPECT_EQ(waitFor(holder).codeTerminate, ULONG(TC_KILLPROCESS));
    ASSERT_EQ(kill(os2QueryHostPid(pid), SIGINT), 0);
    std::string text = cap.readUntil("woke 0000005f\n");
    ASSERT_EQ(DosKillProcess(DKP_PROCESS, pid), NO_ERROR);
    waitFor(pid);
    EXPECT_EQ(text, "ready\nsignal 00000001\nwoke 0000005f\n");
}

TEST(Exceptions, AKillDuringAMustCompleteSectionArrivesWhenItEnds)
{
    StdinHold hold;
    StdoutCapture cap;
    PID pid = startProgram("xcpt_signal", "1", cap);
    ASSERT_NE(cap.readUntil("in\n").find("in\n"), std::string::npos);
    // Succeeds at once, although the process acts on the kill only later.
    ASSERT_EQ(DosKillProcess(DKP_PROCESS, pid), NO_ERROR);
    // The section ends once the kill has reached the process and waits.
    pid_t host = os2QueryHostPid(pid);
    EXPECT_TRUE(waitUntil([host] { return hostSignalsTaken(host); }));
    // Comes only after the kill has arrived. If the section were left sooner, "out" before the
    // signal would say nothing about the kill being held back.
    hold.poke();
    RESULTCODES rc = waitFor(pid);
    EXPECT_EQ(rc.codeTerminate, ULONG(TC_KILLPROCESS));
    EXPECT_EQ(cap.readAll(), "in\nout\nsignal 00000003\n") << "not inside the section, and at its end";
}

namespace {

std::atomic<int> gSignalsOnThread1;

ULONG APIENTRY countSignal(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    if (rep->ExceptionNum != XCPT_SIGNAL)
        return XCPT_CONTINUE_SEARCH;
    // Counts nothing if the signal is dispatched on another thread or is of another kind, so the
    // test's count of 1 checks both.
    if (os2CurrentTid() == 1 && rep->ExceptionInfo[0] == XCPT_SIGNAL_INTR)
        ++gSignalsOnThread1;
    // Each signal is acknowledged, counted or not, so that further signals of its kind can be
    // delivered.
    DosAcknowledgeSignalException(rep->ExceptionInfo[0]);
    return XCPT_CONTINUE_EXECUTION;
}

void APIENTRY sendInterruptToSelf(ULONG)
{
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    DosSendSignalException(pib->pib_ulpid, XCPT_SIGNAL_INTR);
}

}  // namespace

// The sleep below is long on purpose: only a signal delivered to this thread can end it early with
// ERROR_INTERRUPT. The record lies on this stack and has to be taken off before the test returns.
TEST(Exceptions, ASignalSentFromAnotherThreadIsDispatchedOnThreadOne)
{
    EXCEPTIONREGISTRATIONRECORD reg{nullptr, countSignal};
    ASSERT_EQ(DosSetExceptionHandler(&reg), NO_ERROR);
    gSignalsOnThread1 = 0;
    TID t;
    ASSERT_EQ(DosCreateThread(&t, sendInterruptToSelf, 0, 0, 0x8000), NO_ERROR);
    EXPECT_EQ(DosSleep(5000), ERROR_INTERRUPT);
    EXPECT_EQ(gSignalsOnThread1.load(), 1);
    join(t);
    // 2 is not among the signal numbers, which go from 1 to 3 and 4, so it is refused.
    EXPECT_EQ(DosAcknowledgeSignalException(2), ERROR_INVALID_SIGNAL_NUMBER);
    ULONG times;
    // The focus is counted: setting it takes the count from 0 to 1 and releasing it brings it back
    // to 0. One more release has nothing to undo and reports an error.
    EXPECT_EQ(DosSetSignalExceptionFocus(SIG_SETFOCUS, &times), NO_ERROR);
    EXPECT_EQ(times, 1u);
    EXPECT_EQ(DosSetSignalExceptionFocus(SIG_UNSETFOCUS, &times), NO_ERROR);
    EXPECT_EQ(times, 0u);
    EXPECT_EQ(DosSetSignalExceptionFocus(SIG_UNSETFOCUS, &times), ERROR_ALREADY_RESET);
    DosUnsetExceptionHandler(&reg);
}

// Host threads that the platform did not start share the block of the
// thread that made them; their platform calls must leave thread 1's count
// of held events alone, or its events would wait for good.
TEST(Exceptions, PlatformCallsOfHostThreadsLeaveThreadOnesEventsDeliverable)
{
    auto hammer = [] {
        PTIB tib;
        PPIB pib;
        for (int i = 0; i < 200000; ++i)
            DosGetInfoBlocks(&tib, &pib);
    };
    // Made with std::thread and not DosCreateThread, so the platform does not know them as threads
    // of its own.
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(hammer);
    // Thread 1 makes the same calls at the same time, five loops of 200000 in all. A count shared
    // without care would then very likely end up off by some amount.
    hammer();
    // All must end before the signal is sent, so what is tested is the state they left behind and
    // not their running.
    for (std::thread &t : threads)
        t.join();

    EXCEPTIONREGISTRATIONRECORD reg{nullptr, countSignal};
    ASSERT_EQ(DosSetExceptionHandler(&reg), NO_ERROR);
    gSignalsOnThread1 = 0;
    TID t;
    ASSERT_EQ(DosCreateThread(&t, sendInterruptToSelf, 0, 0, 0x8000), NO_ERROR);
    // A count left above zero would hold the signal back, and the sleep would run its full five
    // seconds and return NO_ERROR.
    EXPECT_EQ(DosSleep(5000), ERROR_INTERRUPT);
    EXPECT_EQ(gSignalsOnThread1.load(), 1) << "the signal waits: thread 1's events are held";
    join(t);
    DosUnsetExceptionHandler(&reg);
}
