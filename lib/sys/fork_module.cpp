// Registration of executables and libraries with the fork engine.
//
// Registration attaches the process to the shared process manager and
// keeps the modules on a list of this process in registration order; no
// process is a fork child, and a fork request is refused.
#include <errno.h>
#include <os2/file.h>
#include <os2/process.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/startup_services.h>
#include <stddef.h>

static_assert(offsetof(__libc_ForkHandle, pfnDuplicatePages) == 256);
static_assert(offsetof(__libc_ForkHandle, apfn) == 272);
static_assert(offsetof(__libc_ForkHandle, pvStackHigh) == 512);
static_assert(offsetof(__libc_ForkHandle, enmStage) == 568);

namespace {

__LIBC_PFORKMODULE gpModuleHead;
__LIBC_PFORKMODULE *gppModuleTail = &gpModuleHead;

}  // namespace

extern "C" {

int __libc_ForkRegisterModule(__LIBC_PFORKMODULE pModule, int fExecutable)
{
    if (!__libc_spmSelf()) {
        static const char szMsg[] = "LIBC Error: Couldn't register process in shared memory!\r\n";
        ULONG cbDone;
        DosWrite(HF_STDERR, szMsg, sizeof(szMsg) - 1, &cbDone);
        if (fExecutable)
            DosExit(EXIT_PROCESS, 0xFFFF);
        return -1;
    }
    pModule->fFlags &= ~__LIBC_FORKMODULE_FLAGS_DEREGISTERED;
    pModule->pNext = nullptr;
    *gppModuleTail = pModule;
    gppModuleTail = &pModule->pNext;
    return 0;
}

void __libc_ForkDeregisterModule(__LIBC_PFORKMODULE pModule)
{
    if (pModule->fFlags & __LIBC_FORKMODULE_FLAGS_DEREGISTERED)
        return;
    for (__LIBC_PFORKMODULE *pp = &gpModuleHead; *pp; pp = &(*pp)->pNext) {
        if (*pp == pModule) {
            *pp = pModule->pNext;
            if (gppModuleTail == &pModule->pNext)
                gppModuleTail = pp;
            pModule->pNext = nullptr;
            pModule->fFlags |= __LIBC_FORKMODULE_FLAGS_DEREGISTERED;
            return;
        }
    }
}

int __libc_ForkDefaultModuleCallback(__LIBC_PFORKMODULE pModule, __LIBC_PFORKHANDLE pForkHandle,
                                     __LIBC_FORKOP enmOperation)
{
    return -ENOSYS;
}

int _atfork_callback(__LIBC_PFORKMODULE pModule, __LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_FORK, __func__,
                  "pModule=%p pForkHandle=%p enmOperation=%d\n", pModule, pForkHandle, enmOperation);
    return __libc_ForkDefaultModuleCallback(pModule, pForkHandle, enmOperation);
}

}  // extern "C"
