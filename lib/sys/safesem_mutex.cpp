// Signal-safe mutexes: an OS/2 mutex semaphore held inside a must-complete
// section. The section is left around every blocking wait, so a waiter
// stays interruptible; interruptions only retry with the time left of a
// 30-second budget. A semaphore whose owner died is replaced in place by
// a new one that the caller already owns, so every process sharing the
// record sees the new handle.
#include <errno.h>
#include <os2/errors.h>
#include <os2/semaphore.h>
#include <os2/thread.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fib.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/panic.h>
#include <PellanLIBC/safesem.h>

#include "sys/safesem_internal.h"
#include "sys/tib_selector.h"

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_FUTURE;
constexpr ULONG kFirstTry = 1;
constexpr ULONG kBudget = 30000;
constexpr unsigned kOwnerDeaths = 30;

#define SAFESEM_FIELDS(pmtx) (pmtx), (pmtx)->hmtx, int((pmtx)->fShared)

// The owner of the semaphore waited on died: a new, owned one takes its
// place unless another thread put one there first. True when the caller
// owns the new semaphore.
bool replaceDeadSemaphore(__LIBC_PSAFESEMMTX pmtx, HMTX hmtxDead)
{
    HMTX hmtxNew = 0;
    APIRET rc = DosCreateMutexSemEx(nullptr, &hmtxNew, pmtx->fShared ? DC_SEM_SHARED : 0, TRUE);
    if (rc != NO_ERROR)
        __libc_Back_panic(0, nullptr,
                          "safesem mutex owner died: create mutex failed, rc=%d. pmtx=%p:{.hmtx=%x .fShared=%d}\n",
                          rc, SAFESEM_FIELDS(pmtx));
    unsigned long hmtxExpected = hmtxDead;
    if (__atomic_compare_exchange_n(&pmtx->hmtx, &hmtxExpected, hmtxNew, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE))
        return true;
    DosCloseMutexSemEx(hmtxNew);
    return false;
}

}  // namespace

extern "C" {

int __libc_Back_safesemMtxCreate(__LIBC_PSAFESEMMTX pmtx, int fShared)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pmtx=%p fShared=%d\n", pmtx, fShared);
    pmtx->fShared = fShared;
    pmtx->hmtx = 0;
    HMTX hmtx = 0;
    APIRET rc;
    {
        corvx0::TibSelectorScope fs;
        rc = DosCreateMutexSemEx(nullptr, &hmtx, fShared ? DC_SEM_SHARED : 0, FALSE);
    }
    if (rc != NO_ERROR) {
        int iErr = __libc_native2errno(rc);
        __libc_LogErrorLeave(uTS, nullptr, kGroup, __func__, __FILE__, __LINE__, "ret -%d (rc=%lu)\n", iErr, rc);
        return -iErr;
    }
    pmtx->hmtx = hmtx;
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0 (hmtx=%#lx)\n", hmtx);
    return 0;
}

int __libc_Back_safesemMtxOpen(__LIBC_PSAFESEMMTX pmtx)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pmtx=%p:{.hmtx=%#lx}\n", pmtx, pmtx->hmtx);
    HMTX hmtx = pmtx->hmtx;
    APIRET rc;
    {
        corvx0::TibSelectorScope fs;
        rc = DosOpenMutexSemEx(nullptr, &hmtx);
    }
    return corvx0::safesem::leave(uTS, __func__, rc);
}

int __libc_Back_safesemMtxClose(__LIBC_PSAFESEMMTX pmtx)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pmtx=%p:{.hmtx=%#lx}\n", pmtx, pmtx->hmtx);
    APIRET rc;
    {
        corvx0::TibSelectorScope fs;
        rc = DosCloseMutexSemEx(pmtx->hmtx);
    }
    return corvx0::safesem::leave(uTS, __func__, rc);
}

int __libc_Back_safesemMtxLock(__LIBC_PSAFESEMMTX pmtx)
{
    corvx0::TibSelectorScope fs;
    ULONG cNesting;
    DosEnterMustComplete(&cNesting);
    if (DosRequestMutexSem(pmtx->hmtx, kFirstTry) == NO_ERROR)
        return 0;

    ULONG msStart = os2MsCount();
    ULONG cmsTimeout = kBudget;
    unsigned cDeathsLeft = kOwnerDeaths;
    HMTX hmtxOpened = 0;
    for (;;) {
        HMTX hmtx = __atomic_load_n(&pmtx->hmtx, __ATOMIC_ACQUIRE);
        DosExitMustComplete(&cNesting);
        APIRET rc = DosRequestMutexSem(hmtx, cmsTimeout);
        DosEnterMustComplete(&cNesting);
        switch (rc) {
        case NO_ERROR:
            return 0;

        case ERROR_SEM_TIMEOUT:
        case ERROR_INTERRUPT:
        case ERROR_TIMEOUT:
            if (__libc_back_fibIsInExit()) {
                DosExitMustComplete(&cNesting);
                __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, __func__, "ret -%d (we're dying)\n", EDEADLK);
                return -EDEADLK;
            }
            if (cmsTimeout == kFirstTry)
                __libc_Back_panic(0, nullptr, "safesem mutex timeout, %u ms: pmtx=%p:{.hmtx=%x .fShared=%d}\n",
                                  os2MsCount() - msStart, SAFESEM_FIELDS(pmtx));
            break;

        case ERROR_SEM_OWNER_DIED:
            if (--cDeathsLeft == 0)
                __libc_Back_panic(0, nullptr, "safesem mutex requested failed, rc=%d. pmtx=%p:{.hmtx=%x .fShared=%d}\n",
                                  rc, SAFESEM_FIELDS(pmtx));
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, __func__, "owner of hmtx=%#lx died, replacing it\n",
                          hmtx);
            if (replaceDeadSemaphore(pmtx, hmtx))
                return 0;
            break;

        case ERROR_INVALID_HANDLE:
            // A shared semaphore that another process put in place of a
            // dead one is not open in this process yet; open it once.
            if (pmtx->fShared && hmtx != hmtxOpened) {
                HMTX hmtxOpen = hmtx;
                if (DosOpenMutexSemEx(nullptr, &hmtxOpen) == NO_ERROR) {
                    hmtxOpened = hmtx;
                    break;
                }
            }
            [[fallthrough]];
        default:
            __libc_Back_panic(0, nullptr, "safesem mutex requested failed, rc=%d. pmtx=%p:{.hmtx=%x .fShared=%d}\n",
                              rc, SAFESEM_FIELDS(pmtx));
        }
        ULONG cmsElapsed = os2MsCount() - msStart;
        cmsTimeout = cmsElapsed >= kBudget - 1 ? kFirstTry : kBudget - cmsElapsed;
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, __func__, "Interrupted, retry %d ms\n", cmsTimeout);
    }
}

int __libc_Back_safesemMtxUnlock(__LIBC_PSAFESEMMTX pmtx)
{
    corvx0::TibSelectorScope fs;
    APIRET rc = DosReleaseMutexSem(pmtx->hmtx);
    if (rc != NO_ERROR)
        __libc_Back_panic(0, nullptr, "safesem mutex release failed, rc=%d. pmtx=%p:{.hmtx=%x .fShared=%d}\n", rc,
                          SAFESEM_FIELDS(pmtx));
    ULONG cNesting;
    DosExitMustComplete(&cNesting);
    return 0;
}

}  // extern "C"
