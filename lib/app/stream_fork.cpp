// Keeping the streams usable across fork: the parent takes every open
// stream's lock, then the table lock (the lock order), while the child is
// made, so that no stream is copied in the middle of an operation of
// another thread. Afterwards both processes let go of them; in the child,
// where the owner value carries the parent's process id, a stream that the
// forking thread held before the fork stays held by it under its new id.
#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/stream.h>

namespace {

volatile int gfForkDone;
unsigned long gOwnerAtFork;

template <typename Fn>
void forEachOpenStream(Fn fn)
{
    for (streamvec *pVec = _streamvec_head; pVec; pVec = pVec->pNext)
        for (int i = 0; i < pVec->cFiles; i++) {
            FILE *f = &pVec->aFiles[i];
            if ((f->_flags & _IOOPEN) && f->__uVersion == _STREAM_VERSION)
                fn(f);
        }
}

// Frees a mutex that arrived in the child owned by the parent's thread.
void freeInChild(_fmutex *sem)
{
    __atomic_store_n(&sem->Owner, 0UL, __ATOMIC_RELAXED);
    __atomic_store_n(&sem->fs, (signed char)_FMS_AVAILABLE, __ATOMIC_RELEASE);
}

void streamsForkCompletion(void *pvArg, int rc, __LIBC_FORKCTX enmContext)
{
    if (gfForkDone)
        return;
    bool fChild = (enmContext & __LIBC_FORK_CTX_MASK) == __LIBC_FORK_CTX_CHILD;
    if (fChild)
        freeInChild(&_streamv_fmutex);
    else
        __libc_streamTableUnlock();
    forEachOpenStream([fChild](FILE *f) {
        _fmutex *sem = &f->__u.__fsem;
        if (!fChild) {
            // Only what this thread holds is ours: a stream opened by
            // another thread meanwhile was not taken.
            if (_fmutex_is_owner(sem))
                _stream_unlock(f);
            return;
        }
        if (sem->fs < _FMS_OWNED_SIMPLE || sem->Owner != gOwnerAtFork)
            return;
        f->_flags -= _IOLOCKONE;
        if (f->_flags & (int)_IOLOCKMASK) {
            __atomic_store_n(&sem->Owner, _fmutex_owner_self(), __ATOMIC_RELAXED);
            __atomic_store_n(&sem->fs, (signed char)_FMS_OWNED_SIMPLE, __ATOMIC_RELEASE);
        } else {
            freeInChild(sem);
        }
    });
    gfForkDone = 1;
}

int streamsForkParent1(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    if (enmOperation != __LIBC_FORK_OP_EXEC_PARENT || !_streamvec_head)
        return 0;
    gfForkDone = 0;
    int rc = pForkHandle->pfnCompletionCallback(pForkHandle, streamsForkCompletion, nullptr, __LIBC_FORK_CTX_BOTH);
    if (rc < 0)
        return rc;
    gOwnerAtFork = _fmutex_owner_self();
    forEachOpenStream([](FILE *f) { _stream_lock(f); });
    __libc_streamTableLock();
    return 0;
}

// Before the heaps: a stream operation may be inside malloc.
__LIBC_FORK_PARENT1(streamsForkParent1, 0xffffff10);

}  // namespace
