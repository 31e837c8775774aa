// The thread database: every live thread's block, found by id, chosen by
// a callback or enumerated, with the blocks of ended threads whose id the
// system reused kept as zombies until their last reference goes. One
// static block serves the first thread (and any later one while it is
// free); the others come from the high-memory heap.
#include <assert.h>
#include <errno.h>
#include <os2/errors.h>
#include <os2/memory.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/thread.h>
#include <string.h>
#include <sys/fmutex.h>

#include "process/thread_internal.h"

using namespace corvx0::threads;

namespace {

// Guards both lists, their counts and every reference count. It sets
// itself up on its first request, so that two first callers cannot both
// create it.
_fmutex gmtxThrdDB = _FMUTEX_INITIALIZER_EX(0, "LIBC Thread DB Mutex");
__LIBC_PTHREAD gpThrdDB;
unsigned gcThrdDBEntries;
__LIBC_PTHREAD gpThrdDBZombies;
unsigned gcThrdDBZombies;

__libc_thread gPreAllocThrd;
int gfPreAllocThrd;             // changed by atomic exchange only

int gfForkCleanupDone;

void logThread(const char *pszFunction, const char *pszFormat, const void *pv)
{
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_THREAD, pszFunction, pszFormat, pv);
}

// The mutex has never been taken: no block was ever entered.
bool databaseNeverUsed()
{
    return gmtxThrdDB.fs == _FMS_STATIC_INIT;
}

// Unlinks a block from a list; false when it is not on it.
bool unlink(__LIBC_PTHREAD *ppHead, __LIBC_PTHREAD pThrd)
{
    for (__LIBC_PTHREAD *pp = ppHead; *pp; pp = &(*pp)->pNext) {
        if (*pp == pThrd) {
            *pp = pThrd->pNext;
            pThrd->pNext = nullptr;
            return true;
        }
    }
    return false;
}

void setCurrent(__LIBC_PTHREAD pThrd)
{
    os2TlmSetPointer(__libc_gpTLS, pThrd);
}

// The database's own consistency checks end the process whatever NDEBUG
// says.
#define THREAD_DB_CHECK(expr) ((expr) ? (void)0 : _assert(#expr, __FILE__, __LINE__))

}  // namespace

extern "C" {

__LIBC_PTHREAD __libc_threadCurrentSlow(void)
{
    if (!__libc_gpTLS)
        return nullptr;
    if (__LIBC_PTHREAD pThrd = __libc_threadCurrentNoAuto())
        return pThrd;

    // A block on the stack serves errno and the heaps while the final one
    // is being found.
    __libc_thread Tmp;
    memset(&Tmp, 0, sizeof(Tmp));
    Tmp.cRefs = 1;
    __libc_Back_threadInit(&Tmp, nullptr);
    setCurrent(&Tmp);

    __LIBC_PTHREAD pThrd;
    if (!__atomic_exchange_n(&gfPreAllocThrd, 1, __ATOMIC_ACQ_REL))
        pThrd = &gPreAllocThrd;
    else
        pThrd = allocateBlock();
    if (!pThrd)
        setCurrent(nullptr);
    THREAD_DB_CHECK(pThrd);
    memcpy(pThrd, &Tmp, sizeof(*pThrd));
    __libc_threadUse(pThrd);
    logThread(__func__, "Created thread block %p\n", pThrd);
    return __libc_threadCurrentNoAuto();
}

__LIBC_PTHREAD __libc_threadAlloc(void)
{
    __LIBC_PTHREAD pThrd = allocateBlock();
    if (!pThrd) {
        __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_THREAD, __func__, __FILE__, __LINE__,
                        "out of memory for a thread block\n");
        return nullptr;
    }
    __LIBC_PTHREAD pParent = __libc_threadCurrentNoAuto();
    memset(pThrd, 0, sizeof(*pThrd));
    pThrd->cRefs = 1;
    __libc_Back_threadInit(pThrd, pParent);
    return pThrd;
}

void __libc_threadUse(__LIBC_PTHREAD pThrd)
{
    THREAD_DB_CHECK(!pThrd->pNext && !pThrd->tid);
    setCurrent(pThrd);
    pThrd->tid = _gettid();

    unsigned rc = _fmutex_request(&gmtxThrdDB, _FMR_IGNINT);
    if (rc != NO_ERROR) {
        __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_THREAD, __func__, __FILE__, __LINE__,
                        "taking the thread database failed, rc=%d; block %p stays out of it\n", rc, pThrd);
        return;
    }
    // A live block with the same id belongs to an ended thread whose id
    // the system handed out again.
    for (__LIBC_PTHREAD *pp = &gpThrdDB; *pp;) {
        __LIBC_PTHREAD p = *pp;
        if (p->tid == pThrd->tid) {
            *pp = p->pNext;
            p->pNext = gpThrdDBZombies;
            gpThrdDBZombies = p;
            gcThrdDBEntries--;
            gcThrdDBZombies++;
        } else {
            pp = &p->pNext;
        }
    }
    pThrd->pNext = gpThrdDB;
    gpThrdDB = pThrd;
    gcThrdDBEntries++;
    _fmutex_release(&gmtxThrdDB);
}

