// The library's threads: creation with the stack-size rules, and the
// wrapper every one of them runs through (the thread's block entered in
// the database, the library's exception handler, the thread function, the
// termination callbacks, the block dropped, DosExit).
#include <errno.h>
#include <os2/errors.h>
#include <os2/exception.h>
#include <os2/thread.h>
#include <PellanLIBC/back_thread.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/thread.h>
#include <stdlib.h>

#include "sys/thread_exit.h"
#include "sys/tib_selector.h"

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_THREAD;
constexpr unsigned kDefaultStack = 0x80000;
constexpr unsigned kDefaultStackMin = 4096;

// The least stack of a program's thread; 0 until first needed.
unsigned cbStackMin;

unsigned stackMinimum()
{
    unsigned cb = __atomic_load_n(&cbStackMin, __ATOMIC_ACQUIRE);
    if (cb)
        return cb;
    // Unset, malformed or no size at all: the default.
    int iValue = 0;
    cb = _getenv_int("LIBC_THREAD_MIN_STACK_SIZE", &iValue) == 0 && iValue > 0 ? unsigned(iValue)
                                                                               : kDefaultStackMin;
    __atomic_exchange_n(&cbStackMin, cb, __ATOMIC_ACQ_REL);
    return cb;
}

void APIENTRY threadWrapper(ULONG ulArg)
{
    __LIBC_PTHREAD pThrd = reinterpret_cast<__LIBC_PTHREAD>(ulArg);
    __libc_threadUse(pThrd);
    EXCEPTIONREGISTRATIONRECORD RegRec;
    __libc_Back_threadStartup(&RegRec);

    // The start record shares its place with state the thread function
    // may use; take it out first.
    void (*pfnStart)(void *) = pThrd->u.startup.pfnStart;
    void *pvArg = pThrd->u.startup.pvArg;
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, __func__, "calling thread function %p with arg %p\n",
                  reinterpret_cast<void *>(pfnStart), pvArg);
    pfnStart(pvArg);
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, __func__, "thread function returned\n");
    // A fork child made on this thread comes back here as its own thread 1,
    // and this frame's block is its parent's: it ends as _endthread does.
    if (__libc_threadCurrentNoAuto() != pThrd)
        _endthread();

    {
        corvx0::TibSelectorScope fs;
        __libc_threadTermination(0);
    }
    unsigned tid = pThrd->tid;
    __libc_threadDereference(pThrd);
    __libc_Back_threadEnd(&RegRec);
    corvx0::threads::exitThread(tid, __func__);
}

}  // namespace

extern "C" int __libc_back_threadCreate(void (*pfnStart)(void *), unsigned cbStack, void *pvArg, int fInternal)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pfnStart=%p cbStack=%u pvArg=%p fInternal=%d\n",
                                   reinterpret_cast<void *>(pfnStart), cbStack, pvArg, fInternal);
    if (!pfnStart) {
        __libc_LogErrorLeave(uTS, nullptr, kGroup, __func__, __FILE__, __LINE__, "ret -%d - no thread function\n",
                             EINVAL);
        return -EINVAL;
    }
    if (!fInternal) {
        unsigned cbMin = stackMinimum();
        if (cbStack == 0)
            cbStack = kDefaultStack;
        if (cbStack < cbMin)
            cbStack = cbMin;
    }

    __LIBC_PTHREAD pThrd = __libc_threadAlloc();
    if (!pThrd) {
        __libc_LogErrorLeave(uTS, nullptr, kGroup, __func__, __FILE__, __LINE__, "ret -%d - no thread block\n",
                             ENOMEM);
        return -ENOMEM;
    }
    pThrd->enmStatus = enmLIBCThreadStatus_startup;
    pThrd->u.startup.pfnStart = pfnStart;
    pThrd->u.startup.pvArg = pvArg;
    pThrd->fInternalThread = fInternal ? 1 : 0;

    TID tid = 0;
    APIRET rc;
    {
        corvx0::TibSelectorScope fs;
        rc = DosCreateThread(&tid, threadWrapper, reinterpret_cast<ULONG>(pThrd), STACK_COMMITTED, cbStack);
    }
    if (rc == NO_ERROR) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %lu (cbStack=%u)\n", tid, cbStack);
        return int(tid);
    }
    __libc_LogMsg(uTS, nullptr, kGroup, __func__, "DosCreateThread failed with rc=%u cbStack=%u\n", rc, cbStack);
    __libc_threadDereference(pThrd);
    int iErr = rc == ERROR_NOT_ENOUGH_MEMORY ? ENOMEM : rc == ERROR_MAX_THRDS_REACHED ? EAGAIN : EINVAL;
    __libc_LogErrorLeave(uTS, nullptr, kGroup, __func__, __FILE__, __LINE__, "ret -%d\n", iErr);
    return -iErr;
}
