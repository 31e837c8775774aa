// The thread block seen from inside a program of the runtime: errno is
// its first field, a block made for a new thread starts with its
// creator's signal mask, and _threadstore points into it ("use-twice":
// entering a block a second time is fatal).
#include <errno.h>
#include <os2.h>
#include <PellanLIBC/thread.h>
#include <string.h>

#include "../../../platform/programs/out.h"

namespace {

void report(const char *key, bool ok)
{
    out(key);
    out(ok ? "=1\n" : "=0\n");
}

__LIBC_PTHREAD gpChildBlock;

void APIENTRY allocFromThreadWithoutBlock(ULONG)
{
    // This thread never touched the library: its block has no id yet.
    gpChildBlock = __libc_threadAlloc();
}

}  // namespace

int main()
{
    __LIBC_PTHREAD pCur = __libc_threadCurrent();
    if (!strcmp(commandTail(), "use-twice")) {
        // A block that is already a thread's own cannot be entered again.
        __libc_threadUse(pCur);
        out("entered twice\n");
        return 0;
    }
    report("errno_is_block", pCur && reinterpret_cast<void *>(&errno) == pCur &&
                                 reinterpret_cast<void *>(&pCur->iErrNo) == pCur);
    report("tid", pCur->tid == _gettid() && pCur->tid == 1);

    pCur->SigSetBlocked.__bitmap[0] = 0x1234;
    pCur->SigSetBlocked.__bitmap[1] = 0x5678;
    pCur->SigSetBlockedOld.__bitmap[0] = 9;
    pCur->SigSetBlockedOld.__bitmap[1] = 10;
    pCur->fSigSetBlockedOld = 1;
    __LIBC_PTHREAD pNew = __libc_threadAlloc();
    report("mask_inherited", pNew && pNew->SigSetBlocked.__bitmap[0] == 0x1234 &&
                                 pNew->SigSetBlocked.__bitmap[1] == 0x5678 && pNew->fSigSetBlockedOld &&
                                 pNew->SigSetBlockedOld.__bitmap[0] == 9 && pNew->SigSetBlockedOld.__bitmap[1] == 10);
    report("new_block", pNew && pNew->cRefs == 1 && pNew->tid == 0 && !pNew->pNext && pNew->iErrNo == 0 &&
                            pNew->b.sys.fd.hdir == ~0UL && pNew->b.sys.fd.cFiles == 0 &&
                            pNew->SigSetPending.__bitmap[0] == 0 && !pNew->fSigBeingPoked);
    // A block that never became a thread's own goes without the lists.
    if (pNew)
        __libc_threadDereference(pNew);

    report("threadstore", _threadstore() == &pCur->pvThreadStoreVar);

    TID tid;
    DosCreateThread(&tid, allocFromThreadWithoutBlock, 0, 0, 0x10000);
    DosWaitThread(&tid, DCWW_WAIT);
    report("no_parent_mask", gpChildBlock && gpChildBlock->SigSetBlocked.__bitmap[0] == 0 &&
                                 !gpChildBlock->fSigSetBlockedOld);
    if (gpChildBlock)
        __libc_threadDereference(gpChildBlock);
    return 0;
}
