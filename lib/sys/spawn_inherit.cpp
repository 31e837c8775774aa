// The inheritance block of a spawned child: what its start-up takes back
// (descriptors, Unix root and umask, ignored signals), gathered into one
// block of the shared pool, which lies at the same address in the child.
#include <errno.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/sharedpm.h>
#include <PellanLIBC/signals.h>
#include <stdlib.h>
#include <string.h>

#include "sys/spawn_internal.h"

namespace corvx0::spawn {

namespace {

#define INHERIT_LOG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_BACK_PROCESS, "doInherit", __VA_ARGS__)

size_t round4(size_t cb)
{
    return (cb + 3) & ~size_t(3);
}

// Copies a part to the block's cursor; its place, or NULL for an empty one.
void *place(char **ppch, const void *pv, size_t cb)
{
    if (!pv || !cb)
        return nullptr;
    void *pvDst = *ppch;
    memcpy(pvDst, pv, cb);
    *ppch += round4(cb);
    return pvDst;
}

}  // namespace

void *buildInheritance()
{
    char *pszStrings = nullptr;
    size_t cbStrings = 0, cbFH = 0;
    void *pvFH = __libc_fhInheritPack(&cbFH, &pszStrings, &cbStrings);
    if (!pvFH) {
        INHERIT_LOG("__libc_fhInheritPack failed\n");
        free(pszStrings);
        errno = ENOMEM;
        return nullptr;
    }
    __LIBC_SPMINHFS *pFS = nullptr;
    __LIBC_SPMINHFS2 *pFS2 = nullptr;
    unsigned cbFS = 0, cbFS2 = 0, cbSig = 0;
    __LIBC_PSPMINHSIG pSig = nullptr;
    void *pvBlock = nullptr;
    if (__libc_back_fsInheritPack(&pFS, &cbFS, &pFS2, &cbFS2) == 0 && __libc_back_signalInheritPack(&pSig, &cbSig) == 0) {
        size_t cb = sizeof(__LIBC_SPMINHERIT) + round4(cbFH) + round4(cbFS) + round4(cbFS2) + round4(cbSig) +
                    round4(cbStrings);
        if ((pvBlock = __libc_spmAlloc(cb))) {
            auto *pInh = static_cast<__LIBC_SPMINHERIT *>(pvBlock);
            char *pch = static_cast<char *>(pvBlock) + sizeof(*pInh);
            pInh->cb = sizeof(*pInh);
            pInh->pFHBundles = place(&pch, pvFH, cbFH);
            pInh->pFS = place(&pch, pFS, cbFS);
            pInh->pFS2 = place(&pch, pFS2, cbFS2);
            pInh->pSig = place(&pch, pSig, cbSig);
            pInh->pszStrings = static_cast<const char *>(place(&pch, pszStrings, cbStrings));
            INHERIT_LOG("block=%p cb=%u: fh=%p,%u fs=%p,%u fs2=%p,%u sig=%p,%u strings=%p,%u\n", pvBlock, unsigned(cb),
                        pInh->pFHBundles, unsigned(cbFH), pInh->pFS, cbFS, pInh->pFS2, cbFS2, pInh->pSig, cbSig,
                        pInh->pszStrings, unsigned(cbStrings));
        } else {
            INHERIT_LOG("__libc_spmAlloc(%u) failed\n", unsigned(cb));
        }
    } else {
        INHERIT_LOG("packing the file-system or signal state failed\n");
    }
    free(pvFH);
    free(pszStrings);
    free(pFS);
    free(pFS2);
    free(pSig);
    if (!pvBlock) {
        __libc_fhInheritDone();
        errno = ENOMEM;
    }
    return pvBlock;
}

}  // namespace corvx0::spawn
