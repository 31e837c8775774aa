// symlink, readlink and chown over the file-system back ends.
#include <unistd.h>
#include <PellanLIBC/fsattrs.h>
#include <PellanLIBC/fssymlink.h>
#include <PellanLIBC/logging.h>

#include "misc/front_end_result.h"

namespace {

// Each call logs its arguments, makes a single back-end request and returns through
// frontEndResult, keeping no state between calls. Null paths are replaced by a placeholder for the
// log alone and reach the back end as they are.
constexpr unsigned kGroup = __LIBC_LOG_GRP_MISC;

}  // namespace

int symlink(const char *pszTarget, const char *pszSymlink)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszTarget=%s pszSymlink=%s\n",
                                   pszTarget ? pszTarget : "<null>", pszSymlink ? pszSymlink : "<null>");
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsSymlinkCreate(pszTarget, pszSymlink));
}

ssize_t readlink(const char *pszPath, char *pachBuf, size_t cbBuf)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%s pachBuf=%p cbBuf=%d\n",
                                   pszPath ? pszPath : "<null>", pachBuf, int(cbBuf));
    // The size is narrowed to unsigned for the back end, and this layer adds no terminator to
    // pachBuf.
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsSymlinkRead(pszPath, pachBuf, unsigned(cbBuf)));
}

int chown(const char *pszPath, uid_t uid, gid_t gid)
{
    // The casts to int make an id of -1 show as -1 in the log instead of a large unsigned number.
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%s uid=%d gid=%d\n",
                                   pszPath ? pszPath : "<null>", int(uid), int(gid));
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsFileOwnerSet(pszPath, uid, gid));
}
