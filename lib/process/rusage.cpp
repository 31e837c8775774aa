// getrusage: the user and system times of times; every counter is 0.
#include <errno.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/times.h>

namespace {

// Splits hundredths of a second into seconds and microseconds: 259 ticks give 2 and 590000.
// getrusage uses it for the process's own times or those of its children.
void toTimeval(clock_t ticks, struct timeval *ptv)
{
    ptv->tv_sec = static_cast<long>(static_cast<unsigned long>(ticks) / 100);
    ptv->tv_usec = static_cast<long>(static_cast<unsigned long>(ticks) % 100 * 10000);
}

}  // namespace

int getrusage(int who, struct rusage *usage)
{
    if (who != RUSAGE_SELF && who != RUSAGE_CHILDREN) {
        errno = EINVAL;
        return -1;
    }
    // Cleared first, so when times returns -1 the caller gets 0 and an all-zero structure.
    memset(usage, 0, sizeof(*usage));
    struct tms t;
    if (times(&t) == -1)
        return 0;
    toTimeval(who == RUSAGE_SELF ? t.tms_utime : t.tms_cutime, &usage->ru_utime);
    toTimeval(who == RUSAGE_SELF ? t.tms_stime : t.tms_cstime, &usage->ru_stime);
    return 0;
}