void __libc_threadDereference(__LIBC_PTHREAD pThrd)
{
    unsigned rc = _fmutex_request(&gmtxThrdDB, _FMR_IGNINT);
    if (rc != NO_ERROR) {
        __libc_LogError(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_THREAD, __func__, __FILE__, __LINE__,
                        "taking the thread database failed, rc=%d; block %p kept\n", rc, pThrd);
        return;
    }
    if (pThrd->cRefs != 0)
        pThrd->cRefs--;
    if (pThrd->cRefs != 0) {
        _fmutex_release(&gmtxThrdDB);
        return;
    }
    // A block that never became a thread's own is on no list.
    if (pThrd->tid) {
        if (unlink(&gpThrdDB, pThrd)) {
            gcThrdDBEntries--;
        } else if (unlink(&gpThrdDBZombies, pThrd)) {
            gcThrdDBZombies--;
        } else {
            _fmutex_release(&gmtxThrdDB);
            const void *p = pThrd;
            THREAD_DB_CHECK(!p);
        }
    }
    _fmutex_release(&gmtxThrdDB);

    __libc_Back_threadCleanup(pThrd);
    if (__libc_threadCurrentNoAuto() == pThrd)
        setCurrent(nullptr);
    if (pThrd == &gPreAllocThrd)
        __atomic_store_n(&gfPreAllocThrd, 0, __ATOMIC_RELEASE);
    else
        freeBlock(pThrd);
}

__LIBC_PTHREAD __libc_threadLookup(unsigned tid)
{
    if (databaseNeverUsed() || _fmutex_request(&gmtxThrdDB, _FMR_IGNINT) != NO_ERROR)
        return nullptr;
    __LIBC_PTHREAD pThrd = gpThrdDB;
    while (pThrd && pThrd->tid != tid)
        pThrd = pThrd->pNext;
    if (pThrd)
        pThrd->cRefs++;
    _fmutex_release(&gmtxThrdDB);
    return pThrd;
}

__LIBC_PTHREAD __libc_threadLookup2(int (*pfnCallback)(__LIBC_PTHREAD pCur, __LIBC_PTHREAD pBest, void *pvParam),
                                    void *pvParam)
{
    if (databaseNeverUsed() || _fmutex_request(&gmtxThrdDB, _FMR_IGNINT) != NO_ERROR)
        return nullptr;
    __LIBC_PTHREAD pBest = nullptr;
    for (__LIBC_PTHREAD pCur = gpThrdDB; pCur; pCur = pCur->pNext) {
        int rc = pfnCallback(pCur, pBest, pvParam);
        if (rc == 2) {
            pBest = pCur;
            break;
        }
        if (rc == 1)
            pBest = pCur;
        else if (rc == -1)
            break;
        else if (rc != 0) {
            __libc_LogAssert(nullptr, __LIBC_LOG_GRP_THREAD, __func__, __FILE__, __LINE__,
                             "rc == 2 || rc == 1 || rc == 0 || rc == -1",
                             "Callback returned %d, allowed values are 2, 1, 0 and -1!\n", rc);
            break;
        }
    }
    if (pBest)
        pBest->cRefs++;
    _fmutex_release(&gmtxThrdDB);
    return pBest;
}

int __libc_threadEnum(int (*pfnCallback)(__LIBC_PTHREAD pCur, void *pvParam), void *pvParam)
{
    if (databaseNeverUsed()) {
        errno = EINVAL;
        return -1;
    }
    if (unsigned rcLock = _fmutex_request(&gmtxThrdDB, _FMR_IGNINT); rcLock != NO_ERROR)
        return static_cast<int>(rcLock);
    int rc = 0;
    for (__LIBC_PTHREAD pCur = gpThrdDB; pCur && rc == 0; pCur = pCur->pNext) {
        rc = pfnCallback(pCur, pvParam);
        if (rc != 0 && rc != -1)
            __libc_LogAssert(nullptr, __LIBC_LOG_GRP_THREAD, __func__, __FILE__, __LINE__, "rc == 0 || rc == -1",
                             "Callback returned %d, allowed values are 0 and -1!\n", rc);
    }
    _fmutex_release(&gmtxThrdDB);
    return rc;
}

void **_threadstore(void)
{
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    logThread(__func__, "ret %p\n", pThrd ? &pThrd->pvThreadStoreVar : nullptr);
    return pThrd ? &pThrd->pvThreadStoreVar : nullptr;
}

}  // extern "C"

// Fork: the database stays locked in the parent while the child is being
// copied, and the child starts afresh with one block for its one thread.
namespace {

void threadForkCompletion(void *pvArg, int rc, __LIBC_FORKCTX enmContext)
{
    if (gfForkCleanupDone)
        return;
    gfForkCleanupDone = 1;
    if (enmContext == __LIBC_FORK_CTX_PARENT) {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_THREAD, __func__, "Unlocking the thread DB.\n");
        _fmutex_release(&gmtxThrdDB);
    }
}

int threadForkParent1(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    if (enmOperation != __LIBC_FORK_OP_EXEC_PARENT)
        return 0;
    if (_fmutex_request(&gmtxThrdDB, _FMR_IGNINT) != NO_ERROR)
        return -EDEADLK;
    gfForkCleanupDone = 0;
    int rc = pForkHandle->pfnCompletionCallback(pForkHandle, threadForkCompletion, nullptr, __LIBC_FORK_CTX_BOTH);
    if (rc < 0)
        _fmutex_release(&gmtxThrdDB);
    return rc;
}

int threadForkChild1(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    if (enmOperation != __LIBC_FORK_OP_FORK_CHILD)
        return 0;
    gmtxThrdDB.Owner = 0;
    gmtxThrdDB.fs = _FMS_AVAILABLE;
    resetTermCallbacksInForkChild();
    gfPreAllocThrd = 0;
    setCurrent(nullptr);
    gpThrdDB = nullptr;
    gcThrdDBEntries = 0;
    gpThrdDBZombies = nullptr;
    gcThrdDBZombies = 0;
    __libc_threadCurrentSlow();
    return 0;
}

}  // namespace

__LIBC_FORK_PARENT1(threadForkParent1, 0xFFFFFF02U);
__LIBC_FORK_CHILD1(threadForkChild1, 0xFFFFFF02U);
