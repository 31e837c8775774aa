// Registration of executables and libraries with the fork engine: each
// module's record goes on the list in the process's record of the shared
// process manager, in registration order. In a fork child the first
// registration opens the fork handle the parent left in the embryo and
// hands control to the handle's rebuild.
#include <errno.h>
#include <os2/exception.h>
#include <os2/file.h>
#include <os2/module.h>
#include <os2/process.h>
#include <PellanLIBC/fib.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/sharedpm.h>

#include "sys/fork_internal.h"
#include "sys/logging_internal.h"

namespace {

bool isRegistrationFault(ULONG ulException)
{
    return ulException == XCPT_ACCESS_VIOLATION || ulException == XCPT_ILLEGAL_INSTRUCTION ||
           ulException == XCPT_INVALID_LOCK_SEQUENCE ||
           (ulException >= XCPT_ARRAY_BOUNDS_EXCEEDED && ulException <= XCPT_SINGLE_STEP);
}

// Logs a fault inside a registration, leaves the chain and lets the
// exception go on.
ULONG APIENTRY forkRegisterXcptHandler(PEXCEPTIONREPORTRECORD pReport, PEXCEPTIONREGISTRATIONRECORD pRegRec,
                                       PCONTEXTRECORD pCtx, PVOID)
{
    if (pReport->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND))
        return XCPT_CONTINUE_SEARCH;
    if (isRegistrationFault(pReport->ExceptionNum)) {
        FORK_LOG("XCPT %08lx at %p (eip=%08lx) info %08lx %08lx\n", pReport->ExceptionNum,
                 pReport->ExceptionAddress, pCtx->ctx_RegEip, pReport->ExceptionInfo[0], pReport->ExceptionInfo[1]);
        DosUnsetExceptionHandler(pRegRec);
    }
    return XCPT_CONTINUE_SEARCH;
}

class RegistrationGuard {
public:
    RegistrationGuard()
    {
        reg_.prev_structure = nullptr;
        reg_.ExceptionHandler = forkRegisterXcptHandler;
        DosSetExceptionHandler(&reg_);
    }
    ~RegistrationGuard() { remove(); }
    // From here on a fault is the fork's: its child handler takes over.
    void forkChild() { reg_.ExceptionHandler = forkChildXcptHandler; }
    void remove()
    {
        if (fSet_)
            DosUnsetExceptionHandler(&reg_);
        fSet_ = false;
    }
    RegistrationGuard(const RegistrationGuard &) = delete;
    RegistrationGuard &operator=(const RegistrationGuard &) = delete;

private:
    EXCEPTIONREGISTRATIONRECORD reg_;
    bool fSet_ = true;
};

// The module's name is looked up only for a line the log writes.
void logModule(__LIBC_PFORKMODULE pModule, int fExecutable)
{
    if (!corvx0::log::reportWritten(nullptr, kForkGroup))
        return;
    HMODULE hmod = 0;
    ULONG iObj = 0, offObj = 0;
    char szName[260] = "";
    DosQueryModFromEIP(&hmod, &iObj, sizeof(szName), szName, &offObj, ULONG(pModule->pvDataSegBase));
    FORK_LOG("pModule=%p:{uVersion=%#x pfnAtFork=%p papParent1=%p papChild1=%p pvDataSegBase=%p pvDataSegEnd=%p "
             "fFlags=%#x} fExecutable=%d hmod=%#lx iObj=%ld offObj=%#lx %s\n",
             pModule, pModule->uVersion, pModule->pfnAtFork, pModule->papParent1, pModule->papChild1,
             pModule->pvDataSegBase, pModule->pvDataSegEnd, pModule->fFlags, fExecutable, hmod, iObj, offObj, szName);
}

bool onList(__LIBC_PSPMPROCESS pSelf, __LIBC_PFORKMODULE pModule)
{
    for (auto *p = static_cast<__LIBC_PFORKMODULE>(pSelf->pvModuleHead); p; p = p->pNext)
        if (p == pModule)
            return true;
    return false;
}

int failRegistration(int fExecutable)
{
    if (fExecutable) {
        FORK_LOG("Calling DosExit(EXIT_PROCESS, 0xffff)...\n");
        DosExit(EXIT_PROCESS, 0xFFFF);
    }
    return -1;
}

