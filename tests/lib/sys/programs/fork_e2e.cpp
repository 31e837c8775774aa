// fork end to end in a program of the runtime: the child reports by its
// exit code which of the parent's values it found, the parent by
// "key=hex" lines. With the word "noflag" the program's fork record loses
// its fork flag first.
#include <errno.h>
#include <os2.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/sharedpm.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "../../../platform/programs/out.h"

namespace {

int gData = 0x1234;
int gBss;

ULONG countEmbryos()
{
    __LIBC_SPMXCPTREGREC reg;
    __LIBC_PSPMHEADER pHdr;
    ULONG c = 0;
    if (__libc_spmLock(&reg, &pHdr) == 0) {
        for (__LIBC_PSPMPROCESS p = pHdr->apHeads[__LIBC_PROCSTATE_EMBRYO]; p; p = p->pNext)
            ++c;
        __libc_spmUnlock(&reg);
    }
    return c;
}

}  // namespace

extern "C" char __program_data_head[];

int main()
{
    if (commandIs("noflag"))
        reinterpret_cast<__LIBC_PFORKMODULE>(__program_data_head + 8)->fFlags &= ~__LIBC_FORKMODULE_FLAGS_EXECUTABLE;
    gBss = 0x5678;
    char *pHeap = static_cast<char *>(malloc(100));
    strcpy(pHeap, "heap text");
    volatile int iLocal = 0x4242;
    static char achBig[65536];
    achBig[65535] = 'z';
    int pid = fork();
    if (pid == 0) {
        ULONG uResult = 0;
        uResult |= gData == 0x1234 ? 1 : 0;
        uResult |= gBss == 0x5678 ? 2 : 0;
        uResult |= strcmp(pHeap, "heap text") == 0 ? 4 : 0;
        uResult |= iLocal == 0x4242 ? 8 : 0;
        uResult |= achBig[65535] == 'z' ? 16 : 0;
        gData = 1;
        DosExit(EXIT_PROCESS, uResult);
    }
    outKey("pid", ULONG(pid));
    outKey("errno", ULONG(pid < 0 ? errno : 0));
    if (pid > 0) {
        RESULTCODES rc = {};
        PID pidEnded;
        outKey("wait", DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rc, &pidEnded, PID(pid)));
        outKey("child_term", rc.codeTerminate);
        outKey("child_result", rc.codeResult);
    }
    outKey("data_kept", gData == 0x1234);
    outKey("check", ULONG(__libc_SpmCheck(0, 0)));
    outKey("embryos", countEmbryos());
    return 0;
}
