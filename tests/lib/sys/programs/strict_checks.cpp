// Failed assertions and the memory probes, as the first word of the
// argument tail asks:
//   assert  one failed assertion under a handler that answers breakpoint
//           exceptions; reports what the handler saw and that the call
//           returned
//   probes  the three probes on good, empty, unreadable and read-only memory
#include <errno.h>
#include <PellanLIBC/logging.h>

#include "../../../platform/programs/mem_args.h"

namespace {

ULONG gcBreakpoints;
ULONG gpvBreakpointAddress;

ULONG APIENTRY breakpointHandler(PEXCEPTIONREPORTRECORD pReport, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD,
                                 PVOID)
{
    if (pReport->ExceptionNum != XCPT_BREAKPOINT)
        return XCPT_CONTINUE_SEARCH;
    ++gcBreakpoints;
    gpvBreakpointAddress = ULONG(pReport->ExceptionAddress);
    return XCPT_CONTINUE_EXECUTION;
}

void outNumber(const char *key, ULONG v)
{
    out(key);
    out("=");
    outHex(v);
    out("\n");
}

void failAssertion()
{
    errno = 0;  // gives the thread its block
    EXCEPTIONREGISTRATIONRECORD reg = {nullptr, breakpointHandler};
    DosSetExceptionHandler(&reg);
    unsigned ts = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_BACK_FS, "checker", "\n");
    __libc_LogAssert(nullptr, __LIBC_LOG_GRP_BACK_FS, "checker", "check.c", 77, "a == b", "a=%d b=%d\n", 1, 2);
    __libc_LogLeave(ts, nullptr, __LIBC_LOG_GRP_BACK_FS, "checker", "\n");
    DosUnsetExceptionHandler(&reg);
    out("returned\n");
    outNumber("breakpoints", gcBreakpoints);
    outNumber("address", gpvBreakpointAddress);
    outNumber("expected", ULONG(&__libc_LogAssert));
}

void probes()
{
    PVOID p = nullptr;
    DosAllocMem(&p, 0x3000, PAG_READ | PAG_WRITE | PAG_COMMIT);
    char *page = static_cast<char *>(p);
    DosSetMem(page + 0x1000, 0x1000, PAG_DECOMMIT);
    DosSetMem(page + 0x2000, 0x1000, PAG_READ);
    char *hole = page + 0x1000;
    char *readOnly = page + 0x2000;
    // A string whose NUL is the last byte before the hole.
    for (char *q = page; q < hole - 1; ++q)
        *q = 'x';
    hole[-1] = '\0';
    hole[-3] = 'y';

    outNumber("r_null_0", __libc_StrictMemoryR(nullptr, 0));
    outNumber("r_null_1", __libc_StrictMemoryR(nullptr, 1));
    outNumber("r_page", __libc_StrictMemoryR(page, 0x1000));
    outNumber("r_into_hole", __libc_StrictMemoryR(page, 0x1001));
    outNumber("r_hole", __libc_StrictMemoryR(hole, 1));
    outNumber("r_tail_in_hole", __libc_StrictMemoryR(hole - 16, 32));
    outNumber("r_up_to_hole", __libc_StrictMemoryR(hole - 16, 16));
    outNumber("rw_tail_in_hole", __libc_StrictMemoryRW(hole - 16, 32));
    outNumber("rw_page", __libc_StrictMemoryRW(page, 0x1000));
    outNumber("rw_kept", ULONG(hole[-3]));
    outNumber("rw_readonly", __libc_StrictMemoryRW(readOnly, 16));
    outNumber("r_readonly", __libc_StrictMemoryR(readOnly, 16));
    outNumber("rw_hole", __libc_StrictMemoryRW(hole, 0));
    outNumber("s_before_hole", __libc_StrictStringR(page, 0x10000));
    outNumber("s_null_0", __libc_StrictStringR(nullptr, 0));
    hole[-1] = 'z';
    outNumber("s_into_hole", __libc_StrictStringR(page, 0x10000));
    outNumber("s_bounded", __libc_StrictStringR(page, 0x1000));
    outNumber("s_hole", __libc_StrictStringR(hole, 5));
    out("done\n");
}

}  // namespace

int main()
{
    char mode[16];
    argWord(0, mode, sizeof(mode));
    if (sameText(mode, "assert"))
        failAssertion();
    else if (sameText(mode, "probes"))
        probes();
    else
        return 1;
    return 0;
}
