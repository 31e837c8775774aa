// Prints what the process was started with: ids, the exact argument and
// environment blocks, whether FS holds the TIB, and a few addresses.
#include <os2/hostbridge.h>

#include "out.h"

// Asks the system for the process's own blocks and writes each fact as a key=value line, with
// checks reduced to 1 or 0.
int main()
{
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    out("pid=");
    outHex(pib->pib_ulpid);
    out("\nppid=");
    outHex(pib->pib_ulppid);
    out("\ncmd=");
    outBytes(pib->pib_pchcmd, blockLength(pib->pib_pchcmd));
    out("\nenv=");
    // An environment that begins with a zero byte is written as that single byte, without calling
    // blockLength.
    outBytes(pib->pib_pchenv, pib->pib_pchenv[0] ? blockLength(pib->pib_pchenv) : 1);
    out("\nfs=");
    out(os2CurrentTib() == tib && tib->tib_ptib2->tib2_ultid == 1 ? "1" : "0");
    out("\nlis=");
    out(os2LocalInfo()->pidCurrent == pib->pib_ulpid && os2LocalInfo()->pidParent == pib->pib_ulppid ? "1" : "0");
    ULONG limit = 0;
    // First and last index are the same, so one ULONG is enough room for the answer.
    DosQuerySysInfo(QSV_VIRTUALADDRESSLIMIT, QSV_VIRTUALADDRESSLIMIT, &limit, sizeof(limit));
    out("\nvalimit=");
    outHex(limit);
    out("\naddr=");
    outHex((ULONG)(void *)&main);
    out(" ");
    outHex((ULONG)(void *)&DosWrite);
    out(" ");
    outHex((ULONG)(void *)pib);
    HOSTSTARTSTACK st = {};
    os2QueryHostStartStack(&st);
    out("\nstack=");
    // Readers tell these values apart by position alone, so their order matters.
    const ULONG aul[] = {st.ulArgv, st.ulEnvp, st.ulAuxv, st.ulTop, st.ulSum};
    for (ULONG ul : aul) {
        outHex(ul);
        out(" ");
    }
    out("\n");
    return 0;
}
