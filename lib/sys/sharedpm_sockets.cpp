// Socket reference counts: one table for the whole system in the shared
// area and one for the process in its own memory, both changed with
// atomic 16-bit operations and without the lock, since every duplication
// and close of a socket touches them.
#include <os2/errors.h>
#include <os2/memory.h>

#include "sys/sharedpm_internal.h"

namespace {

constexpr unsigned kProcessTableSize = 0x20000;
constexpr unsigned short kMaxRefs = 0x7FFF;

// The process's own table, allocated on first use; 0 or a negated errno.
int ensureProcessTable()
{
    __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
    if (!pSelf)
        return -ENOMEM;
    if (pSelf->pacTcpipRefs)
        return 0;
    return spmUnderLockRc([pSelf] {
        if (!pSelf->pacTcpipRefs) {
            void *pv = nullptr;
            if (DosAllocMem(&pv, kProcessTableSize, PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_ANY) != NO_ERROR &&
                DosAllocMem(&pv, kProcessTableSize, PAG_READ | PAG_WRITE | PAG_COMMIT) != NO_ERROR)
                return -ENOMEM;
            pSelf->pacTcpipRefs = static_cast<unsigned short *>(pv);
        }
        return 0;
    });
}

// 0, or a negated errno when the socket number or the tables fail.
int prepare(int iSocket, volatile unsigned short **ppGlobal, volatile unsigned short **ppProcess)
{
    if (!__libc_spmSelf())
        return -ENOMEM;
    __LIBC_PSPMTCPIP pTcpip = gpSPMHdr->pTcpip;
    if (unsigned(iSocket) >= pTcpip->cSockets) {
        SPM_LOG("iSocket=%d is out of the range (cSockets=%d)\n", iSocket, pTcpip->cSockets);
        return -EINVAL;
    }
    if (int rc = ensureProcessTable())
        return rc;
    *ppGlobal = &pTcpip->acRefs[iSocket];
    *ppProcess = &gpSPMSelf->pacTcpipRefs[iSocket];
    return 0;
}

// Moves a count by one within [0, kMaxRefs]: false when it is at the bound.
bool step(volatile unsigned short *pu, int iDelta, unsigned short *puNew)
{
    unsigned short uOld = __atomic_load_n(pu, __ATOMIC_ACQUIRE);
    for (;;) {
        if ((iDelta > 0 && uOld >= kMaxRefs) || (iDelta < 0 && uOld == 0)) {
            *puNew = uOld;
            return false;
        }
        unsigned short uNew = static_cast<unsigned short>(uOld + iDelta);
        if (__atomic_compare_exchange_n(pu, &uOld, uNew, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            *puNew = uNew;
            return true;
        }
    }
}

}  // namespace

extern "C" {

int __libc_spmSocketNew(int iSocket)
{
    volatile unsigned short *pGlobal, *pProcess;
    if (int rc = prepare(iSocket, &pGlobal, &pProcess))
        return rc;
    unsigned short uOldRefs = __atomic_exchange_n(pGlobal, 1, __ATOMIC_SEQ_CST);
    if (uOldRefs)
        SPM_ASSERTM(uOldRefs == 0, "Previous iSocket=%d had %#x refs left.\n", iSocket, uOldRefs);
    uOldRefs = __atomic_exchange_n(pProcess, 1, __ATOMIC_SEQ_CST);
    if (uOldRefs)
        SPM_ASSERTM(uOldRefs == 0, "Previous iSocket=%d had %#x refs left in the current process.\n", iSocket,
                    uOldRefs);
    return 0;
}

int __libc_spmSocketRef(int iSocket)
{
    volatile unsigned short *pGlobal, *pProcess;
    if (int rc = prepare(iSocket, &pGlobal, &pProcess))
        return rc;
    unsigned short uRefs, uRefsProc;
    if (!step(pGlobal, 1, &uRefs)) {
        SPM_LOG("iSocket=%d is referenced too many times! uRefs=%#x\n", iSocket, uRefs);
        return -EBADF;
    }
    if (!step(pProcess, 1, &uRefsProc)) {
        SPM_LOG("iSocket=%d is referenced too many times! uRefs=%#x\n", iSocket, uRefsProc);
        __atomic_store_n(pProcess, 1, __ATOMIC_SEQ_CST);
        return int(uRefs) | 0x10000;
    }
    return int(uRefs) | int(uRefsProc) << 16;
}

int __libc_spmSocketDeref(int iSocket)
{
    volatile unsigned short *pGlobal, *pProcess;
    if (int rc = prepare(iSocket, &pGlobal, &pProcess))
        return rc;
    unsigned short uRefs, uRefsProc;
    if (!step(pGlobal, -1, &uRefs)) {
        SPM_LOG("iSocket=%d already 0! (uRefs=%#x)\n", iSocket, uRefs);
        return -EBADF;
    }
    if (!step(pProcess, -1, &uRefsProc)) {
        SPM_LOG("iSocket=%d already 0 for process! (uRefsProc=%#x)\n", iSocket, uRefsProc);
        __atomic_store_n(pProcess, 0, __ATOMIC_SEQ_CST);
        return int(uRefs);
    }
    return int(uRefs) | int(uRefsProc) << 16;
}

}  // extern "C"
