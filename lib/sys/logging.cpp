// The report calls of the log: entry, leave, messages, errors, hex dumps
// and raw text.
#include "sys/logging_internal.h"

namespace corvx0::log {

namespace {

// What every report starts with: the time, the thread and the instance.
struct Report {
    // Stays 0 for a silent report, and __libc_LogEnter then returns that 0.
    ULONG uTS;
    __libc_thread *pThread;
    Instance *pInst;
    // The low 16 bits only, for the group column; the group test and write get fGroupAndFlags
    // whole.
    unsigned uGroup;

    // The clock and the thread block are read only for a line that is
    // written: a silent report costs one test.
    Report(void *pvInstance, unsigned fGroupAndFlags)
        : uTS(0), pThread(nullptr), pInst(resolveInstance(pvInstance)), uGroup(fGroupAndFlags & 0xFFFF)
    {
        // The initialisers have run by now, so active() can already use pInst. Later calls of
        // tid() and errNo() are made only once the caller has checked active() again.
        if (active(fGroupAndFlags)) {
            uTS = os2MsCount();
            pThread = currentThreadOrNull();
        }
    }

    // Whether a line is written at all: an instance exists and the group
    // is on.
    bool active(unsigned fGroupAndFlags) const { return pInst && groupEnabled(pInst, fGroupAndFlags); }

    // Only the default instance counts depth, and only for a thread that
    // has a block.
    bool countsDepth() const { return pThread && pInst == currentDefault(); }

    // Reads the level without changing it, for reports that neither enter nor leave a function.
    unsigned depth() const { return countsDepth() ? pThread->cDefLoggerDepth : kNoDepth; }
    // Counts up before returning, while leave() counts down after: the first enter prints 1, its
    // leave prints 1 too, and the counter is back at 0. Each call changes the counter, so a report
    // must call either one just once.
    unsigned enter() const { return countsDepth() ? ++pThread->cDefLoggerDepth : kNoDepth; }
    unsigned leave() const
    {
        if (!countsDepth())
            return kNoDepth;
        // A leave without an enter gets a marker of its own, and the unsigned counter stays at 0
        // instead of wrapping.
        if (!pThread->cDefLoggerDepth)
            return kUnmatchedLeaveDepth;
        return pThread->cDefLoggerDepth--;
    }
    unsigned errNo() const { return pThread ? unsigned(pThread->iErrNo) : kNoErrno; }
    TID tid() const { return os2CurrentTid(); }
    // The unsigned difference stays right when the millisecond clock wraps between the two
    // readings: 0x00000010 - 0xFFFFFFF0 is 0x20, so 32 ms.
    int elapsed(unsigned uEnterTS) const { return int(uTS - uEnterTS); }
};

void writeLine(Instance *pInst, unsigned fGroupAndFlags, const char *pszLine, size_t cch)
{
    write(pInst, fGroupAndFlags, pszLine, cch, false);
}

// The second line of an error report: the prefix without the function.
void writeErrorMessage(const Report &r, unsigned fGroupAndFlags, unsigned uDepth, const char *pszType,
                       const char *pszFormat, va_list args)
{
    // The depth comes in as a parameter and the time from r, so this line carries the same values
    // as the position line before it.
    char szLine[kLineSize];
    size_t n = buildMsg(szLine, pszFormat, args, "%08x %02x %02x %04x %s %04x: ", r.uTS, r.tid(), uDepth,
                        r.uGroup, pszType, r.errNo());
    writeLine(r.pInst, fGroupAndFlags, szLine, n);
}

// The source position line of an error report.
void writeErrorPosition(const Report &r, unsigned fGroupAndFlags, unsigned uDepth, const char *pszType,
                        bool fElapsed, unsigned uEnterTS, const char *pszFunction, const char *pszFile,
                        unsigned uLine)
{
    char szLine[kLineSize];
    size_t n;
    // The caller decides on the elapsed time through fElapsed, because uEnterTS may hold the "no
    // time stamp" marker, from which no duration can be computed.
    if (!fElapsed)
        n = formatLine(szLine, "%08x %02x %02x %04x %s %04x %s: %s(%d):\n", r.uTS, r.tid(), uDepth, r.uGroup,
                       pszType, r.errNo(), pszFunction, pszFile, uLine);
    else
        n = formatLine(szLine, "%08x %02x %02x %04x %s %04x %s (%d ms): %s(%d):\n", r.uTS, r.tid(), uDepth,
                       r.uGroup, pszType, r.errNo(), pszFunction, r.elapsed(uEnterTS), pszFile, uLine);
    writeLine(r.pInst, fGroupAndFlags, szLine, n);
}

// One line of a hex dump: the prefix, address, offset, the bytes in hex
// and as characters.
size_t dumpLine(char *pszLine, const char *pszPrefix, size_t cchPrefix, const unsigned char *pb, size_t off,
                size_t cb)
{
    static const char kHex[] = "0123456789abcdef";
    // Sixteen bytes take 48 columns, so at least two blanks precede the characters. A last line of
    // 4 bytes takes 12 columns and gets 38 blanks, which keeps the character column aligned.
    constexpr size_t kCharColumn = 50;
    size_t n = 0;
    // From here on only the snprintf call is given the size of the line. Callers must keep cb at
    // 16 or less and the prefix short: behind the prefix come 19 characters of address and offset,
    // 50 of hex, up to 16 of text, the newline and the NUL.
    for (size_t i = 0; i < cchPrefix; ++i)
        pszLine[n++] = pszPrefix[i];
    n += snprintf(pszLine + n, kLineSize - n, "%08x %08x  ", (unsigned)(ULONG)(pb + off), (unsigned)off);
    size_t hexStart = n;
    for (size_t i = 0; i < cb; ++i) {
        unsigned char b = pb[off + i];
        pszLine[n++] = kHex[b >> 4];
        pszLine[n++] = kHex[b & 15];
        pszLine[n++] = i == 8 ? '-' : ' ';
    }
    while (n < hexStart + kCharColumn)
        pszLine[n++] = ' ';
    for (size_t i = 0; i < cb; ++i) {
        unsigned char b = pb[off + i];
        // Everything below 0x30 shows as a dot, blanks and most punctuation marks before the
        // digits included: "A-1" comes out as "A.1".
        pszLine[n++] = b >= 0x30 && b <= 0x7F ? char(b) : '.';
    }
    pszLine[n++] = '\n';
    pszLine[n] = '\0';
    return n;
}

}  // namespace

}  // namespace corvx0::log

