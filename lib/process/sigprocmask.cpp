// The calling thread's mask, its blocked pending signals and its
// alternate stack.
#include <errno.h>
#include <signal.h>
#include <PellanLIBC/signals.h>
#include <PellanLIBC/thread.h>

namespace {

// Turns the signal back end's results, negative error numbers on failure, into 0 or -1 with errno.
// The mask and alternate stack calls first fetch the calling thread's structure through current
// and fail with ENOMEM without one.
int result(int rc)
{
    if (rc < 0) {
        errno = -rc;
        return -1;
    }
    return 0;
}

__LIBC_PTHREAD current()
{
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    if (!pThrd)
        errno = ENOMEM;
    return pThrd;
}

}  // namespace

int sigprocmask(int iHow, const sigset_t *pSigSetNew, sigset_t *pSigSetOld)
{
    __LIBC_PTHREAD pThrd = current();
    return pThrd ? result(__libc_Back_signalMask(pThrd, iHow, pSigSetNew, pSigSetOld)) : -1;
}

int sigpending(sigset_t *pSigSet)
{
    return result(__libc_Back_signalPending(pSigSet));
}

int sigaltstack(const stack_t *pStack, stack_t *pOldStack)
{
    __LIBC_PTHREAD pThrd = current();
    if (!pThrd)
        return -1;
    stack_t old;
    // The old stack goes to a local first, so *pOldStack stays untouched on failure.
    int rc = __libc_Back_signalStack(pThrd, pStack, &old);
    if (!rc && pOldStack)
        *pOldStack = old;
    return result(rc);
}
