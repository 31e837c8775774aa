// Thread-local storage: 128 indexes for the whole process, a value per
// thread in each thread's block, and destructors run at thread end.
//
// The bitmap, the count and the destructor table change only by atomic
// operations, so no call takes a lock; only the one-time registration of
// the termination callback uses a spin mutex. An index that is allocated
// is first cleared in every live thread, so that no value an earlier
// owner left behind reaches the new owner or its destructor.
#include <errno.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/thread.h>
#include <PellanLIBC/tls.h>
#include <sys/smutex.h>

namespace {

constexpr unsigned kBitsPerWord = 32;
constexpr unsigned kWords = __LIBC_TLS_MAX / kBitsPerWord;
constexpr unsigned kPasses = 32;

static_assert(sizeof(((__libc_thread *)nullptr)->apvTLS) / sizeof(void *) == __LIBC_TLS_MAX,
              "the thread block holds one value per index");

unsigned gauBitmap[kWords];
unsigned gcTLSAllocated;
__LIBC_PFNTLSDESTRUCTOR gapfnDestructors[__LIBC_TLS_MAX];

__LIBC_THREADTERMCBREGREC gThrdTermRegRec = {nullptr, 0, __libc_tlsThreadDestructor};
int fInited;
_smutex smtxInit;

constexpr unsigned kGroup = __LIBC_LOG_GRP_THREAD;

bool isAllocated(int iIndex)
{
    if (iIndex < 0 || iIndex >= __LIBC_TLS_MAX)
        return false;
    unsigned uBit = 1u << (unsigned(iIndex) % kBitsPerWord);
    return (__atomic_load_n(&gauBitmap[unsigned(iIndex) / kBitsPerWord], __ATOMIC_ACQUIRE) & uBit) != 0;
}

// Clears one index in the block of every live thread.
int clearSlot(__LIBC_PTHREAD pThrd, void *pvIndex)
{
    __atomic_store_n(&pThrd->apvTLS[reinterpret_cast<unsigned>(pvIndex)], nullptr, __ATOMIC_SEQ_CST);
    return 0;
}

void clearSlotInEveryThread(int iIndex)
{
    // No block ever entered means no thread holds a value; the
    // enumeration then reports EINVAL, which is nobody's business here.
    int iSavedErrNo = errno;
    __libc_threadEnum(clearSlot, reinterpret_cast<void *>(iIndex));
    errno = iSavedErrNo;
}

// Reserves one of the 128 places in the count; false when none is left.
bool reserveCount()
{
    unsigned c = __atomic_load_n(&gcTLSAllocated, __ATOMIC_ACQUIRE);
    do {
        if (c >= __LIBC_TLS_MAX)
            return false;
    } while (!__atomic_compare_exchange_n(&gcTLSAllocated, &c, c + 1, true, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
    return true;
}

// Wins a clear bit of the bitmap; -1 when none was won in the passes.
int claimBit()
{
    for (unsigned iPass = 0; iPass < kPasses; ++iPass) {
        for (unsigned iWord = 0; iWord < kWords; ++iWord) {
            if (__atomic_load_n(&gauBitmap[iWord], __ATOMIC_ACQUIRE) == ~0u)
                continue;
            for (unsigned iBit = 0; iBit < kBitsPerWord; ++iBit) {
                unsigned uBit = 1u << iBit;
                if (!(__atomic_fetch_or(&gauBitmap[iWord], uBit, __ATOMIC_ACQ_REL) & uBit))
                    return int(iWord * kBitsPerWord + iBit);
            }
        }
    }
    return -1;
}

}  // namespace

extern "C" {

int __libc_TLSAlloc(void)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "\n");
    if (!reserveCount()) {
        errno = ENOMEM;
        __libc_LogErrorLeave(uTS, nullptr, kGroup, __func__, __FILE__, __LINE__,
                             "ret -1 - Out of TLS entries! cur=%d max=%d\n", gcTLSAllocated, __LIBC_TLS_MAX);
        return -1;
    }
    int iIndex = claimBit();
    if (iIndex < 0) {
        // The reservation promised a free bit; give the place back rather
        // than lose it for good.
        __atomic_fetch_sub(&gcTLSAllocated, 1, __ATOMIC_ACQ_REL);
        errno = ENOMEM;
        __libc_LogErrorLeave(uTS, nullptr, kGroup, __func__, __FILE__, __LINE__,
                             "ret -1 - We're giving up finding a free enter!!! cur=%d max=%d\n", gcTLSAllocated,
                             __LIBC_TLS_MAX);
        return -1;
    }
    __atomic_store_n(&gapfnDestructors[iIndex], nullptr, __ATOMIC_SEQ_CST);
    clearSlotInEveryThread(iIndex);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", iIndex);
    return iIndex;
}

int __libc_TLSFree(int iIndex)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "iIndex=%d\n", iIndex);
    if (!isAllocated(iIndex)) {
        errno = EINVAL;
        __libc_LogErrorLeave(uTS, nullptr, kGroup, __func__, __FILE__, __LINE__,
                             "ret -1 - Bad index %d. (max=%d)\n", iIndex, __LIBC_TLS_MAX);
        return -1;
    }
    __atomic_store_n(&gapfnDestructors[iIndex], nullptr, __ATOMIC_SEQ_CST);
    unsigned uBit = 1u << (unsigned(iIndex) % kBitsPerWord);
    __atomic_fetch_and(&gauBitmap[unsigned(iIndex) / kBitsPerWord], ~uBit, __ATOMIC_ACQ_REL);
    unsigned cBefore = __atomic_fetch_sub(&gcTLSAllocated, 1, __ATOMIC_ACQ_REL);
    if (cBefore == 0) {
        __atomic_fetch_add(&gcTLSAllocated, 1, __ATOMIC_ACQ_REL);
        __libc_LogAssert(nullptr, kGroup, __func__, __FILE__, __LINE__, "gcTLSAllocated > 0", "");
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0\n");
    return 0;
}

