// Signal dispositions and the signal part of a child's inheritance block,
// in a program of the runtime; results are "key=hex" lines.
#include <errno.h>
#include <os2.h>
#include <PellanLIBC/signals.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>

#include "../../../platform/programs/out.h"

namespace {

void handler(int)
{
}

ULONG refused(int iSignalNo, __sighandler_t pfn)
{
    errno = 0;
    return bsd_signal(iSignalNo, pfn) == SIG_ERR && errno == EINVAL;
}

}  // namespace

int main()
{
    outKey("first", ULONG(uintptr_t(bsd_signal(15, SIG_IGN))));
    outKey("ign", ULONG(uintptr_t(bsd_signal(15, handler))));
    outKey("handler_kept", bsd_signal(15, SIG_DFL) == handler);
    outKey("dfl", ULONG(uintptr_t(bsd_signal(15, SIG_DFL))));
    ULONG uRefused = refused(0, SIG_IGN) | refused(64, SIG_DFL) << 1 | refused(9, SIG_IGN) << 2 |
                     refused(17, handler) << 3 | refused(-1, SIG_DFL) << 4 | refused(2, SIG_ERR) << 5;
    outKey("refused", uRefused);
    outKey("kill_default", bsd_signal(9, SIG_DFL) == SIG_DFL);

    const int aiIgnored[] = {1, 15, 20, 33, 63};
    for (int i : aiIgnored)
        bsd_signal(i, SIG_IGN);
    bsd_signal(2, handler);
    __LIBC_PSPMINHSIG pSig = nullptr;
    unsigned cb = 0;
    outKey("pack", ULONG(__libc_back_signalInheritPack(&pSig, &cb)));
    outKey("cb", cb);
    outKey("rec_cb", pSig->cb);
    outKey("ign0", pSig->SigSetIGN.__bitmap[0]);
    outKey("ign1", pSig->SigSetIGN.__bitmap[1]);
    free(pSig);
    return 0;
}