// The child's side of registration: opens the handle, then the rebuild.
int registerInChild(__LIBC_PFORKHANDLE pForkHandle, __LIBC_PFORKMODULE pModule, int fExecutable)
{
    FORK_LOG("pvForkHandle=%p\n", pForkHandle);
    if (__libc_back_forkHandleOpen(pForkHandle))
        return -1;
    g_pForkHandle = pForkHandle;
    int rc = pForkHandle->pfnDoFork(pForkHandle, pModule, fExecutable);
    if (rc < 0)
        return -1;
    FORK_ASSERTM(!fExecutable, "!fExecutable\n");
    return 1;
}

}  // namespace

extern "C" {

int __libc_ForkRegisterModule(__LIBC_PFORKMODULE pModule, int fExecutable)
{
    logModule(pModule, fExecutable);
    RegistrationGuard guard;
    __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
    if (!pSelf) {
        // The shared area may be refused or full: a condition of shared
        // data, reported as an error rather than asserted.
        __libc_LogError(__LIBC_LOG_NO_TS, nullptr, kForkGroup, __func__, __FILE__, __LINE__,
                        "couldn't register process!\n");
        static const char szMsg[] = "LIBC Error: Couldn't register process in shared memory!\r\n";
        ULONG cbDone;
        DosWrite(HF_STDERR, szMsg, sizeof(szMsg), &cbDone);  // 58 bytes, with the NUL
        guard.remove();
        return failRegistration(fExecutable);
    }
    // A record already on the list would be linked behind itself.
    if (onList(pSelf, pModule)) {
        FORK_LOG("pModule=%p is registered already!\n", pModule);
        guard.remove();
        return -1;
    }
    if (pModule->fFlags & __LIBC_FORKMODULE_FLAGS_DEREGISTERED)
        FORK_LOG("__LIBC_FORKMODULE_FLAGS_DEREGISTERED!\n");
    pModule->fFlags &= ~__LIBC_FORKMODULE_FLAGS_DEREGISTERED;
    pModule->pNext = nullptr;
    *pSelf->ppvModuleTail = pModule;
    pSelf->ppvModuleTail = reinterpret_cast<void **>(&pModule->pNext);

    if (!pSelf->pvForkHandle)
        return 0;
    guard.forkChild();
    int rc = registerInChild(static_cast<__LIBC_PFORKHANDLE>(pSelf->pvForkHandle), pModule, fExecutable);
    guard.remove();
    return rc < 0 ? failRegistration(fExecutable) : rc;
}

void __libc_ForkDeregisterModule(__LIBC_PFORKMODULE pModule)
{
    RegistrationGuard guard;
    if (pModule->fFlags & __LIBC_FORKMODULE_FLAGS_DEREGISTERED) {
        FORK_LOG("ret void (__LIBC_FORKMODULE_FLAGS_DEREGISTERD)\n");
        return;
    }
    if (!__libc_GpFIBLIS) {
        FORK_LOG("ret void (__libc_GpFIBLIS)\n");
        return;
    }
    if (__libc_back_fibIsInExit()) {
        FORK_LOG("ret void (fibIsInExit)\n");
        return;
    }
    __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
    if (!pSelf) {
        FORK_ASSERTM(pSelf, "can't find the process! weird!\n");
        return;
    }
    void **pp = &pSelf->pvModuleHead;
    while (*pp && *pp != pModule)
        pp = reinterpret_cast<void **>(&static_cast<__LIBC_PFORKMODULE>(*pp)->pNext);
    if (!*pp) {
        FORK_ASSERTM(*pp, "can't find the module! weird!\n");
        return;
    }
    *pp = pModule->pNext;
    if (pSelf->ppvModuleTail == reinterpret_cast<void **>(&pModule->pNext))
        pSelf->ppvModuleTail = pp;
    pModule->pNext = nullptr;
    pModule->fFlags |= __LIBC_FORKMODULE_FLAGS_DEREGISTERED;
}

int _atfork_callback(__LIBC_PFORKMODULE pModule, __LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    FORK_LOG("pModule=%p pForkHandle=%p enmOperation=%d\n", pModule, pForkHandle, enmOperation);
    return __libc_ForkDefaultModuleCallback(pModule, pForkHandle, enmOperation);
}

}  // extern "C"
