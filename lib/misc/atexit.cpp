// atexit and on_exit: the records exit runs, newest first. Slots are
// claimed without a lock, by compare-and-swap of a chunk's count, and new
// chunks are pushed at the head the same way, so that threads and signal
// handlers may register at once. Each record remembers the module of its
// function, so that a library unloaded before exit leaves no call behind.
#include <malloc.h>
#include <stdlib.h>
#include <os2/errors.h>
#include <os2/module.h>
#include <PellanLIBC/atexit.h>

namespace {

unsigned long moduleOf(const void *pvFunction)
{
    HMODULE hmod = 0;
    ULONG iObject = 0, offObject = 0;
    // Room for any module name: the query fails when the name does not fit.
    char szName[CCHMAXPATH];
    if (DosQueryModFromEIP(&hmod, &iObject, sizeof(szName), szName, &offObject, ULONG(pvFunction)) != NO_ERROR)
        return 0;
    return hmod;
}

__LIBC_PATEXIT claim(__LIBC_PATEXIT pRec, unsigned long hmod)
{
    pRec->hmod = hmod;
    __atomic_store_n(&pRec->enmType, __LIBC_ATEXITTYPE_TRANS, __ATOMIC_RELEASE);
    return pRec;
}

}  // namespace

extern "C" __LIBC_PATEXIT __libc_atexit_new(const void *pvFunction)
{
    unsigned long hmod = moduleOf(pvFunction);
    for (__LIBC_PATEXITCHUNK pChunk = __libc_gAtExitHead; pChunk; pChunk = pChunk->pNext) {
        unsigned c = __atomic_load_n(&pChunk->c, __ATOMIC_ACQUIRE);
        while (c < __LIBC_ATEXIT_CHUNK_SIZE) {
            if (__atomic_compare_exchange_n(&pChunk->c, &c, c + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
                return claim(&pChunk->a[c], hmod);
        }
    }
    auto pChunk = static_cast<__LIBC_PATEXITCHUNK>(_hcalloc(1, sizeof(__LIBC_ATEXITCHUNK)));
    if (!pChunk)
        return nullptr;
    pChunk->c = 1;
    claim(&pChunk->a[0], hmod);
    __LIBC_PATEXITCHUNK pHead = __libc_gAtExitHead;
    do
        pChunk->pNext = pHead;
    while (!__atomic_compare_exchange_n(&__libc_gAtExitHead, &pHead, pChunk, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE));
    return &pChunk->a[0];
}

int atexit(void (*pfn)(void))
{
    __LIBC_PATEXIT pRec = __libc_atexit_new(reinterpret_cast<const void *>(pfn));
    if (!pRec)
        return -1;
    pRec->u.AtExit.pfnCallback = pfn;
    __atomic_store_n(&pRec->enmType, __LIBC_ATEXITTYPE_ATEXIT, __ATOMIC_RELEASE);
    return 0;
}

int on_exit(void (*pfn)(int, void *), void *pvUser)
{
    __LIBC_PATEXIT pRec = __libc_atexit_new(reinterpret_cast<const void *>(pfn));
    if (!pRec)
        return -1;
    pRec->u.OnExit.pfnCallback = pfn;
    pRec->u.OnExit.pvUser = pvUser;
    __atomic_store_n(&pRec->enmType, __LIBC_ATEXITTYPE_ONEXIT, __ATOMIC_RELEASE);
    return 0;
}
