// Keeping the tables of the gettext family whole across fork: the parent
// holds their mutex while the child is made, so that no other thread is in
// the middle of a lookup, a load or a conversion when the child's copy is
// taken; afterwards both processes let go of it (in the child the owner
// value still names the parent's thread).
#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>

#include "catalog_files.h"

using corvx0::intl::gmtxGettext;

namespace {

volatile int gfForkDone;

void gettextForkCompletion(void *pvArg, int rc, __LIBC_FORKCTX enmContext)
{
    if (gfForkDone)
        return;
    if ((enmContext & __LIBC_FORK_CTX_MASK) == __LIBC_FORK_CTX_CHILD) {
        __atomic_store_n(&gmtxGettext.Owner, 0UL, __ATOMIC_RELAXED);
        __atomic_store_n(&gmtxGettext.fs, (signed char)_FMS_AVAILABLE, __ATOMIC_RELEASE);
    } else
        _fmutex_release(&gmtxGettext);
    gfForkDone = 1;
}

int gettextForkParent1(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    if (enmOperation != __LIBC_FORK_OP_EXEC_PARENT)
        return 0;
    gfForkDone = 0;
    const int rc = pForkHandle->pfnCompletionCallback(pForkHandle, gettextForkCompletion, nullptr, __LIBC_FORK_CTX_BOTH);
    if (rc < 0)
        return rc;
    _fmutex_request(&gmtxGettext, _FMR_IGNINT);
    return 0;
}

// Before the streams and the heaps: a lookup may be inside malloc.
__LIBC_FORK_PARENT1(gettextForkParent1, 0xffffff20);

}  // namespace
