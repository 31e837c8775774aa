// setjmp and longjmp: the values setjmp returns a second time, the
// preserved registers, and the exception handlers of abandoned frames.
#include <gtest/gtest.h>
#include <os2.h>

extern "C" {
typedef int LibJmpBuf[16];
int _std_setjmp(LibJmpBuf) __attribute__((returns_twice));
[[noreturn]] void _std_longjmp(LibJmpBuf, int);
}

namespace {

[[gnu::noinline]] void jumpBack(LibJmpBuf env, int value)
{
    _std_longjmp(env, value);
}

int secondReturn(int value)
{
    LibJmpBuf env;
    volatile int calls = 0;
    int r = _std_setjmp(env);
    if (calls++ == 0) {
        EXPECT_EQ(r, 0);
        jumpBack(env, value);
    }
    return r;
}

// The registers the calling convention preserves, as setjmp left them,
// after a longjmp from a point where they held other values.
struct Registers {
    unsigned ebx, esi, edi;
};

extern "C" Registers *gRegisters;
Registers *gRegisters;
extern "C" int *gRegistersEnv;
int *gRegistersEnv;

// setjmp with EBX/ESI/EDI = 1, 2, 3; longjmp with them at 4, 5, 6; what
// they hold when setjmp returns the second time goes to *gRegisters.
extern "C" void probeRegisters(void);
asm(R"(
    .text
    .globl probeRegisters
    .type probeRegisters, @function
probeRegisters:
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    pushl   %ebp
    movl    $1, %ebx
    movl    $2, %esi
    movl    $3, %edi
    pushl   gRegistersEnv
    call    _std_setjmp
    addl    $4, %esp
    testl   %eax, %eax
    jnz     1f
    movl    $4, %ebx
    movl    $5, %esi
    movl    $6, %edi
    pushl   $9
    pushl   gRegistersEnv
    call    _std_longjmp
1:  movl    gRegisters, %eax
    movl    %ebx, 0(%eax)
    movl    %esi, 4(%eax)
    movl    %edi, 8(%eax)
    popl    %ebp
    popl    %edi
    popl    %esi
    popl    %ebx
    ret
    .size probeRegisters, . - probeRegisters
)");

int gUnwindCalls;
ULONG gUnwindFlags;
uintptr_t guUnwindCallSites;  // the low bits of the stack pointers the handlers were called with

ULONG APIENTRY countingHandler(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    if (rep->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND)) {
        ++gUnwindCalls;
        gUnwindFlags = rep->fHandlerFlags;
        guUnwindCallSites |= uintptr_t(__builtin_dwarf_cfa()) & 15;
    }
    return XCPT_CONTINUE_SEARCH;
}

PVOID chainHead()
{
    return os2CurrentTib()->tib_pexchain;
}

[[gnu::noinline]] void registerAndJump(LibJmpBuf env)
{
    EXCEPTIONREGISTRATIONRECORD inner = {nullptr, countingHandler};
    EXCEPTIONREGISTRATIONRECORD innermost = {nullptr, countingHandler};
    DosSetExceptionHandler(&inner);
    DosSetExceptionHandler(&innermost);
    _std_longjmp(env, 3);
}

}  // namespace

TEST(Setjmp, SecondReturnGivesTheValueAndZeroBecomesOne)
{
    EXPECT_EQ(secondReturn(5), 5);
    EXPECT_EQ(secondReturn(0), 1);
    EXPECT_EQ(secondReturn(-7), -7);
}

TEST(Setjmp, PreservedRegistersComeBackAsSetjmpSawThem)
{
    LibJmpBuf env;
    Registers regs = {0, 0, 0};
    gRegisters = &regs;
    gRegistersEnv = env;
    probeRegisters();
    EXPECT_EQ(regs.ebx, 1u);
    EXPECT_EQ(regs.esi, 2u);
    EXPECT_EQ(regs.edi, 3u);
}

TEST(Setjmp, LongjmpUnwindsTheHandlersOfAbandonedFrames)
{
    EXCEPTIONREGISTRATIONRECORD outer = {nullptr, countingHandler};
    ASSERT_EQ(DosSetExceptionHandler(&outer), NO_ERROR);
    LibJmpBuf env;
    gUnwindCalls = 0;
    guUnwindCallSites = 0;
    volatile int calls = 0;
    int r = _std_setjmp(env);
    if (calls++ == 0)
        registerAndJump(env);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(chainHead(), &outer);
    EXPECT_EQ(gUnwindCalls, 2);
    EXPECT_TRUE(gUnwindFlags & EH_UNWINDING);
    EXPECT_EQ(guUnwindCallSites, 0u) << "the handlers are called on the 16-byte boundary compiled code expects";
    DosUnsetExceptionHandler(&outer);
}

TEST(Setjmp, BufferHoldsTheChainHead)
{
    EXCEPTIONREGISTRATIONRECORD rec = {nullptr, countingHandler};
    ASSERT_EQ(DosSetExceptionHandler(&rec), NO_ERROR);
    LibJmpBuf env;
    ASSERT_EQ(_std_setjmp(env), 0);
    EXPECT_EQ(reinterpret_cast<void *>(env[6]), static_cast<void *>(&rec));
    DosUnsetExceptionHandler(&rec);
}
