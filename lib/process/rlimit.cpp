// getrlimit and setrlimit: the limits OS/2 can tell; none can be changed.
#include <errno.h>
#include <os2/file.h>
#include <os2/process.h>
#include <os2/sysinfo.h>
#include <sys/resource.h>

#include <PellanLIBC/error_mapping.h>

namespace {

// Asks the system for one value and falls back to the given default when the query fails.
// getrlimit picks a value per resource, from here, from the thread's stack bounds or from a
// constant, and stores it as both the soft and the hard limit; its error paths leave the structure
// untouched.
ULONG sysInfo(ULONG ulIndex, ULONG ulDefault)
{
    ULONG ul;
    return DosQuerySysInfo(ulIndex, ulIndex, &ul, sizeof(ul)) == 0 ? ul : ulDefault;
}

constexpr rlim_t kMiB = 1024 * 1024;
constexpr ULONG kMinHandles = 10000;

}  // namespace

int getrlimit(int iResId, struct rlimit *pLimit)
{
    rlim_t value;
    switch (iResId) {
    case RLIMIT_FSIZE:
        // 512 * 4 GiB, which is 2 TiB.
        value = rlim_t(512) << 32;
        break;
    case RLIMIT_DATA:
        // Private memory below and above the 512 MB line.
        value = rlim_t(sysInfo(QSV_MAXPRMEM, 64 * kMiB)) + sysInfo(QSV_MAXHPRMEM, 0);
        break;
    case RLIMIT_STACK: {
        PTIB ptib = os2CurrentTib();
        // The size of the calling thread's stack, from its low end to its high end.
        value = rlim_t(static_cast<char *>(ptib->tib_pstacklimit) - static_cast<char *>(ptib->tib_pstack));
        break;
    }
    case RLIMIT_CORE:
        value = 0;
        break;
    case RLIMIT_NPROC:
        value = sysInfo(QSV_MAXPROCESSES, 256);
        break;
    case RLIMIT_NOFILE: {
        // A change of 0 only reads the current maximum.
        LONG lDelta = 0;
        ULONG ulMax;
        APIRET rc = DosSetRelMaxFH(&lDelta, &ulMax);
        if (rc) {
            errno = __libc_native2errno(rc);
            return -1;
        }
        // Never less than 10000 is told: a maximum of 200 gives 10000.
        value = ulMax < kMinHandles ? kMinHandles : ulMax;
        break;
    }
    case RLIMIT_AS:
        // The system gives this limit in megabytes; the product is formed in rlim_t.
        value = rlim_t(sysInfo(QSV_VIRTUALADDRESSLIMIT, 512)) * kMiB;
        break;
    case RLIMIT_CPU:
    case RLIMIT_MEMLOCK:
    case 9:
        errno = ENOSYS;
        return -1;
    default:  // RLIMIT_RSS and unknown resources
        errno = EINVAL;
        return -1;
    }
    pLimit->rlim_cur = value;
    pLimit->rlim_max = value;
    return 0;
}

int setrlimit(int iResId, const struct rlimit *pLimit)
{
    (void)iResId;
    (void)pLimit;
    errno = ENOSYS;
    return -1;
}
