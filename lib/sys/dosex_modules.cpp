// The tracked module wrappers: a loaded module is recorded with its count
// of loads, so that a forked child loads it as often.
#include <os2.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/logging.h>

#include "dosex_internal.h"

using namespace corvx0::dosex;

// Loads and frees modules through the OS and keeps the shared registry in step. A load is recorded
// once it has succeeded, and undone if the recording fails. A free goes to the registry first,
// which calls DosFreeModule itself for a handle it has on record.
APIRET APIENTRY DosLoadModuleEx(PSZ pszObject, ULONG cbObject, PCSZ pszModule, PHMODULE phmod)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "pszModule=%s phmod=%p\n",
                                   pszModule ? pszModule : "<null>", phmod);
    APIRET rc = DosLoadModule(pszObject, cbObject, pszModule, phmod);
    if (rc == NO_ERROR) {
        const ULONG au[3] = {*phmod, 1, 0};
        // A repeat load raises the count already recorded; the 1 in au counts for a new record
        // only.
        if (record(DOSEX_TYPE_LOAD_MODULE, au, Merge::addLoad) != NO_ERROR) {
            DosFreeModule(*phmod);
            rc = ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "ret %d (hmod=%#lx)\n", rc,
                    rc == NO_ERROR ? *phmod : 0);
    return rc;
}

APIRET APIENTRY DosFreeModuleEx(HMODULE hmod)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "hmod=%#lx\n", hmod);
    APIRET rc;
    if (!hmod) {
        rc = ERROR_INVALID_HANDLE;
    } else {
        int rcFree = __libc_dosexFree(DOSEX_TYPE_LOAD_MODULE, hmod);
        // -1 means no record matched and nothing was freed yet; other results are final.
        rc = rcFree == -1 ? DosFreeModule(hmod) : APIRET(rcFree);
    }
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_DOSEX, __func__, "ret %d\n", rc);
    return rc;
}
