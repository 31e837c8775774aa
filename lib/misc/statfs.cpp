// statfs, fstatfs and getfsstat over the file-system back ends; pathconf
// and fpathconf; gethrtime.
#include <sys/mount.h>
#include <sys/time.h>
#include <unistd.h>
#include <PellanLIBC/back_time.h>
#include <PellanLIBC/filestat.h>
#include <PellanLIBC/fsinfo.h>
#include <PellanLIBC/logging.h>

#include "misc/front_end_result.h"

namespace {

// File-system queries go to the back ends between a log entry and a logged result. The statfs
// family returns through frontEndResult directly, while pathconf and fpathconf share confResult
// because their answer comes back apart from the status. gethrtime only forwards the clock reading
// and logs nothing.
constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_FS;

// A negative rc takes the error route and lValue is ignored; otherwise lValue is returned
// unchanged, whatever its sign, so a limit is never mistaken for a status.
long confResult(unsigned uTS, const char *pszFunction, int rc, long lValue)
{
    if (rc < 0)
        return corvx0::frontEndResult(uTS, kGroup, pszFunction, rc);
    __libc_LogLeave(uTS, nullptr, kGroup, pszFunction, "ret %ld\n", lValue);
    return lValue;
}

}  // namespace

int statfs(const char *pszPath, struct statfs *pStatFs)
{
    // The placeholder is for the log's %s only; the back end still receives the null pointer.
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%s\n", pszPath ? pszPath : "<null>");
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsStat(pszPath, pStatFs));
}

int fstatfs(int fd, struct statfs *pStatFs)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "fd=%d\n", fd);
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsStatFH(fd, pStatFs));
}

int getfsstat(struct statfs *paStatFs, long cbBuf, int fFlags)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "paStatFs=%p cbBuf=%ld fFlags=%#x\n", paStatFs, cbBuf,
                                   fFlags);
    // Only whole records count: a buffer of two and a half records gives 2. A null buffer or a
    // size of zero or less gives 0, which also keeps a negative size from turning into a huge
    // unsigned count; the back end is called even then.
    unsigned cRecords = paStatFs && cbBuf > 0 ? unsigned(cbBuf / long(sizeof(struct statfs))) : 0;
    return corvx0::frontEndResult(uTS, kGroup, __func__,
                                  __libc_Back_fsStats(paStatFs, cRecords, unsigned(fFlags)));
}

long pathconf(const char *pszPath, int iName)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%s iName=%d\n", pszPath ? pszPath : "<null>",
                                   iName);
    long lValue = -1;
    int rc = __libc_Back_fsPathConf(pszPath, iName, &lValue);
    return confResult(uTS, __func__, rc, lValue);
}

long fpathconf(int fd, int iName)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "fd=%d iName=%d\n", fd, iName);
    long lValue = -1;
    int rc = __libc_Back_ioPathConf(fd, iName, &lValue);
    return confResult(uTS, __func__, rc, lValue);
}

long long gethrtime(void)
{
    return __libc_Back_timeHighResNano();
}
