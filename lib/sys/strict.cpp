// Failed assertions and the memory probes.
//
// An assertion writes six "Asrt" lines to the log, whatever the group.
// In strict mode, which holds unless LIBC_STRICT_DISABLED exists, the
// lines are echoed to standard error and a breakpoint exception is raised
// at __libc_LogAssert, so that a debugger stops at the failed check.
#include "sys/logging_internal.h"

namespace corvx0::log {

namespace {

constexpr size_t kPageSize = 4096;

// -1 until the first failed assertion, then 1 (strict) or 0.
int gfStrict = -1;

int strictMode()
{
    int f = __atomic_load_n(&gfStrict, __ATOMIC_RELAXED);
    if (f < 0) {
        PCSZ pszValue = nullptr;
        f = DosScanEnv("LIBC_STRICT_DISABLED", &pszValue) == NO_ERROR ? 0 : 1;
        __atomic_store_n(&gfStrict, f, __ATOMIC_RELAXED);
    }
    return f;
}

void writeAssertLine(Instance *pInst, unsigned fGroupAndFlags, bool fStdErr, const char *pszFormat, ...)
{
    char szLine[kLineSize];
    va_list args;
    va_start(args, pszFormat);
    size_t n = formatLineV(szLine, pszFormat, args);
    va_end(args);
    write(pInst, fGroupAndFlags, szLine, n, fStdErr);
}

enum class Probe { Read, ReadWrite, String };

// Touches the memory; a fault jumps back to the caller's frame. A range
// touches its first byte, every 4096th byte after it and its last byte, so
// the page that holds the range's tail is probed too.
__attribute__((noinline)) void touch(Probe kind, const volatile char *pch, size_t cb)
{
    switch (kind) {
    case Probe::Read:
        for (size_t off = 0; off < cb; off += kPageSize)
            (void)pch[off];
        (void)pch[cb - 1];
        break;
    case Probe::ReadWrite: {
        volatile char *pchRW = const_cast<volatile char *>(pch);
        for (size_t off = 0; off < cb; off += kPageSize)
            pchRW[off] = pchRW[off];
        pchRW[cb - 1] = pchRW[cb - 1];
        break;
    }
    case Probe::String:
        for (size_t i = 0; i < cb && pch[i]; ++i)
            ;
        break;
    }
}

int probe(Probe kind, const void *pv, size_t cb)
{
    if (!cb)
        return 1;
    XcptRegistration reg;
    reg.RegRec.prev_structure = nullptr;
    reg.RegRec.ExceptionHandler = xcptHandler;
    if (__builtin_setjmp(reg.jmp) == 0) {
        DosSetExceptionHandler(&reg.RegRec);
        touch(kind, static_cast<const volatile char *>(pv), cb);
        DosUnsetExceptionHandler(&reg.RegRec);
        return 1;
    }
    removeAfterJump(reg);
    return 0;
}

}  // namespace

}  // namespace corvx0::log

using namespace corvx0::log;

extern "C" {

void __libc_LogAssert(void *pvInstance, unsigned fGroupAndFlags, const char *pszFunction, const char *pszFile,
                      unsigned uLine, const char *pszExpression, const char *pszFormat, ...)
{
    ULONG uTS = os2MsCount();
    __libc_thread *pThread = currentThreadOrNull();
    bool fStrict = strictMode() == 1;
    Instance *pInst = resolveInstance(pvInstance);
    if (!pInst)
        return;

    unsigned uDepth = pThread && pInst == currentDefault() ? pThread->cDefLoggerDepth : kNoDepth;
    TID tid = os2CurrentTid();
    unsigned uGroup = fGroupAndFlags & 0xFFFF;
    writeAssertLine(pInst, fGroupAndFlags, fStrict, "%08x %02x %02x %04x Asrt: Assertion Failed!!!\n", uTS, tid,
                    uDepth, uGroup);
    writeAssertLine(pInst, fGroupAndFlags, fStrict, "%08x %02x %02x %04x Asrt: Function: %s\n", uTS, tid, uDepth,
                    uGroup, pszFunction);
    writeAssertLine(pInst, fGroupAndFlags, fStrict, "%08x %02x %02x %04x Asrt: File:     %s\n", uTS, tid, uDepth,
                    uGroup, pszFile);
    writeAssertLine(pInst, fGroupAndFlags, fStrict, "%08x %02x %02x %04x Asrt: Line:     %d\n", uTS, tid, uDepth,
                    uGroup, uLine);
    writeAssertLine(pInst, fGroupAndFlags, fStrict, "%08x %02x %02x %04x Asrt: Expr:     %s\n", uTS, tid, uDepth,
                    uGroup, pszExpression);
    char szLine[kLineSize];
    va_list args;
    va_start(args, pszFormat);
    size_t n = buildMsg(szLine, pszFormat, args, "%08x %02x %02x %04x Asrt: ", uTS, tid, uDepth, uGroup);
    va_end(args);
    write(pInst, fGroupAndFlags, szLine, n, fStrict);

    if (fStrict) {
        EXCEPTIONREPORTRECORD report = {};
        report.ExceptionNum = XCPT_BREAKPOINT;
        report.fHandlerFlags = 0;
        report.NestedExceptionReportRecord = nullptr;
        report.ExceptionAddress = reinterpret_cast<PVOID>(&__libc_LogAssert);
        report.cParameters = 0;
        if (DosRaiseException(&report) != NO_ERROR)
            __asm__ __volatile__("int3");
    }
}

int __libc_StrictMemoryR(const void *pv, unsigned long cb)
{
    return probe(Probe::Read, pv, cb);
}

int __libc_StrictMemoryRW(void *pv, unsigned long cb)
{
    return probe(Probe::ReadWrite, pv, cb);
}

int __libc_StrictStringR(const char *psz, unsigned long cchMax)
{
    return probe(Probe::String, psz, cchMax);
}

}  // extern "C"