void *__libc_TLSGet(int iIndex)
{
    if (!isAllocated(iIndex)) {
        errno = EINVAL;
        return nullptr;
    }
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    return pThrd ? __atomic_load_n(&pThrd->apvTLS[iIndex], __ATOMIC_RELAXED) : nullptr;
}

int __libc_TLSSet(int iIndex, void *pvValue)
{
    if (!isAllocated(iIndex)) {
        errno = EINVAL;
        return -1;
    }
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    if (!pThrd) {
        errno = ENOMEM;
        return -1;
    }
    __atomic_store_n(&pThrd->apvTLS[iIndex], pvValue, __ATOMIC_RELAXED);
    return 0;
}

int __libc_TLSDestructor(int iIndex, __LIBC_PFNTLSDESTRUCTOR pfnDestructor, unsigned fFlags)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "iIndex=%d pfnDestructor=%p fFlags=%x\n", iIndex,
                                   reinterpret_cast<void *>(pfnDestructor), fFlags);
    if (!isAllocated(iIndex)) {
        errno = EINVAL;
        __libc_LogErrorLeave(uTS, nullptr, kGroup, __func__, __FILE__, __LINE__,
                             "ret -1 - Bad index %d. (max=%d)\n", iIndex, __LIBC_TLS_MAX);
        return -1;
    }
    if (fFlags != 0) {
        errno = EINVAL;
        __libc_LogErrorLeave(uTS, nullptr, kGroup, __func__, __FILE__, __LINE__,
                             "ret -1 - fFlags must be zero not %x!\n", fFlags);
        return -1;
    }
    if (!__atomic_load_n(&fInited, __ATOMIC_ACQUIRE)) {
        _smutex_request(&smtxInit);
        if (!fInited) {
            __libc_ThreadRegisterTermCallback(&gThrdTermRegRec);
            __atomic_store_n(&fInited, 1, __ATOMIC_RELEASE);
        }
        _smutex_release(&smtxInit);
    }
    __libc_LogMsg(uTS, nullptr, kGroup, __func__, "old=%p new=%p\n",
                  reinterpret_cast<void *>(gapfnDestructors[iIndex]), reinterpret_cast<void *>(pfnDestructor));
    __atomic_store_n(&gapfnDestructors[iIndex], pfnDestructor, __ATOMIC_SEQ_CST);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0\n");
    return 0;
}

__LIBC_PFNTLSDESTRUCTOR __libc_TLSGetDestructor(int iIndex, unsigned *pfFlags)
{
    if (!isAllocated(iIndex)) {
        errno = EINVAL;
        return nullptr;
    }
    if (pfFlags)
        *pfFlags = 0;
    return __atomic_load_n(&gapfnDestructors[iIndex], __ATOMIC_ACQUIRE);
}

void __libc_tlsThreadDestructor(__LIBC_PTHREADTERMCBREGREC pRegRec, unsigned fFlags)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pRegRec=%p fFlags=%x\n", pRegRec, fFlags);
    __LIBC_PTHREAD pThrd = __libc_threadCurrentNoAuto();
    if (!pThrd) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret void (thread struct not initialized)\n");
        return;
    }
    for (int iIndex = 0; iIndex < __LIBC_TLS_MAX; ++iIndex) {
        if (!isAllocated(iIndex))
            continue;
        // The destructor is read before the value is taken: a destructor
        // set by a new owner of the index exists only after the index was
        // cleared in this thread, so it never meets an old owner's value.
        __LIBC_PFNTLSDESTRUCTOR pfn = __atomic_load_n(&gapfnDestructors[iIndex], __ATOMIC_SEQ_CST);
        if (!pfn || !__atomic_load_n(&pThrd->apvTLS[iIndex], __ATOMIC_SEQ_CST))
            continue;
        void *pvValue = __atomic_exchange_n(&pThrd->apvTLS[iIndex], nullptr, __ATOMIC_SEQ_CST);
        if (!pvValue)
            continue;
        __libc_LogMsg(uTS, nullptr, kGroup, __func__, "tls %d: calling %p with %p\n", iIndex,
                      reinterpret_cast<void *>(pfn), pvValue);
        pfn(pvValue, iIndex, fFlags);
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret void\n");
}

}  // extern "C"

// Fork: the child's thread database starts with an empty termination
// registry while the copied fInited still says the record is in it, so
// the child registers the record again; else its threads would end
// without their destructors.
namespace {

int tlsForkChild1(__LIBC_PFORKHANDLE, __LIBC_FORKOP enmOperation)
{
    if (enmOperation != __LIBC_FORK_OP_FORK_CHILD || !fInited)
        return 0;
    smtxInit = 0;
    gThrdTermRegRec.pNext = nullptr;
    __libc_ThreadRegisterTermCallback(&gThrdTermRegRec);
    return 0;
}

}  // namespace

// After the thread database's child callback (0xFFFFFF02), which empties
// the registry.
__LIBC_FORK_CHILD1(tlsForkChild1, 0xFFFFFF00U);
