// The load averages: kept in the shared process manager's record and
// brought up to date by whichever process asks after a pause of more than
// five seconds, from the count of runnable threads in the system.
#include <errno.h>
#include <malloc.h>
#include <os2.h>
#include <stdlib.h>
#include <PellanLIBC/back_misc.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/sharedpm.h>

#include "sys/loadavg_decay.h"

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACKEND;
constexpr unsigned kIntervalMs = 5000;
constexpr size_t kWorkBuffer = 256 * 1024;

// The threads of the system that are ready or running, or a negated errno.
int runnableThreads()
{
    void *pvBuf = _hmalloc(kWorkBuffer);
    if (!pvBuf)
        return -ENOMEM;
    APIRET rc = DosQuerySysState(QS_PROCESS | QS_THREAD, 0, 0, 0, pvBuf, kWorkBuffer);
    int cRunnable = 0;
    if (rc == NO_ERROR) {
        const QSPTRREC *pPtr = static_cast<const QSPTRREC *>(pvBuf);
        const QSPREC *pProc = pPtr->pProcRec;
        while (pProc && pProc->RecType == QS_PROCESS_REC && pProc->pThrdRec) {
            const QSTREC *pThrd = pProc->pThrdRec;
            for (unsigned i = 0; i < pProc->cTCB; ++i)
                if (pThrd[i].state == QS_THREAD_READY || pThrd[i].state == QS_THREAD_RUNNING ||
                    pThrd[i].state == QS_THREAD_READYBOOST)
                    ++cRunnable;
            pProc = reinterpret_cast<const QSPREC *>(pThrd + pProc->cTCB);
        }
    }
    free(pvBuf);
    return rc == NO_ERROR ? cRunnable : -__libc_native2errno(rc);
}

}  // namespace

extern "C" int __libc_Back_miscLoadAvg(double *padAvgs, int cAvgs)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "padAvgs=%p cAvgs=%d\n", padAvgs, cAvgs);
    if (!padAvgs || cAvgs < 0) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -EINVAL\n");
        return -EINVAL;
    }
    __LIBC_SPMLOADAVG LoadAvg;
    unsigned uNow = 0;
    int rc = __libc_spmGetLoadAvg(&LoadAvg, &uNow);
    if (rc == 0 && (LoadAvg.uTimestamp == 0 || uNow - LoadAvg.uTimestamp > kIntervalMs)) {
        rc = runnableThreads();
        if (rc >= 0) {
            using namespace corvx0::loadavg;
            const unsigned uLoad = unsigned(rc) * kOne, dt = uNow - LoadAvg.uTimestamp;
            for (unsigned i = 0; i < 3; ++i)
                LoadAvg.u32Samples[i] = decayStep(LoadAvg.u32Samples[i], uLoad, dt, kWindowsMs[i], LoadAvg.uTimestamp == 0);
            // The new values stand even when they cannot be stored.
            if (__libc_spmSetLoadAvg(&LoadAvg) != 0)
                __libc_LogMsg(uTS, nullptr, kGroup, __func__, "the load averages could not be stored\n");
            rc = 0;
        }
    }
    if (rc < 0) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
        return rc;
    }
    const int c = cAvgs < 3 ? cAvgs : 3;
    for (int i = 0; i < c; ++i)
        padAvgs[i] = double(LoadAvg.u32Samples[i]) / double(corvx0::loadavg::kOne);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d (%u %u %u)\n", c, LoadAvg.u32Samples[0],
                    LoadAvg.u32Samples[1], LoadAvg.u32Samples[2]);
    return c;
}
