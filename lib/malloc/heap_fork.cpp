// Keeping the default heaps consistent across fork: the parent holds their
// mutexes, and those of the program break and the high-memory provider,
// while the child is made; afterwards the parent releases them, and the
// child, where they arrived owned by a thread of the parent, frees them.
#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/logging.h>

#include "default_heaps.h"
#include "heap_core.h"

namespace {

volatile int gfForkDone;

// The mutexes in lock order: the heaps (high, low, tiled, each once), then
// the program break's and the high-memory provider's.
unsigned forkMutexes(_fmutex **apMutexes)
{
    unsigned c = 0;
    _uheap *apHeaps[3] = {_um_high_heap, _um_low_heap, _um_tiled_heap};
    for (int i = 0; i < 3; i++) {
        _uheap *h = apHeaps[i];
        bool fSeen = !h;
        for (int j = 0; j < i && !fSeen; j++)
            fSeen = apHeaps[j] == h;
        if (!fSeen)
            apMutexes[c++] = &h->fsem;
    }
    apMutexes[c++] = &_sys_heap_fmutex;
    apMutexes[c++] = &_sys_gmtxHimem;
    return c;
}

void umForkCompletion(void *pvArg, int rc, __LIBC_FORKCTX enmContext)
{
    if (gfForkDone)
        return;
    __libc_LogMsg(__LIBC_LOG_NO_TS, 0, __LIBC_LOG_GRP_HEAP, __func__, "Unlocking the heaps.\n");
    _fmutex *apMutexes[5];
    unsigned c = forkMutexes(apMutexes);
    bool fChild = (enmContext & __LIBC_FORK_CTX_MASK) == __LIBC_FORK_CTX_CHILD;
    for (unsigned i = 0; i < c; i++) {
        _fmutex *sem = apMutexes[i];
        if (fChild) {
            __atomic_store_n(&sem->Owner, 0UL, __ATOMIC_RELAXED);
            __atomic_store_n(&sem->fs, (signed char)_FMS_AVAILABLE, __ATOMIC_RELEASE);
        } else {
            if (!_fmutex_is_owner(sem))
                _fmutex_abort(sem, "release not owner");
            if (_fmutex_release(sem) != 0)
                _fmutex_abort(sem, "release");
        }
    }
    gfForkDone = 1;
}

int umForkParent1(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    if (enmOperation != __LIBC_FORK_OP_EXEC_PARENT)
        return 0;
    gfForkDone = 0;
    int rc = pForkHandle->pfnCompletionCallback(pForkHandle, umForkCompletion, nullptr, __LIBC_FORK_CTX_BOTH);
    if (rc < 0)
        return rc;
    __libc_LogMsg(__LIBC_LOG_NO_TS, 0, __LIBC_LOG_GRP_HEAP, __func__, "Locking the heaps.\n");
    _fmutex *apMutexes[5];
    unsigned c = forkMutexes(apMutexes);
    for (unsigned i = 0; i < c; i++)
        if (_fmutex_request(apMutexes[i], _FMR_IGNINT) != 0)
            _fmutex_abort(apMutexes[i], "request");
    return 0;
}

__LIBC_FORK_PARENT1(umForkParent1, 0xffffff01);

}  // namespace
