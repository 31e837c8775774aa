// The panic: report, optional breakpoint and dump, and the end of the
// process with exit code 127. It works when nothing else does: no heap,
// no stream, no lock of the library, numbers formatted here.
#include <os2.h>
#include <stdarg.h>
#include <stddef.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/panic.h>
#include <PellanLIBC/sharedpm.h>

namespace {

// Ends the process after a fatal error, reporting on standard error as far as the options allow.
// Control runs one way through __libc_Back_panicV: exception handlers are cut off, the death is
// recorded, the options are read, the report is printed, and then come the breakpoint, the dump
// and the kill. Text passes through a small buffer object on the stack whose destructor writes out
// the remainder, so a report has to leave its scope before a step that may stop the process.
// Callers do not get control back.
constexpr ULONG kExitCode = 127;
constexpr size_t kMaxOptionLength = 512;
constexpr ULONG kDumpDisabled = 70006;

// Module names, kept out of the stack.
char szExeName[260];

// The defaults hold when LIBC_PANIC is unset, empty or too long: a full report and a dump. The
// breakpoint default is replaced in readOptions by what the system reports.
struct Options {
    bool fQuiet = false;
    bool fVerbose = true;
    bool fBreakpoint = false;
    bool fDump = true;
};

// Writes the value in lower-case hex with 1, 2, 4 or 8 digits (the fewest
// that hold it, at least cMinDigits) and a NUL; returns the digit count.
int panicHex(char *pszBuf, ULONG uValue, int cMinDigits)
{
    // The width doubles from 1 up to 8, and testing cDigits < 8 first keeps the shift below 32
    // bits. With cMinDigits 1, 0x123 still has bits left after shifts of 4 and 8 but none after
    // 16, so it prints as 0123.
    int cDigits = 1;
    while (cDigits < 8 && ((cDigits < cMinDigits) || (uValue >> (cDigits * 4)) != 0))
        cDigits *= 2;
    // The lowest four bits come off first, so the digits are stored from the right. pszBuf needs
    // room for 9 characters: 8 digits and the NUL.
    for (int i = cDigits - 1; i >= 0; --i, uValue >>= 4)
        pszBuf[i] = "0123456789abcdef"[uValue & 15];
    pszBuf[cDigits] = '\0';
    return cDigits;
}

// Output to handle 2, collected in small pieces.
class StdErr {
public:
    // Text shorter than the buffer reaches the handle here, so an object that is still alive when
    // the process is killed loses what it holds.
    ~StdErr() { flush(); }
    void put(char c)
    {
        // Flushing before the store keeps cch_ within the array; a full buffer is written when the
        // next character arrives, or by the destructor.
        if (cch_ == sizeof(ach_))
            flush();
        ach_[cch_++] = c;
    }
    void put(const char *psz)
    {
        while (*psz)
            put(*psz++);
    }
    void hex(ULONG uValue, int cMinDigits = 1)
    {
        char sz[9];
        panicHex(sz, uValue, cMinDigits);
        put(sz);
    }
    void flush()
    {
        if (cch_) {
            ULONG done;
            DosWrite(HF_STDERR, ach_, cch_, &done);
            cch_ = 0;
        }
    }

private:
    char ach_[128];
    ULONG cch_ = 0;
};

bool isReadableString(const char *psz)
{
    // The range test rejects null, small integers passed as pointers and addresses from 0xE0000000
    // up before the probe touches memory. The probe then has to find the string readable up to its
    // NUL, as ~0UL sets no practical length limit.
    ULONG u = ULONG(psz);
    return u >= 0x10000 && u < 0xE0000000 && __libc_StrictStringR(psz, ~0UL);
}

// The message: CR dropped, LF as CR LF, every number in hex.
void writeMessage(StdErr &out, const char *pszFormat, va_list args)
{
    if (!isReadableString(pszFormat)) {
        out.put(pszFormat ? "<bogus format>" : "<null>");
        return;
    }
    for (const char *p = pszFormat; *p; ++p) {
        char c = *p;
        if (c == '\r')
            continue;
        if (c == '\n') {
            out.put("\r\n");
            continue;
        }
        if (c != '%') {
            out.put(c);
            continue;
        }
        // One character after the percent sign selects the conversion; widths, flags and length
        // modifiers are not parsed. A format that ends in a lone percent sign stops here, before
        // the loop could step past the NUL.
        c = *++p;
        switch (c) {
        case '\0':
            return;
        case '%':
            out.put('%');
            break;
        case 'p':
            out.hex(va_arg(args, ULONG));
            break;
        // Signed values are not told apart: 10 prints as 0xa and -1 as 0xffffffff.
        case 'd':
        case 'u':
        case 'x':
            out.put("0x");
            out.hex(va_arg(args, ULONG));
            break;
        case 's': {
            const char *psz = va_arg(args, const char *);
            if (!psz) {
                out.put("<null>");
            } else if (!isReadableString(psz)) {
                out.put("<bogus string ptr 0x");
                out.hex(ULONG(psz));
                out.put(">");
            } else {
                out.put(psz);
            }
            break;
        }
        default:
            out.put("<Unknown format %");
            out.put(c);
            out.put(" arg 0x");
            // Taking one argument keeps later conversions in step, provided the unknown one was
            // passed as a single ULONG-sized value. "%08x" with 5 gives "<Unknown format %0 arg
            // 0x5>8x".
            out.hex(va_arg(args, ULONG));
            out.put(">");
            break;
        }
    }
}

// Matches a keyword at the start of p, letter by letter in either case; what follows it is not
// looked at. A NUL in p fails the comparison, so reading stops at the end of the value. On a
// mismatch cch keeps its old value, which readOptions relies on.
bool matchKeyword(const char *p, const char *pszKeyword, size_t &cch)
{
    size_t i = 0;
    for (; pszKeyword[i]; ++i)
        if (p[i] != pszKeyword[i] && p[i] != (pszKeyword[i] | 0x20))
            return false;
    cch = i;
    return true;
}

Options readOptions()
{
    Options o;
    // This is the starting value; BREAKPOINT and NOBREAKPOINT in the environment override it.
    o.fBreakpoint = DosSysCtl(2, nullptr) == 1;
    PCSZ pszValue = nullptr;
    if (DosScanEnv("LIBC_PANIC", &pszValue) != NO_ERROR || !pszValue || !*pszValue)
        return o;
    size_t cchValue = 0;
    while (pszValue[cchValue] && cchValue < kMaxOptionLength)
        ++cchValue;
    // A value of 512 characters or more is ignored as a whole, not cut, so half a keyword cannot
    // take effect.
    if (cchValue >= kMaxOptionLength)
        return o;

    const char *p = pszValue;
    for (size_t cSteps = 0; *p && cSteps < kMaxOptionLength; ++cSteps) {
        size_t cch = 0;
        if (matchKeyword(p, "QUIET", cch))
            o.fQuiet = true;
        else if (matchKeyword(p, "TERSE", cch))
            o.fVerbose = false;
        else if (matchKeyword(p, "BREAKPOINT", cch))
            o.fBreakpoint = true;
        else if (matchKeyword(p, "NOBREAKPOINT", cch))
            o.fBreakpoint = false;
        else if (matchKeyword(p, "NODUMP", cch))
            o.fDump = false;
        // A keyword is skipped whole and anything else by one character, so separators are
        // optional. In "terse,nodump" the steps are 5, 1 and 6. Skipping NOBREAKPOINT whole also
        // keeps the BREAKPOINT inside it from switching the option back on. Of two opposing
        // keywords the later wins.
        p += cch ? cch : 1;
    }
    return o;
}

// Both module queries share szExeName. That works because put copies the first name into the
// output before the second query overwrites it. A null pCtx leaves out the module address and the
// registers.
void writeDetails(StdErr &out, PTIB ptib, PPIB ppib, const CONTEXTRECORD *pCtx)
{
    out.put("pid=0x");
    out.hex(ppib->pib_ulpid, 4);
    out.put(" ppid=0x");
    out.hex(ppib->pib_ulppid, 4);
    out.put(" tid=0x");
    out.hex(ptib->tib_ptib2->tib2_ultid, 4);
    out.put(" slot=0x");
    out.hex(ptib->tib_ordinal, 4);
    out.put(" pri=0x");
    out.hex(ptib->tib_ptib2->tib2_ulpri, 4);
    out.put(" mc=0x");
    out.hex(ptib->tib_ptib2->tib2_usMCCount, 4);
    out.put(" ps=0x");
    out.hex(ppib->pib_flstatus, 4);

    if (DosQueryModuleName(ppib->pib_hmte, sizeof(szExeName), szExeName) == NO_ERROR) {
        szExeName[sizeof(szExeName) - 1] = '\0';
        out.put("\r\n");
        out.put(szExeName);
    }

    if (pCtx) {
        HMODULE hmod = 0;
        ULONG iObj = 0;
        ULONG offObj = 0;
        // An instruction pointer in the first 64 KB is not looked up; the registers are still
        // printed, so a jump through a null pointer stays visible.
        if (pCtx->ctx_RegEip > 0xFFFF
            && DosQueryModFromEIP(&hmod, &iObj, sizeof(szExeName), szExeName, &offObj, pCtx->ctx_RegEip)
                   == NO_ERROR) {
            szExeName[sizeof(szExeName) - 1] = '\0';
            out.put("\r\n");
            out.put(szExeName);
            out.put(" ");
            out.hex(iObj);
            out.put(":");
            out.hex(offObj, 8);
        }
        out.put("\r\ncs:eip=");
        out.hex(pCtx->ctx_SegCs, 4);
        out.put(":");
        out.hex(pCtx->ctx_RegEip, 8);
        out.put("      ss:esp=");
        out.hex(pCtx->ctx_SegSs, 4);
        out.put(":");
        out.hex(pCtx->ctx_RegEsp, 8);
        out.put("      ebp=");
        out.hex(pCtx->ctx_RegEbp, 8);
        out.put("\r\n ds=");
        out.hex(pCtx->ctx_SegDs, 4);
        out.put("      es=");
        out.hex(pCtx->ctx_SegEs, 4);
        out.put("      fs=");
        out.hex(pCtx->ctx_SegFs, 4);
        out.put("      gs=");
        out.hex(pCtx->ctx_SegGs, 4);
        out.put("     efl=");
        out.hex(pCtx->ctx_EFlags, 8);
        out.put("\r\neax=");
        out.hex(pCtx->ctx_RegEax, 8);
        out.put(" ebx=");
        out.hex(pCtx->ctx_RegEbx, 8);
        out.put(" ecx=");
        out.hex(pCtx->ctx_RegEcx, 8);
        out.put(" edx=");
        out.hex(pCtx->ctx_RegEdx, 8);
        out.put(" edi=");
        out.hex(pCtx->ctx_RegEdi, 8);
        out.put(" esi=");
        out.hex(pCtx->ctx_RegEsi, 8);
    }
    out.put("\r\n");
}

void reportDump(APIRET rc)
{
    StdErr out;
    if (rc == NO_ERROR) {
        out.put("Process has been dumped\r\n");
    } else if (rc == ERROR_INVALID_PARAMETER || rc == kDumpDisabled) {
        out.put("Process dumping was disabled, use DUMPPROC / PROCDUMP to enable it.\r\n");
    } else {
        out.put("DosDumpProcess failed with rc=0x");
        out.hex(rc);
        out.put("\r\n");
    }
}

}  // namespace

