// Waiting until a thread of this process is in a wait, as DosQuerySysState
// tells it: for test programs (which run without a C library) and drivers
// that must act only once another thread blocks, however loaded the machine.
#pragma once

#include <os2.h>

// The state (QS_THREAD_*) of thread `tid` of this process; 0 when it has none.
inline UCHAR threadState(TID tid)
{
    static char s_buf[32768];
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    if (DosQuerySysState(QS_PROCESS | QS_THREAD, 0, pib->pib_ulpid, 0, s_buf, sizeof(s_buf)) != NO_ERROR)
        return 0;
    const QSPREC *p = reinterpret_cast<const QSPTRREC *>(s_buf)->pProcRec;
    if (p->RecType != QS_PROCESS_REC)
        return 0;
    for (ULONG i = 0; i < p->cTCB; ++i)
        if (p->pThrdRec[i].tid == tid)
            return p->pThrdRec[i].state;
    return 0;
}

// Waits until thread `tid` is blocked, `msApart` after it was first seen
// blocked. With msApart 0 it is in some wait; with more, in one that began
// after any wait shorter than msApart that it made first (such as a short
// first try before a long wait). False after `msLimit`.
inline bool awaitBlocked(TID tid, ULONG msApart = 0, ULONG msLimit = 20000)
{
    const ULONG start = os2MsCount();
    bool seen = false;
    ULONG firstSeen = 0;
    for (;;) {
        if (threadState(tid) == QS_THREAD_BLOCKED) {
            ULONG now = os2MsCount();
            if (!seen) {
                seen = true;
                firstSeen = now;
            }
            if (now - firstSeen >= msApart)
                return true;
        }
        if (os2MsCount() - start >= msLimit)
            return false;
        DosSleep(1);
    }
}
