// chmod, lchmod and fchmod; lchown and fchown: the back ends' results as
// errno and -1.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>
#include <PellanLIBC/fsattrs.h>
#include <PellanLIBC/logging.h>

#include "misc/front_end_result.h"

namespace {

// Five front ends of one shape: each logs its arguments, hands them unchanged to one back end and
// returns what corvx0::frontEndResult makes of the result. The value from __libc_LogEnter goes
// along with the group and function name, so the result is handled under the same log entry.
// Nothing is kept between calls.
constexpr unsigned kGroup = __LIBC_LOG_GRP_IO;

}  // namespace

extern "C" {

int chmod(const char *path, mode_t mode)
{
    // %#o writes the mode in octal with a leading zero, so 420 appears as 0644.
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "path=%s mode=%#o\n", path, mode);
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsFileModeSet(path, mode));
}

int lchmod(const char *path, mode_t mode)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "path=%s mode=%#o\n", path, mode);
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsSymlinkModeSet(path, mode));
}

int fchmod(int fh, mode_t mode)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "fh=%d mode=%#o\n", fh, mode);
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsFileModeSetFH(fh, mode));
}

int lchown(const char *pszPath, uid_t uid, gid_t gid)
{
    // The casts give the %d conversions the int they need, whatever the width of uid_t and gid_t.
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%s uid=%d gid=%d\n", pszPath, int(uid), int(gid));
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsSymlinkOwnerSet(pszPath, uid, gid));
}

int fchown(int fh, uid_t uid, gid_t gid)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "fh=%d uid=%d gid=%d\n", fh, int(uid), int(gid));
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsFileOwnerSetFH(fh, uid, gid));
}

}  // extern "C"
