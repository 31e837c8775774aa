// Starts a copy of the running program with DosExecPgm and an inheritance
// block of the caller's making in the child's embryo, as spawn would, and
// waits for its end. Prints "exec=" with DosExecPgm's result; the block
// belongs to the embryo from then on.
#pragma once

#include <os2.h>
#include <PellanLIBC/sharedpm.h>

#include "../../../platform/programs/out.h"

// pachArgs: "name\0words\0"; the child's result codes.
inline RESULTCODES execSelfWithBlock(const char *pachArgs, void *pvBlock)
{
    __LIBC_PSPMPROCESS pEmbryo = __libc_spmCreateEmbryo(int(__libc_spmGetId(__LIBC_SPMID_PID)));
    pEmbryo->pInherit = pvBlock;
    PTIB ptib;
    PPIB ppib;
    DosGetInfoBlocks(&ptib, &ppib);
    char szExe[260];
    DosQueryModuleName(ppib->pib_hmte, sizeof(szExe), szExe);
    RESULTCODES res = {};
    char szFail[64];
    __LIBC_SPMXCPTREGREC reg;
    __libc_spmLock(&reg, nullptr);
    APIRET rc = DosExecPgm(szFail, sizeof(szFail), EXEC_ASYNCRESULT, pachArgs, nullptr, &res, szExe);
    int iExpected = -1;
    __atomic_compare_exchange_n(&pEmbryo->pid, &iExpected, int(res.codeTerminate), false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    __libc_spmUnlock(&reg);
    outKey("exec", rc);
    PID pidEnded;
    DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &res, &pidEnded, PID(res.codeTerminate));
    __libc_spmRelease(pEmbryo);
    return res;
}
