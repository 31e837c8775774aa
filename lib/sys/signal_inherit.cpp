// Packs the ignored signals for a spawned child.
#include <errno.h>
#include <malloc.h>

#include "sys/signal_internal.h"

using namespace corvx0::signals;

// On success the caller gets a heap block and its size, and this function keeps no pointer to it.
// On -ENOMEM neither output is written.
extern "C" int __libc_back_signalInheritPack(__LIBC_PSPMINHSIG *ppSig, unsigned *pcbSig)
{
    auto *pSig = static_cast<__LIBC_SPMINHSIG *>(_hmalloc(sizeof(__LIBC_SPMINHSIG)));
    if (!pSig)
        return -ENOMEM;
    pSig->cb = sizeof(*pSig);
    pSig->SigSetIGN = {};
    bool fLocked = __libc_back_signalSemRequest() == 0;
    // SIGCHLD is left out here, just as inheritIgnored skips it.
    for (int i = 1; i <= kSignalMax; i++)
        if (i != SIGCHLD && gaSignalActions[i].sa_handler == SIG_IGN)
            addMember(pSig->SigSetIGN, i);
    if (fLocked)
        __libc_back_signalSemRelease();
    *ppSig = pSig;
    *pcbSig = sizeof(*pSig);
    return 0;
}
