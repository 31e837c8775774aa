// The pieces of the logging facility that its files share: the instance,
// the line buffer, the locked write, the fault-safe formatter and the
// frame that the formatter and the memory probes register.
#ifndef LIB_SYS_LOGGING_INTERNAL_H
#define LIB_SYS_LOGGING_INTERNAL_H

#include <os2.h>
#include <stdarg.h>
#include <stddef.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/thread.h>

namespace corvx0::log {

// One log instance.
struct Instance {
    HMTX hmtx;                      // private mutex that serialises writes
    HFILE hFile;                    // the log file
    __libc_PLOGGROUPS pGroups;      // NULL: every line is written
};
static_assert(sizeof(Instance) == 12, "the instance travels to a fork child as 12 bytes");

// The size of one formatted line, prefix included.
constexpr size_t kLineSize = 512;

// The depth printed where none is counted: another instance than the
// default one, or a thread without a block.
constexpr unsigned kNoDepth = 0xff;
// The depth printed by a leave line whose thread is at depth 0.
constexpr unsigned kUnmatchedLeaveDepth = 0xfe;
// The errno printed for a thread without a block.
constexpr unsigned kNoErrno = 0xface;

// The registration record of the formatter and the memory probes: an
// exception registration followed by the jump target of the handler.
struct XcptRegistration {
    EXCEPTIONREGISTRATIONRECORD RegRec;
    void *jmp[5];                   // __builtin_setjmp buffer
};

// Answers an access violation by jumping back to the frame's target;
// passes every other exception on.
ULONG APIENTRY xcptHandler(PEXCEPTIONREPORTRECORD pReport, PEXCEPTIONREGISTRATIONRECORD pRegistration,
                           PCONTEXTRECORD pContext, PVOID pvDispatch);

// Puts the frame at the head of the calling thread's chain again after
// its handler jumped back, and removes it.
void removeAfterJump(XcptRegistration &reg);

// The formatter under a fault handler: on a fault the buffer holds
// "!!!Format Exception!!! " and as much of the format as is readable.
size_t vsnprintf(char *buffer, size_t size, const char *format, va_list args);
size_t snprintf(char *buffer, size_t size, const char *format, ...);

// The calling thread's block, or NULL before the thread-local word or the
// block exists. Never creates one: a report must not allocate.
inline __libc_thread *currentThreadOrNull()
{
    return __libc_threadCurrentNoAuto();
}

// The default instance, opening it on the first call of the process when
// LIBC_LOGGING is set; NULL when there is none.
Instance *defaultInstance();
// The instance a report goes to: the given one, else the default one.
inline Instance *resolveInstance(void *pvInstance)
{
    return pvInstance ? static_cast<Instance *>(pvInstance) : defaultInstance();
}
// Whether the instance writes lines of the group.
bool groupEnabled(const Instance *pInst, unsigned fGroupAndFlags);
// Whether a report to the instance (NULL: the default one) would write a
// line at all, for a caller that would gather costly details for it.
inline bool reportWritten(void *pvInstance, unsigned fGroupAndFlags)
{
    Instance *pInst = resolveInstance(pvInstance);
    return pInst && groupEnabled(pInst, fGroupAndFlags);
}
// Opens an instance in caller-provided memory: the file created or
// replaced, its handle moved to 10 or above, the header written.
Instance *openInstance(Instance *pInst, __libc_PLOGGROUPS pGroups, const char *pszFilename);
// The default instance as it stands, without opening it.
Instance *currentDefault();

// Formats a whole line into a kLineSize buffer and makes sure it ends with
// a newline, also when it was cut. Returns the length.
size_t formatLine(char *line, const char *pszFormat, ...);
size_t formatLineV(char *line, const char *pszFormat, va_list args);

// Formats the prefix (with its own arguments) and then the message into a
// kLineSize buffer, and ends the line with a newline. Returns the length.
size_t buildMsg(char *line, const char *pszFormatMsg, va_list args, const char *pszFormatPrefix, ...);

// Appends text to the instance under its mutex inside a must-complete
// section, flushing when fGroupAndFlags asks; fStdErr also echoes it to
// handle 2 with CR LF line ends.
void write(Instance *pInst, unsigned fGroupAndFlags, const char *pch, size_t cch, bool fStdErr);

}  // namespace corvx0::log

#endif
