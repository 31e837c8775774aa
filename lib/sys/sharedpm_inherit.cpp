// The inheritance block a parent left in the child's record: each part of
// the child's start-up locks it, unpacks its share and puts it back, and
// program start-up frees it, which tells the waiting parent the child is
// done with it.
#include "sys/sharedpm_internal.h"

extern "C" {

void *__libc_spmInheritRequest(void)
{
    errno = 0;
    return spmUnderLock(
        []() -> void * {
            __LIBC_PSPMPROCESS pSelf = gpSPMSelf;
            if (!pSelf)
                return nullptr;
            if (pSelf->pInherit) {
                void *pv = __atomic_exchange_n(&pSelf->pInherit, nullptr, __ATOMIC_SEQ_CST);
                pSelf->pInheritLocked = pv;
                return pv;
            }
            if (pSelf->pInheritLocked) {
                errno = EBUSY;
                SPM_ASSERTM(!pSelf->pInheritLocked, "Already locked!\n");
            }
            return nullptr;
        },
        static_cast<void *>(nullptr));
}

int __libc_spmInheritRelease(void)
{
    __LIBC_SPMXCPTREGREC RegRec;
    if (spmRequestMutex(&RegRec)) {
        errno = EINVAL;
        SPM_ASSERTM(false, "Not initialized!\n");
        return -1;
    }
    if (__LIBC_PSPMPROCESS pSelf = gpSPMSelf) {
        void *pv = __atomic_exchange_n(&pSelf->pInheritLocked, nullptr, __ATOMIC_SEQ_CST);
        if (pv)
            __atomic_store_n(&pSelf->pInherit, pv, __ATOMIC_SEQ_CST);
    }
    spmReleaseMutex(&RegRec);
    return 0;
}

size_t __libc_spmInheritSize(void)
{
    return spmUnderLock(
        []() -> size_t {
            __LIBC_PSPMPROCESS pSelf = gpSPMSelf;
            return pSelf && pSelf->pInheritLocked ? spmBlockSize(pSelf->pInheritLocked) : 0;
        },
        size_t(0));
}

void __libc_spmInheritFree(void)
{
    __LIBC_PSPMPROCESS pSelf = gpSPMSelf;
    if (!pSelf || (!pSelf->pInherit && !pSelf->pInheritLocked))
        return;
    spmUnderLock(
        [pSelf] {
            if (pSelf->pInheritLocked) {
                SPM_ASSERTM(!pSelf->pInheritLocked, "Trying to free a locked inherit struct!\n");
            } else if (void *pv = __atomic_exchange_n(&pSelf->pInherit, nullptr, __ATOMIC_SEQ_CST)) {
                if (spmFree(pv))
                    SPM_LOG("Failed to free inherit memory %p, errno=%d.\n", pv, errno);
            }
            spmPostNotify();
            return 0;
        },
        0);
}

}  // extern "C"