extern "C" {

void __libc_Back_panicV(unsigned fFlags, void *pvCtx, const char *pszFormat, va_list args)
{
    static const char kFunction[] = "__libc_Back_panicV";
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_NOGROUP, kFunction, "fFlags=%#x pvCtx=%p pszFormat=%p:{%s}\n",
                                   fFlags, pvCtx, pszFormat, pszFormat);

    // From here on no exception handler of this thread runs.
    PTIB ptib = nullptr;
    PPIB ppib = nullptr;
    DosGetInfoBlocks(&ptib, &ppib);
    // 0xFFFFFFFF marks the end of an exception chain, so the frames registered so far are dropped.
    // They are not put back, as this function does not return.
    ptib->tib_pexchain = reinterpret_cast<PVOID>(0xFFFFFFFF);

    // The death goes into the shared process manager, unless the caller
    // holds its lock or found it broken.
    if (!(fFlags & __LIBC_PANIC_NO_SPM))
        __libc_spmTerm(__LIBC_EXIT_REASON_KILL, kExitCode);

    Options o = readOptions();
    if (!o.fQuiet) {
        // The object lives in this block so that its destructor writes the report before the
        // breakpoint, the dump or the kill below.
        StdErr out;
        // TERSE or __LIBC_PANIC_NO_BANNER reduces the heading to a line break; the message itself
        // is printed in either case.
        out.put(o.fVerbose && !(fFlags & __LIBC_PANIC_NO_BANNER) ? "\r\nLIBC PANIC!!\r\n" : "\r\n");
        writeMessage(out, pszFormat, args);
        if (o.fVerbose)
            writeDetails(out, ptib, ppib, static_cast<const CONTEXTRECORD *>(pvCtx));
    }

    if (o.fBreakpoint) {
        __libc_LogMsg(uTS, nullptr, __LIBC_LOG_GRP_NOGROUP, kFunction, "Breakpoint\n");
        __asm__ __volatile__("int3");
    }

    if (o.fDump) {
        __libc_LogMsg(uTS, nullptr, __LIBC_LOG_GRP_NOGROUP, kFunction, "Calling DosDumpProcess()\n");
        APIRET rc = DosDumpProcess(DDP_PERFORMPROCDUMP, 0, ppib->pib_ulpid);
        if (!o.fQuiet)
            reportDump(rc);
    }

    __libc_LogMsg(uTS, nullptr, __LIBC_LOG_GRP_NOGROUP, kFunction, "Calling DosKillProcess() \n");
    DosKillProcess(DKP_PROCESS, ppib->pib_ulpid);
    // Reached when the kill request returns, so the process ends even if that request failed.
    DosExit(EXIT_PROCESS, kExitCode);
}

void __libc_Back_panic(unsigned fFlags, void *pvCtx, const char *pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    // There is no va_end after this call because it does not return.
    __libc_Back_panicV(fFlags, pvCtx, pszFormat, args);
}

}  // extern "C"
