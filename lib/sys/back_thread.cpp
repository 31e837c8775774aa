// The back end's part of a thread block: its set-up, where a new thread
// inherits its creator's signal mask, and its clean-up.
#include <os2/thread.h>
#include <PellanLIBC/thread.h>

#include "sys/tib_selector.h"

extern "C" {

void __libc_Back_threadInit(__LIBC_PTHREAD pThrd, __LIBC_PTHREAD pParentThrd)
{
    pThrd->b.sys.fd.hdir = ~0UL;
    pThrd->b.sys.fd.cFiles = 0;
    if (!pParentThrd || !pParentThrd->tid)
        return;
    // Signals are held off while the mask is read, so that it is whole.
    corvx0::TibSelectorScope fs;
    ULONG cNesting;
    DosEnterMustComplete(&cNesting);
    pThrd->SigSetBlocked = pParentThrd->SigSetBlocked;
    if (pParentThrd->fSigSetBlockedOld) {
        pThrd->SigSetBlockedOld = pParentThrd->SigSetBlockedOld;
        pThrd->fSigSetBlockedOld = 1;
    }
    DosExitMustComplete(&cNesting);
}

// No block holds an open search handle here: a block being disposed of
// only gets its handle marked closed.
void __libc_Back_threadCleanup(__LIBC_PTHREAD pThrd)
{
    pThrd->b.sys.fd.hdir = ~0UL;
}

}  // extern "C"
