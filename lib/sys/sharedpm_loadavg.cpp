// The load average record in the shared area: three samples and the
// millisecond count of their store.
#include <string.h>

#include "sys/sharedpm_internal.h"

extern "C" {

int __libc_spmGetLoadAvg(__LIBC_PSPMLOADAVG pLoadAvg, unsigned *puTimestamp)
{
    __LIBC_SPMLOADAVG LoadAvg;
    int rc = spmUnderLockRc([&LoadAvg] {
        memcpy(&LoadAvg, &gpSPMHdr->LoadAvg, sizeof(LoadAvg));
        return 0;
    });
    if (rc)
        return rc;
    *pLoadAvg = LoadAvg;
    *puTimestamp = spmTimestamp();
    return 0;
}

int __libc_spmSetLoadAvg(const __LIBC_SPMLOADAVG *pLoadAvg)
{
    unsigned uNow = spmTimestamp();
    return spmUnderLock(
        [pLoadAvg, uNow] {
            memcpy(gpSPMHdr->LoadAvg.u32Samples, pLoadAvg->u32Samples, sizeof(pLoadAvg->u32Samples));
            gpSPMHdr->LoadAvg.uTimestamp = uNow;
            return 0;
        },
        -1);
}

}  // extern "C"
