// mknod and mkfifo. There are no FIFOs in the file system; mknod makes
// directories only.
#include <errno.h>
#include <sys/stat.h>
#include <PellanLIBC/logging.h>

#include "misc/front_end_result.h"

int mkfifo(const char *pszPath, mode_t Mode)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_MISC, __func__, "pszPath=%s Mode=%#o\n",
                                   pszPath ? pszPath : "<null>", unsigned(Mode));
    return corvx0::frontEndResult(uTS, __LIBC_LOG_GRP_MISC, __func__, -ENOSYS);
}

int mknod(const char *pszPath, mode_t Mode, dev_t Dev)
{
    switch (Mode & S_IFMT) {
    case S_IFIFO:
        return mkfifo(pszPath, Mode);
    case S_IFDIR:
        return mkdir(pszPath, Mode);
    default:
        errno = ENOSYS;
        return -1;
    }
}
