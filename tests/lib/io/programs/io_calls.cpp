// Transfers in a program of the runtime, chosen by the first word of the
// command tail; results are "key=hex" lines.
//   write-x      writes "x\n" in text mode to standard output
//   pipe-reader  starts itself as write-x with a pipe as its standard
//                output and reads the pipe in text mode to its end
//   sigpipe      writes into a pipe whose reading end is closed
//   kbd          reads three keys with __read_kbd (the first echoed) and
//                one more without waiting
#include <os2.h>
#include <string.h>
#include <unistd.h>
#include <PellanLIBC/filehandles.h>

#include "../../../platform/programs/out.h"

namespace {

void pipeReader(const char *pszSelf)
{
    HFILE hRead = 0, hWrite = 0;
    DosCreatePipe(&hRead, &hWrite, 4096);
    DosSetFHState(hRead, OPEN_FLAGS_NOINHERIT);
    HFILE hSaved = DUP_NEW_HANDLE, hOut = HF_STDOUT;
    DosDupHandle(HF_STDOUT, &hSaved);
    DosSetFHState(hSaved, OPEN_FLAGS_NOINHERIT);
    DosDupHandle(hWrite, &hOut);
    RESULTCODES rc;
    char achFail[32];
    static const char szArgs[] = "io_calls\0write-x\0";
    APIRET rcExec = DosExecPgm(achFail, sizeof(achFail), EXEC_ASYNCRESULT, szArgs, nullptr, &rc, pszSelf);
    hOut = HF_STDOUT;
    DosDupHandle(hSaved, &hOut);
    DosClose(hSaved);
    DosClose(hWrite);
    outKey("exec", rcExec);
    // Raw bytes first, as they come; the child's end of the pipe closes
    // when it exits.
    char buf[16];
    char achAll[64];
    size_t cbAll = 0;
    for (;;) {
        ssize_t cb = __read(int(hRead), buf, sizeof(buf));
        if (cb <= 0) {
            outKey("last", ULONG(cb));
            break;
        }
        memcpy(achAll + cbAll, buf, size_t(cb));
        cbAll += size_t(cb);
    }
    out("bytes=");
    outBytes(achAll, ULONG(cbAll));
    out("\n");
    RESULTCODES res;
    PID pid;
    DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &res, &pid, rc.codeTerminate);
    outKey("child", res.codeResult);
}

}  // namespace

int main(int argc, char **argv)
{
    const char *pszMode = argc > 1 ? argv[1] : "";
    if (!strcmp(pszMode, "write-x")) {
        return write(1, "x\n", 2) == 2 ? 0 : 1;
    } else if (!strcmp(pszMode, "pipe-reader")) {
        PPIB ppib;
        PTIB ptib;
        DosGetInfoBlocks(&ptib, &ppib);
        static char szSelf[260];
        DosQueryModuleName(ppib->pib_hmte, sizeof(szSelf), szSelf);
        pipeReader(szSelf);
    } else if (!strcmp(pszMode, "sigpipe")) {
        HFILE hRead = 0, hWrite = 0;
        DosCreatePipe(&hRead, &hWrite, 4096);
        DosClose(hRead);
        out("before\n");
        write(int(hWrite), "x", 1);
        out("after\n");
    } else if (!strcmp(pszMode, "kbd")) {
        int a = __read_kbd(1, 1, 0);
        int b = __read_kbd(0, 1, 0);
        int c = __read_kbd(0, 1, 0);
        int d = __read_kbd(0, 0, 0);
        out("\n");
        outKey("a", ULONG(a));
        outKey("b", ULONG(b));
        outKey("c", ULONG(c));
        outKey("d", ULONG(d));
    }
    return 0;
}
