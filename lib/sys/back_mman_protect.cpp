// The access of a range of pages. One DosSetMem covers the usual case; a
// range it refuses (pages of several objects, committed and reserved ones
// mixed, a commit of committed pages) is set region by region, after a
// first walk has made sure that every page belongs to some object.
#include <errno.h>
#include <os2.h>
#include <PellanLIBC/back_mman.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/logging.h>

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_MMAN;
constexpr ULONG kAccess = PAG_READ | PAG_WRITE | PAG_EXECUTE;

// Calls fn(pv, cb, fl) for each run of pages with equal attributes in
// [pvFirst, pvEnd), clipped to the range; stops at the first non-zero
// result. 0, the result, or a negated errno when a query fails.
template <typename Fn>
int forEachRegion(char *pchFirst, char *pchEnd, Fn fn)
{
    for (char *pch = pchFirst; pch < pchEnd;) {
        ULONG cb = ULONG(pchEnd - pch), fl = 0;
        APIRET rc = DosQueryMem(pch, &cb, &fl);
        if (rc != NO_ERROR)
            return -__libc_native2errno(rc);
        if (cb == 0 || cb > ULONG(pchEnd - pch))
            cb = ULONG(pchEnd - pch);
        if (int r = fn(pch, cb, fl))
            return r;
        pch += cb;
    }
    return 0;
}

}  // namespace

extern "C" int __libc_Back_mmanProtect(void *pv, size_t cb, unsigned fFlags)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pv=%p cb=%#x fFlags=%#x\n", pv, cb, fFlags);
    if (fFlags & ~kAccess) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -EINVAL - Invalid flags fFlags=%#x\n", fFlags);
        return -EINVAL;
    }
    const ULONG fRequest = fFlags ? fFlags | PAG_COMMIT : PAG_DECOMMIT;
    APIRET rc = DosSetMem(pv, ULONG(cb), fRequest);
    if (rc == NO_ERROR) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0\n");
        return 0;
    }

    char *pchFirst = static_cast<char *>(pv), *pchEnd = pchFirst + cb;
    char *pvFree = nullptr;
    int r = forEachRegion(pchFirst, pchEnd, [&pvFree](char *pch, ULONG, ULONG fl) {
        if (!(fl & PAG_FREE))
            return 0;
        pvFree = pch;
        return -ENOMEM;
    });
    if (pvFree) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d (pvChunk=%p PAG_FREE)\n", r, pvFree);
        return r;
    }
    if (r == 0)
        r = forEachRegion(pchFirst, pchEnd, [fFlags, fRequest](char *pch, ULONG cbRegion, ULONG fl) {
            ULONG fSet;
            if (!fFlags) {
                if (!(fl & PAG_COMMIT))
                    return 0;
                fSet = PAG_DECOMMIT;
            } else {
                if ((fl & (kAccess | PAG_COMMIT)) == fRequest)
                    return 0;
                fSet = fl & PAG_COMMIT ? fFlags : fRequest;
            }
            APIRET rcSet = DosSetMem(pch, cbRegion, fSet);
            return rcSet == NO_ERROR ? 0 : -__libc_native2errno(rcSet);
        });
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d (DosSetMem rc=%lu)\n", r, rc);
    return r;
}
