// sysconf and the limits it answers: getdtablesize and getpagesize.
#include <errno.h>
#include <unistd.h>
#include <os2.h>

namespace {

// Limits are answered from constants, except the processor count, which is asked of the system and
// then cached. getdtablesize goes through sysconf and getpagesize shares its constant, so both
// agree with the matching sysconf names.
constexpr long kPageSize = 4096;
constexpr long kOpenMax = 65520;

long processorsOnline()
{
    // Zero means not asked yet. Threads racing here may each query and store, which needs no lock
    // because the value stands alone. A failed query or a zero count is cached as 1, so it is not
    // retried.
    static long s_cProcessors;
    long c = __atomic_load_n(&s_cProcessors, __ATOMIC_RELAXED);
    if (!c) {
        ULONG ul = 0;
        c = DosQuerySysInfo(QSV_NUMPROCESSORS, QSV_NUMPROCESSORS, &ul, sizeof(ul)) == NO_ERROR && ul ? long(ul) : 1;
        __atomic_store_n(&s_cProcessors, c, __ATOMIC_RELAXED);
    }
    return c;
}

}  // namespace

long sysconf(int iName)
{
    switch (iName) {
    case _SC_ARG_MAX:
        return 32736;
    case _SC_CHILD_MAX:
        return 25;
    case _SC_CLK_TCK:
        return 100;
    case _SC_NGROUPS_MAX:
        return 8;
    case _SC_OPEN_MAX:
        return kOpenMax;
    case _SC_JOB_CONTROL:
    case _SC_SAVED_IDS:
        // Unlike the default case, this -1 leaves errno untouched.
        return -1;
    case _SC_VERSION:
        return 200112;
    case _SC_STREAM_MAX:
        return 8;
    case _SC_TZNAME_MAX:
        return 6;
    case _SC_PAGESIZE:
        return kPageSize;
    case _SC_SIGQUEUE_MAX:
        return 32;
    case _SC_NPROCESSORS_ONLN:
        return processorsOnline();
    default:
        errno = EINVAL;
        return -1;
    }
}

int getdtablesize(void)
{
    return int(sysconf(_SC_OPEN_MAX));
}

int getpagesize(void)
{
    return int(kPageSize);
}
