// The log's formatter under a fault handler, and the handler itself, which
// the memory probes share.
#include "sys/log_format.h"
#include "sys/logging_internal.h"

namespace corvx0::log {

namespace {

constexpr char kFormatException[] = "!!!Format Exception!!! ";

inline void setChainHead(PEXCEPTIONREGISTRATIONRECORD p)
{
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(p) : "memory");
}

}  // namespace

ULONG APIENTRY xcptHandler(PEXCEPTIONREPORTRECORD pReport, PEXCEPTIONREGISTRATIONRECORD pRegistration,
                           PCONTEXTRECORD, PVOID)
{
    if (pReport->ExceptionNum == XCPT_ACCESS_VIOLATION
        && !(pReport->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND))) {
        XcptRegistration *reg = reinterpret_cast<XcptRegistration *>(pRegistration);
        __builtin_longjmp(reg->jmp, 1);
    }
    return XCPT_CONTINUE_SEARCH;
}

void removeAfterJump(XcptRegistration &reg)
{
    setChainHead(&reg.RegRec);
    DosUnsetExceptionHandler(&reg.RegRec);
}

// Kept out of line so that its frame, and everything the formatting
// touched, is gone when the handler jumps back.
__attribute__((noinline)) static size_t formatGuarded(XcptRegistration &reg, char *buffer, size_t size,
                                                      const char *format, va_list args)
{
    size_t n = formatV(buffer, size, format, args);
    DosUnsetExceptionHandler(&reg.RegRec);
    return n;
}

size_t vsnprintf(char *buffer, size_t size, const char *format, va_list args)
{
    if (!size)
        return 0;
    XcptRegistration reg;
    reg.RegRec.prev_structure = nullptr;
    reg.RegRec.ExceptionHandler = xcptHandler;
    if (__builtin_setjmp(reg.jmp) == 0) {
        DosSetExceptionHandler(&reg.RegRec);
        return formatGuarded(reg, buffer, size, format, args);
    }
    removeAfterJump(reg);

    // A fault: start over with the notice and as much of the format as
    // can be read within the room that is left.
    size_t n = 0;
    for (const char *p = kFormatException; *p && n + 1 < size; ++p)
        buffer[n++] = *p;
    size_t room = size - 1 - n;
    if (room && __libc_StrictStringR(format, room))
        for (const char *p = format; *p && n + 1 < size; ++p)
            buffer[n++] = *p;
    buffer[n] = '\0';
    return n;
}

size_t snprintf(char *buffer, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    size_t n = vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

}  // namespace corvx0::log
