// A thread's alternate signal stack.
#include <errno.h>
#include <os2.h>

#include "sys/signal_internal.h"

// Sets and reports a thread's alternate signal stack, and puts the thread's normal stack bounds
// back when a jump leaves the alternate one. A null pvSigStack stands for a disabled stack. While
// fSigStackActive is set the stack can be queried but not changed, since a handler is running on
// it. Arguments are checked and the new stack is touched before the semaphore is taken, and the
// old state is copied out after its release.
extern "C" int __libc_Back_signalStack(__LIBC_PTHREAD pThrd, const stack_t *pStack, stack_t *pOldStack)
{
    if (pStack) {
        if (pStack->ss_flags & ~SS_DISABLE) {
            SIG_LOG("ret -EINVAL - ss_flags=%#x is invalid\n", pStack->ss_flags);
            return -EINVAL;
        }
        if (!(pStack->ss_flags & SS_DISABLE)) {
            if (!pStack->ss_sp) {
                SIG_LOG("ret -EINVAL - ss_sp=%p is NULL when SS_DISABLE is not set\n", pStack->ss_sp);
                return -EINVAL;
            }
            if (pStack->ss_size < MINSIGSTKSZ) {
                SIG_LOG("ret -EINVAL - ss_size=%d is too small. minimum size is %d\n", int(pStack->ss_size),
                        MINSIGSTKSZ);
                return -EINVAL;
            }
            // A bad stack faults here rather than in a handler.
            volatile char *pch = static_cast<volatile char *>(pStack->ss_sp);
            // Writing each end's own byte back tests that it is writable without changing the
            // contents.
            pch[0] = pch[0];
            pch[pStack->ss_size - 1] = pch[pStack->ss_size - 1];
        }
    }
    int rc = __libc_back_signalSemRequest();
    if (rc)
        return rc;
    stack_t old = {pThrd->pvSigStack, pThrd->cbSigStack, pThrd->pvSigStack ? 0 : SS_DISABLE};
    if (pThrd->fSigStackActive) {
        old.ss_flags |= SS_ONSTACK;
        if (pStack) {
            __libc_back_signalSemRelease();
            SIG_LOG("ret %d - Stack is in use\n", -EPERM);
            return -EPERM;
        }
    } else if (pStack) {
        if (pStack->ss_flags & SS_DISABLE) {
            pThrd->pvSigStack = nullptr;
            pThrd->cbSigStack = 0;
        } else {
            pThrd->pvSigStack = pStack->ss_sp;
            pThrd->cbSigStack = pStack->ss_size;
        }
    }
    __libc_back_signalSemRelease();
    // Written last, so pStack and pOldStack may point to the same structure.
    if (pOldStack)
        *pOldStack = old;
    return 0;
}

extern "C" void __libc_back_signalStackJump(void *pvTarget)
{
    __LIBC_PTHREAD pThrd = __libc_threadCurrentNoAuto();
    if (!pThrd || !pThrd->fSigStackActive)
        return;
    char *pchBottom = static_cast<char *>(pThrd->pvSigStack);
    char *pchTarget = static_cast<char *>(pvTarget);
    // The upper end is exclusive: with bottom 0x10000 and size 0x4000, a target of 0x13FFF stays
    // on the stack and 0x14000 has left it.
    if (pchTarget >= pchBottom && pchTarget < pchBottom + pThrd->cbSigStack)
        return;
    PTIB pTib = nullptr;
    PPIB pPib = nullptr;
    DosGetInfoBlocks(&pTib, &pPib);
    // The system's thread block must describe the stack in use again before the alternate one
    // counts as free.
    pTib->tib_pstack = pThrd->pvSigThreadStackBase;
    pTib->tib_pstacklimit = pThrd->pvSigThreadStackLimit;
    pThrd->fSigStackActive = 0;
}