using namespace corvx0::log;

extern "C" {

// Returns the time stamp that the caller hands back as uEnterTS to the later reports of the same
// function, which compute their milliseconds from it.
unsigned __libc_LogEnter(void *pvInstance, unsigned fGroupAndFlags, const char *pszFunction,
                         const char *pszFormat, ...)
{
    Report r(pvInstance, fGroupAndFlags);
    // Returning before enter() means that a silent report does not count a level.
    if (!r.active(fGroupAndFlags))
        return r.uTS;
    char szLine[kLineSize];
    va_list args;
    va_start(args, pszFormat);
    size_t n = buildMsg(szLine, pszFormat, args, "%08x %02x %02x %04x Entr %04x %s: ", r.uTS, r.tid(), r.enter(),
                        r.uGroup, r.errNo(), pszFunction);
    va_end(args);
    writeLine(r.pInst, fGroupAndFlags, szLine, n);
    return r.uTS;
}

// The counterpart of __libc_LogEnter: prints the level that the enter printed, then lowers it.
// When the group is off it returns before leave(), so the level stays as it is.
void __libc_LogLeave(unsigned uEnterTS, void *pvInstance, unsigned fGroupAndFlags, const char *pszFunction,
                     const char *pszFormat, ...)
{
    Report r(pvInstance, fGroupAndFlags);
    if (!r.active(fGroupAndFlags))
        return;
    char szLine[kLineSize];
    va_list args;
    va_start(args, pszFormat);
    size_t n = buildMsg(szLine, pszFormat, args, "%08x %02x %02x %04x Leav %04x %s (%d ms): ", r.uTS, r.tid(),
                        r.leave(), r.uGroup, r.errNo(), pszFunction, r.elapsed(uEnterTS));
    va_end(args);
    writeLine(r.pInst, fGroupAndFlags, szLine, n);
}

// Does the work of a leave and of an error report: one line with the source position, then one
// with the message, both of type "ErrL".
void __libc_LogErrorLeave(unsigned uEnterTS, void *pvInstance, unsigned fGroupAndFlags, const char *pszFunction,
                          const char *pszFile, unsigned uLine, const char *pszFormat, ...)
{
    Report r(pvInstance, fGroupAndFlags);
    if (!r.active(fGroupAndFlags))
        return;
    // Taken once and kept, since a second leave() for the second line would lower the level twice.
    unsigned uDepth = r.leave();
    writeErrorPosition(r, fGroupAndFlags, uDepth, "ErrL", true, uEnterTS, pszFunction, pszFile, uLine);
    va_list args;
    va_start(args, pszFormat);
    writeErrorMessage(r, fGroupAndFlags, uDepth, "ErrL", pszFormat, args);
    va_end(args);
}

// Reports from inside a function, leaving the nesting level alone. The milliseconds appear only
// when the caller passes a real enter time instead of __LIBC_LOG_NO_TS.
void __libc_LogMsg(unsigned uEnterTS, void *pvInstance, unsigned fGroupAndFlags, const char *pszFunction,
                   const char *pszFormat, ...)
{
    Report r(pvInstance, fGroupAndFlags);
    if (!r.active(fGroupAndFlags))
        return;
    char szLine[kLineSize];
    va_list args;
    va_start(args, pszFormat);
    size_t n;
    if (uEnterTS == __LIBC_LOG_NO_TS)
        n = buildMsg(szLine, pszFormat, args, "%08x %02x %02x %04x Mesg %04x %s: ", r.uTS, r.tid(), r.depth(),
                     r.uGroup, r.errNo(), pszFunction);
    else
        n = buildMsg(szLine, pszFormat, args, "%08x %02x %02x %04x Mesg %04x %s (%d ms): ", r.uTS, r.tid(),
                     r.depth(), r.uGroup, r.errNo(), pszFunction, r.elapsed(uEnterTS));
    va_end(args);
    writeLine(r.pInst, fGroupAndFlags, szLine, n);
}

// Writes the same two lines as __libc_LogErrorLeave, but with type "ErrM", with the level
// unchanged and with the elapsed time only when an enter time was given.
void __libc_LogError(unsigned uEnterTS, void *pvInstance, unsigned fGroupAndFlags, const char *pszFunction,
                     const char *pszFile, unsigned uLine, const char *pszFormat, ...)
{
    Report r(pvInstance, fGroupAndFlags);
    if (!r.active(fGroupAndFlags))
        return;
    unsigned uDepth = r.depth();
    writeErrorPosition(r, fGroupAndFlags, uDepth, "ErrM", uEnterTS != __LIBC_LOG_NO_TS, uEnterTS, pszFunction,
                       pszFile, uLine);
    va_list args;
    va_start(args, pszFormat);
    writeErrorMessage(r, fGroupAndFlags, uDepth, "ErrM", pszFormat, args);
    va_end(args);
}

// Writes a header line with the caller's message, then one line for each 16 bytes. A cbData of 0
// leaves just the header.
void __libc_LogDumpHex(unsigned uEnterTS, void *pvInstance, unsigned fGroupAndFlags, const char *pszFunction,
                       const void *pvData, unsigned cbData, const char *pszFormat, ...)
{
    Report r(pvInstance, fGroupAndFlags);
    if (!r.active(fGroupAndFlags))
        return;
    // Used for the header and again for each dump line, so the header must be written out before
    // the loop starts.
    char szLine[kLineSize];
    unsigned uDepth = r.depth();
    va_list args;
    va_start(args, pszFormat);
    size_t n;
    if (uEnterTS == __LIBC_LOG_NO_TS)
        n = buildMsg(szLine, pszFormat, args, "%08x %02x %02x %04x Dump %04x %s: ", r.uTS, r.tid(), uDepth,
                     r.uGroup, r.errNo(), pszFunction);
    else
        n = buildMsg(szLine, pszFormat, args, "%08x %02x %02x %04x Dump %04x %s (%d ms): ", r.uTS, r.tid(),
                     uDepth, r.uGroup, r.errNo(), pszFunction, r.elapsed(uEnterTS));
    va_end(args);
    writeLine(r.pInst, fGroupAndFlags, szLine, n);

    // The header line's columns up to the type, then ": ", start every
    // dump line in place of the errno and function columns.
    char szPrefix[64];
    // Built once, so all lines of a dump show the time and level of the header. Its length is
    // passed to dumpLine, which copies the text without looking for the NUL.
    size_t cchPrefix = snprintf(szPrefix, sizeof(szPrefix), "%08x %02x %02x %04x Dump: ", r.uTS, r.tid(), uDepth,
                                r.uGroup);

    const unsigned char *pb = static_cast<const unsigned char *>(pvData);
    for (size_t off = 0; off < cbData; off += 16) {
        // The last line takes what is left: 40 bytes make lines of 16, 16 and 8. Only these bytes
        // are probed and read, nothing behind cbData.
        size_t cb = cbData - off < 16 ? cbData - off : 16;
        // Bytes that cannot be read end the dump instead of the process.
        if (!__libc_StrictMemoryR(pb + off, cb))
            break;
        n = dumpLine(szLine, szPrefix, cchPrefix, pb, off, cb);
        writeLine(r.pInst, fGroupAndFlags, szLine, n);
    }
}

// Writes the caller's text as it is, with no prefix and no newline added. The report serves here
// only to find the instance and test the group.
void __libc_LogRaw(void *pvInstance, unsigned fGroupAndFlags, const char *pszString, unsigned cchMax)
{
    Report r(pvInstance, fGroupAndFlags);
    // A string that cannot be read is not written.
    if (!r.active(fGroupAndFlags) || !__libc_StrictStringR(pszString, cchMax))
        return;
    size_t cch = 0;
    // The limit is tested before the character, so at most cchMax characters are read and a text
    // that fills the limit needs no NUL.
    while (cch < cchMax && pszString[cch])
        ++cch;
    writeLine(r.pInst, fGroupAndFlags, pszString, cch);
}

}  // extern "C"
