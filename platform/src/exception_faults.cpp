// Host faults as OS/2 exceptions: SIGSEGV, SIGBUS, SIGILL, SIGFPE and
// SIGTRAP are told apart by the trap number, the faulting instruction and
// the x87 status word, dispatched down the thread's chain with OS/2's
// report and context records, and continued with the handler's changes.
#include <errno.h>
#include <os2/exception.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <ucontext.h>

#include "arena.h"
#include "exception_dispatch.h"
#include "hostutil.h"
#include "processstate.h"
#include "thread_state.h"

namespace os2 {

namespace {

enum Trap {
    kTrapDivide = 0, kTrapDebug = 1, kTrapBreakpoint = 3, kTrapOverflow = 4, kTrapBounds = 5,
    kTrapInvalidOpcode = 6, kTrapGeneralProtection = 13, kTrapPageFault = 14, kTrapX87 = 16,
    kTrapAlignment = 17, kTrapSimd = 19,
};

constexpr uint32_t kPageFaultWrite = 0x2, kPageFaultFetch = 0x10;

greg_t &reg(ucontext_t *uc, int r) { return uc->uc_mcontext.gregs[r]; }

// The opcode at an instruction after its prefixes; *locked when one of
// them is LOCK.
const unsigned char *skipPrefixes(const unsigned char *p, bool *locked)
{
    *locked = false;
    for (int i = 0; i < 15 && probeRead(p, 1); ++i, ++p) {
        switch (*p) {
        case 0xF0: *locked = true; break;
        case 0xF2: case 0xF3: case 0x2E: case 0x36: case 0x3E: case 0x26:
        case 0x64: case 0x65: case 0x66: case 0x67: break;
        default: return p;
        }
    }
    return nullptr;
}

// Does the general-protection fault come from an instruction that needs a
// privilege the program does not have?
bool privilegedAt(uintptr_t eip)
{
    bool locked;
    const unsigned char *p = skipPrefixes(reinterpret_cast<const unsigned char *>(eip), &locked);
    if (!p)
        return false;
    unsigned char op = *p;
    if (op == 0xF4 || op == 0xFA || op == 0xFB || (op >= 0xE4 && op <= 0xE7) || (op >= 0xEC && op <= 0xEF) ||
        (op >= 0x6C && op <= 0x6F))
        return true;
    if (op == 0x0F && probeRead(p + 1, 1)) {
        unsigned char op2 = p[1];
        return op2 == 0x01 || op2 == 0x06 || op2 == 0x08 || op2 == 0x09 || (op2 >= 0x20 && op2 <= 0x23) ||
               op2 == 0x30 || op2 == 0x32;
    }
    return false;
}

// Does the one-byte opcode take a ModRM byte?
bool hasModRm(unsigned char op)
{
    if (op < 0x40)
        return (op & 7) < 4;
    return op == 0x62 || op == 0x63 || op == 0x69 || op == 0x6B || (op >= 0x80 && op <= 0x8F) || op == 0xC0 ||
           op == 0xC1 || (op >= 0xC4 && op <= 0xC7) || (op >= 0xD0 && op <= 0xD3) || (op >= 0xD8 && op <= 0xDF) ||
           op == 0xF6 || op == 0xF7 || op == 0xFE || op == 0xFF;
}

// The address the instruction at eip accesses in memory, as far as its
// encoding tells it (32-bit addressing); 0 when it cannot be told. The
// host does not report it for an alignment check.
ULONG memoryOperand(uintptr_t eip, ucontext_t *uc)
{
    bool locked;
    const unsigned char *p = skipPrefixes(reinterpret_cast<const unsigned char *>(eip), &locked);
    if (!p)
        return 0;
    for (const unsigned char *q = reinterpret_cast<const unsigned char *>(eip); q < p; ++q)
        if (*q == 0x67)
            return 0;  // 16-bit addressing
    static const int kaRegs[8] = {REG_EAX, REG_ECX, REG_EDX, REG_EBX, REG_ESP, REG_EBP, REG_ESI, REG_EDI};
    auto value = [uc](int r) { return static_cast<ULONG>(reg(uc, kaRegs[r])); };
    unsigned char op = *p++;
    switch (op) {
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: {  // mov with an absolute address
        ULONG a;
        return probeRead(p, 4) ? (memcpy(&a, p, 4), a) : 0;
    }
    case 0xA4: case 0xA5: case 0xA6: case 0xA7: case 0xAC: case 0xAD:
        return value(6);  // the string read through ESI
    case 0xAA: case 0xAB: case 0xAE: case 0xAF:
        return value(7);  // the string written through EDI
    default:
        break;
    }
    if (op == 0x0F) {
        if (!probeRead(p, 1))
            return 0;
        ++p;  // nearly all two-byte opcodes that touch memory take ModRM
    } else if (!hasModRm(op)) {
        return 0;
    }
    if (!probeRead(p, 6))
        return 0;
    unsigned char modrm = *p++;
    unsigned mod = modrm >> 6, rm = modrm & 7;
    if (mod == 3)
        return 0;
    ULONG a = 0;
    if (rm == 4) {
        unsigned char sib = *p++;
        unsigned index = (sib >> 3) & 7, base = sib & 7;
        if (index != 4)
            a += value(index) << (sib >> 6);
        if (base == 5 && mod == 0) {
            ULONG d;
            memcpy(&d, p, 4);
            return a + d;
        }
        a += value(base);
    } else if (rm == 5 && mod == 0) {
        ULONG d;
        memcpy(&d, p, 4);
        return d;
    } else {
        a = value(rm);
    }
    if (mod == 1)
        a += static_cast<ULONG>(static_cast<signed char>(*p));
    else if (mod == 2) {
        ULONG d;
        memcpy(&d, p, 4);
        a += d;
    }
    return a;
}

// The x87 exception that the status word reports as unmasked.
ULONG x87Exception(const ucontext_t *uc)
{
    const struct _libc_fpstate *fp = uc->uc_mcontext.fpregs;
    if (!fp)
        return XCPT_FLOAT_INVALID_OPERATION;
    unsigned long raised = fp->sw & ~fp->cw & 0x3F;
    if ((raised & 0x01) && (fp->sw & 0x40))
        return XCPT_FLOAT_STACK_CHECK;
    if (raised & 0x01) return XCPT_FLOAT_INVALID_OPERATION;
    if (raised & 0x02) return XCPT_FLOAT_DENORMAL_OPERAND;
    if (raised & 0x04) return XCPT_FLOAT_DIVIDE_BY_ZERO;
    if (raised & 0x08) return XCPT_FLOAT_OVERFLOW;
    if (raised & 0x10) return XCPT_FLOAT_UNDERFLOW;
    if (raised & 0x20) return XCPT_FLOAT_INEXACT_RESULT;
    return XCPT_FLOAT_INVALID_OPERATION;
}

ULONG floatExceptionOfCode(int code)
{
    switch (code) {
    case FPE_INTDIV: return XCPT_INTEGER_DIVIDE_BY_ZERO;
    case FPE_INTOVF: return XCPT_INTEGER_OVERFLOW;
    case FPE_FLTDIV: return XCPT_FLOAT_DIVIDE_BY_ZERO;
    case FPE_FLTOVF: return XCPT_FLOAT_OVERFLOW;
    case FPE_FLTUND: return XCPT_FLOAT_UNDERFLOW;
    case FPE_FLTRES: return XCPT_FLOAT_INEXACT_RESULT;
    case FPE_FLTSUB: return XCPT_ARRAY_BOUNDS_EXCEEDED;
    default:         return XCPT_FLOAT_INVALID_OPERATION;
    }
}

// Fills the report of a fault; false when the signal is no fault of this
// thread (sent by someone, or nothing the table knows).
bool classify(int sig, const siginfo_t *si, ucontext_t *uc, bool guardPage, PEXCEPTIONREPORTRECORD rep)
{
    if (si->si_code <= 0)
        return false;  // sent with kill or sigqueue: not a fault
    memset(rep, 0, sizeof(*rep));
    auto eip = static_cast<uintptr_t>(reg(uc, REG_EIP));
    int trap = static_cast<int>(reg(uc, REG_TRAPNO));
    auto addr = reinterpret_cast<ULONG>(si->si_addr);
    rep->ExceptionAddress = reinterpret_cast<PVOID>(eip);
    switch (sig) {
    case SIGSEGV:
        if (trap == kTrapPageFault) {
            auto err = static_cast<uint32_t>(reg(uc, REG_ERR));
            rep->ExceptionNum = guardPage ? XCPT_GUARD_PAGE_VIOLATION : XCPT_ACCESS_VIOLATION;
            rep->cParameters = 2;
            rep->ExceptionInfo[0] = (err & kPageFaultFetch)   ? XCPT_EXECUTE_ACCESS
                                    : (err & kPageFaultWrite) ? XCPT_WRITE_ACCESS
                                                              : XCPT_READ_ACCESS;
            rep->ExceptionInfo[1] = addr;
        } else if (trap == kTrapOverflow) {
            rep->ExceptionNum = XCPT_INTEGER_OVERFLOW;
        } else if (trap == kTrapBounds) {
            rep->ExceptionNum = XCPT_ARRAY_BOUNDS_EXCEEDED;
        } else if (trap == kTrapGeneralProtection && privilegedAt(eip)) {
            rep->ExceptionNum = XCPT_PRIVILEGED_INSTRUCTION;
        } else {
            rep->ExceptionNum = XCPT_ACCESS_VIOLATION;
            rep->cParameters = 2;
            rep->ExceptionInfo[0] = XCPT_SPACE_ACCESS;
            rep->ExceptionInfo[1] = 0;
        }
        return true;
    case SIGBUS:
        if (trap == kTrapAlignment || si->si_code == BUS_ADRALN) {
            rep->ExceptionNum = XCPT_DATATYPE_MISALIGNMENT;
            rep->cParameters = 3;
            rep->ExceptionInfo[0] = XCPT_UNKNOWN_ACCESS;
            rep->ExceptionInfo[2] = addr ? addr : memoryOperand(eip, uc);
        } else {
            rep->ExceptionNum = XCPT_ACCESS_VIOLATION;
            rep->cParameters = 2;
            rep->ExceptionInfo[0] = XCPT_READ_ACCESS;
            rep->ExceptionInfo[1] = addr;
        }
        return true;
    case SIGILL: {
        bool locked = false;
        skipPrefixes(reinterpret_cast<const unsigned char *>(eip), &locked);
        rep->ExceptionNum = si->si_code == ILL_PRVOPC || si->si_code == ILL_PRVREG ? XCPT_PRIVILEGED_INSTRUCTION
                            : locked                                            ? XCPT_INVALID_LOCK_SEQUENCE
                                                                                : XCPT_ILLEGAL_INSTRUCTION;
        return true;
    }
    case SIGFPE:
        rep->ExceptionNum = trap == kTrapDivide     ? XCPT_INTEGER_DIVIDE_BY_ZERO
                            : trap == kTrapOverflow ? XCPT_INTEGER_OVERFLOW
                            : trap == kTrapX87      ? x87Exception(uc)
                                                    : floatExceptionOfCode(si->si_code);
        return true;
    case SIGTRAP:
        if (trap == kTrapBreakpoint) {
            // The host stops after the int3; the exception is at the int3
            // and execution goes on after it.
            const auto *p = reinterpret_cast<const unsigned char *>(eip);
            bool shortForm = probeRead(p - 1, 1) && p[-1] == 0xCC;
            rep->ExceptionNum = XCPT_BREAKPOINT;
            rep->ExceptionAddress = reinterpret_cast<PVOID>(eip - (shortForm ? 1 : 2));
        } else if (trap == kTrapDebug) {
            rep->ExceptionNum = XCPT_SINGLE_STEP;
        } else {
            return false;
        }
        return true;
    default:
        return false;
    }
}

// A fault the platform cannot give to an OS/2 handler: the host's default.
void passOn(int sig)
{
    signal(sig, SIG_DFL);
    raise(sig);
}

void onFault(int sig, siginfo_t *si, void *ucv)
{
    enterHostHandler();
    int saved = errno;
    auto *uc = static_cast<ucontext_t *>(ucv);
    ThreadBlock *tb = currentThreadBlock();
    bool guardPage = false;
    if (sig == SIGSEGV && si->si_code > 0 && reg(uc, REG_TRAPNO) == kTrapPageFault) {
        switch (arenaResolveFault(reinterpret_cast<uintptr_t>(si->si_addr))) {
        case FaultKind::Resolved:
            errno = saved;
            return;  // the access works now: run the instruction again
        case FaultKind::GuardPage:
            guardPage = true;
            break;
        case FaultKind::AccessViolation:
            break;
        }
    }
    bool own = gProcess.ready && ownsThreadBlock(tb);
    if (own && tb->events.probe && (sig == SIGSEGV || sig == SIGBUS)) {
        if (guardPage)
            return;  // the guard is gone: the probe's access works now
        siglongjmp(*tb->events.probe, 1);
    }
    EXCEPTIONREPORTRECORD rep;
    if (!own || !classify(sig, si, uc, guardPage, &rep)) {
        passOn(sig);
        errno = saved;
        return;
    }
    // A fault inside the dispatch of faults (a handler that faults again
    // and again) ends in the report rather than in an endless recursion.
    ThreadEvents &ev = tb->events;
    auto sp = static_cast<uintptr_t>(reg(uc, REG_ESP));
    if (ev.faultDepth && sp >= ev.faultEsp)
        ev.faultDepth = 0;  // the earlier dispatch was left by longjmp
    if (ev.faultDepth++ == 0)
        ev.faultEsp = sp;
    CONTEXTRECORD ctx;
    contextFromHost(uc, &ctx);
    CONTEXTRECORD before = ctx;
    if (ev.faultDepth > 8)
        unhandledException(&rep, &ctx);
    // The handlers run outside the platform call the fault interrupted: one
    // that leaves by longjmp abandons the call and must not keep its events
    // held for good; one that continues returns into the call.
    const uint32_t platformDepth = ev.platformDepth;
    ev.platformDepth = 0;
    bool handled = dispatchException(&rep, &ctx);
    ev.platformDepth = platformDepth;
    --ev.faultDepth;
    if (handled) {
        contextToHost(ctx, before, uc);
    } else if (rep.ExceptionNum != XCPT_GUARD_PAGE_VIOLATION) {
        // A guard page left alone has lost its guard: the access works now.
        unhandledException(&rep, &ctx);
    }
    errno = saved;
}

}  // namespace

void contextFromHost(const ucontext_t *uc, PCONTEXTRECORD c)
{
    memset(c, 0, sizeof(*c));
    const greg_t *g = uc->uc_mcontext.gregs;
    c->ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER | CONTEXT_SEGMENTS;
    c->ctx_SegGs = static_cast<ULONG>(g[REG_GS]) & 0xFFFF;
    c->ctx_SegFs = static_cast<ULONG>(g[REG_FS]) & 0xFFFF;
    c->ctx_SegEs = static_cast<ULONG>(g[REG_ES]) & 0xFFFF;
    c->ctx_SegDs = static_cast<ULONG>(g[REG_DS]) & 0xFFFF;
    c->ctx_RegEdi = static_cast<ULONG>(g[REG_EDI]);
    c->ctx_RegEsi = static_cast<ULONG>(g[REG_ESI]);
    c->ctx_RegEax = static_cast<ULONG>(g[REG_EAX]);
    c->ctx_RegEbx = static_cast<ULONG>(g[REG_EBX]);
    c->ctx_RegEcx = static_cast<ULONG>(g[REG_ECX]);
    c->ctx_RegEdx = static_cast<ULONG>(g[REG_EDX]);
    c->ctx_RegEbp = static_cast<ULONG>(g[REG_EBP]);
    c->ctx_RegEip = static_cast<ULONG>(g[REG_EIP]);
    c->ctx_SegCs = static_cast<ULONG>(g[REG_CS]) & 0xFFFF;
    c->ctx_EFlags = static_cast<ULONG>(g[REG_EFL]);
    c->ctx_RegEsp = static_cast<ULONG>(g[REG_ESP]);
    c->ctx_SegSs = static_cast<ULONG>(g[REG_SS]) & 0xFFFF;
    if (const struct _libc_fpstate *fp = uc->uc_mcontext.fpregs) {
        c->ContextFlags |= CONTEXT_FLOATING_POINT;
        c->ctx_env[0] = fp->cw;
        c->ctx_env[1] = fp->sw;
        c->ctx_env[2] = fp->tag;
        c->ctx_env[3] = fp->ipoff;
        c->ctx_env[4] = fp->cssel;
        c->ctx_env[5] = fp->dataoff;
        c->ctx_env[6] = fp->datasel;
        static_assert(sizeof(fp->_st[0]) == sizeof(FPREG), "x87 register layouts differ");
        memcpy(c->ctx_stack, fp->_st, sizeof(c->ctx_stack));
    }
}

void contextToHost(const CONTEXTRECORD &c, const CONTEXTRECORD &b, ucontext_t *uc)
{
    greg_t *g = uc->uc_mcontext.gregs;
    auto put = [&](int r, ULONG now, ULONG was) {
        if (now != was)
            g[r] = static_cast<greg_t>(now);
    };
    put(REG_GS, c.ctx_SegGs, b.ctx_SegGs);
    put(REG_FS, c.ctx_SegFs, b.ctx_SegFs);
    put(REG_ES, c.ctx_SegEs, b.ctx_SegEs);
    put(REG_DS, c.ctx_SegDs, b.ctx_SegDs);
    put(REG_EDI, c.ctx_RegEdi, b.ctx_RegEdi);
    put(REG_ESI, c.ctx_RegEsi, b.ctx_RegEsi);
    put(REG_EAX, c.ctx_RegEax, b.ctx_RegEax);
    put(REG_EBX, c.ctx_RegEbx, b.ctx_RegEbx);
    put(REG_ECX, c.ctx_RegEcx, b.ctx_RegEcx);
    put(REG_EDX, c.ctx_RegEdx, b.ctx_RegEdx);
    put(REG_EBP, c.ctx_RegEbp, b.ctx_RegEbp);
    put(REG_EIP, c.ctx_RegEip, b.ctx_RegEip);
    put(REG_CS, c.ctx_SegCs, b.ctx_SegCs);
    put(REG_EFL, c.ctx_EFlags, b.ctx_EFlags);
    put(REG_ESP, c.ctx_RegEsp, b.ctx_RegEsp);
    put(REG_SS, c.ctx_SegSs, b.ctx_SegSs);
    if (struct _libc_fpstate *fp = uc->uc_mcontext.fpregs) {
        if (c.ctx_env[0] != b.ctx_env[0])
            fp->cw = c.ctx_env[0];
        if (c.ctx_env[1] != b.ctx_env[1])
            fp->sw = c.ctx_env[1];
        if (c.ctx_env[2] != b.ctx_env[2])
            fp->tag = c.ctx_env[2];
        if (memcmp(c.ctx_stack, b.ctx_stack, sizeof(c.ctx_stack)) != 0)
            memcpy(fp->_st, c.ctx_stack, sizeof(c.ctx_stack));
    }
}

void captureContext(PCONTEXTRECORD c, void *returnAddress, void *frame)
{
    memset(c, 0, sizeof(*c));
    c->ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER | CONTEXT_SEGMENTS;
    unsigned short gs, fs, es, ds, cs, ss;
    ULONG ebx, esi, edi, eflags;
    __asm__ __volatile__("movw %%gs, %0\n\tmovw %%fs, %1\n\tmovw %%es, %2\n\tmovw %%ds, %3\n\t"
                         "movw %%cs, %4\n\tmovw %%ss, %5"
                         : "=m"(gs), "=m"(fs), "=m"(es), "=m"(ds), "=m"(cs), "=m"(ss));
    __asm__ __volatile__("movl %%ebx, %0\n\tmovl %%esi, %1\n\tmovl %%edi, %2\n\tpushfl\n\tpopl %3"
                         : "=m"(ebx), "=m"(esi), "=m"(edi), "=r"(eflags));
    c->ctx_SegGs = gs;
    c->ctx_SegFs = fs;
    c->ctx_SegEs = es;
    c->ctx_SegDs = ds;
    c->ctx_SegCs = cs;
    c->ctx_SegSs = ss;
    c->ctx_RegEbx = ebx;
    c->ctx_RegEsi = esi;
    c->ctx_RegEdi = edi;
    c->ctx_EFlags = eflags;
    c->ctx_RegEip = reinterpret_cast<ULONG>(returnAddress);
    c->ctx_RegEbp = *static_cast<ULONG *>(frame);
    c->ctx_RegEsp = reinterpret_cast<ULONG>(frame) + 8;
}

namespace {

// Touches every page of the range, and its last byte where that lies on a
// page of its own. An atomic or with 0 needs write access and changes
// nothing, also under another thread's concurrent stores.
__attribute__((noinline)) void touchRange(uintptr_t a, size_t n, bool write)
{
    for (uintptr_t at = a; at - a < n; at = (at | 0xFFF) + 1) {
        if (write)
            __atomic_fetch_or(reinterpret_cast<unsigned char *>(at), 0, __ATOMIC_RELAXED);
        else
            (void)*reinterpret_cast<const volatile char *>(at);
    }
    if (((a + n - 1) & ~uintptr_t(0xFFF)) == (a & ~uintptr_t(0xFFF)))
        return;  // the page the loop touched first
    if (write)
        __atomic_fetch_or(reinterpret_cast<unsigned char *>(a + n - 1), 0, __ATOMIC_RELAXED);
    else
        (void)*reinterpret_cast<const volatile char *>(a + n - 1);
}

bool probe(const void *p, size_t n, bool write)
{
    if (n == 0)
        return true;
    auto a = reinterpret_cast<uintptr_t>(p);
    if (!p || a + n < a)
        return false;
    ThreadEvents &ev = currentThreadBlock()->events;
    sigjmp_buf here;
    sigjmp_buf *outer = ev.probe;
    if (sigsetjmp(here, 0)) {
        ev.probe = outer;
        return false;
    }
    ev.probe = &here;
    touchRange(a, n, write);
    ev.probe = outer;
    return true;
}

}  // namespace

bool probeRead(const void *p, size_t n) { return probe(p, n, false); }
bool probeWrite(void *p, size_t n) { return probe(p, n, true); }

void useFaultStack(void *low, size_t size)
{
    stack_t ss;
    memset(&ss, 0, sizeof(ss));
    ss.ss_sp = low;
    ss.ss_size = size;
    sigaltstack(&ss, nullptr);
}

void installFaultHandlers()
{
    // The main thread's fault stack is host memory outside the arenas; a
    // thread of DosCreateThread has its own in its block's object.
    void *p = mmap(nullptr, kFaultGuardSize + kFaultStackSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) {
        mprotect(p, kFaultGuardSize, PROT_NONE);
        useFaultStack(static_cast<char *>(p) + kFaultGuardSize, kFaultStackSize);
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_sigaction = onFault;
    // On the fault stack: a nested fault goes on below the one before.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP})
        sigaction(sig, &sa, nullptr);
}

}  // namespace os2
