// The start-up state of a fork child: the thread-local word that holds
// the thread block must sit at the parent's address with the parent's
// block in it, and the process ids, information blocks and clock base are
// the child's own.
#include <os2/errors.h>
#include <os2/infoseg.h>
#include <os2/memory.h>
#include <PellanLIBC/fib.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/thread.h>
#include <errno.h>

#include "sys/tib_selector.h"

namespace {

// What the parent sends the child for the thread-local word.
struct TLMARGS {
    unsigned long *pTLM;        // the address of the word (__libc_gpTLS)
    __LIBC_PTHREAD pCurThread;  // the block in the word
};

constexpr unsigned kMaxTlmTries = 64;

}  // namespace

extern "C" {

// Run in the child at the parent's request: allocate thread-local words
// until one comes back at the parent's address.
int initdllForkTLM(__LIBC_PFORKHANDLE pForkHandle, void *pvArg, size_t cbArg)
{
    if (cbArg != sizeof(TLMARGS)) {
        __libc_LogAssert(nullptr, __LIBC_LOG_GRP_INITTERM, __func__, __FILE__, __LINE__, "cbArg == sizeof(TLMARGS)",
                         "cbArg=%d\n", cbArg);
        return -EINVAL;
    }
    const TLMARGS *pArgs = static_cast<const TLMARGS *>(pvArg);
    PULONG apulTried[kMaxTlmTries];
    unsigned cTried = 0;
    int rc = -ENOMEM;
    corvx0::TibSelectorScope fs;
    while (cTried < kMaxTlmTries) {
        PULONG pul = nullptr;
        if (DosAllocThreadLocalMemory(1, &pul) != NO_ERROR)
            break;
        if (pul == pArgs->pTLM) {
            os2TlmSetPointer(pul, pArgs->pCurThread);
            rc = 0;
            break;
        }
        apulTried[cTried++] = pul;
    }
    while (cTried > 0)
        DosFreeThreadLocalMemory(apulTried[--cTried]);
    return rc;
}

int initdllForkParent1(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    if (enmOperation != __LIBC_FORK_OP_EXEC_PARENT)
        return 0;
    TLMARGS Args = {__libc_gpTLS, __libc_threadCurrentNoAuto()};
    return pForkHandle->pfnInvoke(pForkHandle, initdllForkTLM, &Args, sizeof(Args));
}

int initdllForkChild1(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    if (enmOperation != __LIBC_FORK_OP_FORK_CHILD)
        return 0;
    // The child returns through two fewer logged calls than the parent.
    if (__LIBC_PTHREAD pThrd = __libc_threadCurrentNoAuto()) {
        unsigned cOld = pThrd->cDefLoggerDepth;
        pThrd->cDefLoggerDepth = cOld >= 2 ? cOld - 2 : 0;
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_INITTERM, __func__,
                      "Adjusts thread nesting level. from %d to %d\n", cOld, pThrd->cDefLoggerDepth);
    }
    _sys_pid = pForkHandle->pidChild;
    _sys_ppid = pForkHandle->pidParent;
    __libc_back_fibInit(1);
    _sys_clock0_ms = os2MsCount();
    return 0;
}

}  // extern "C"

__LIBC_FORK_PARENT1(initdllForkParent1, 0xFFFFFFFFU);
__LIBC_FORK_CHILD1(initdllForkChild1, 0xFFFFFFFFU);
