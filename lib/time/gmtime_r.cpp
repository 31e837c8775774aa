// gmtime_r: the broken-down UTC time of a time_t.
#include <errno.h>
#include <time.h>

#include "broken_down.h"

struct tm *gmtime_r(const time_t *pt, struct tm *ptm)
{
    if (!pt || !ptm) {
        errno = EINVAL;
        return nullptr;
    }
    if (!corvx0::time::breakDown((long long)*pt, ptm)) {
        errno = EOVERFLOW;
        return nullptr;
    }
    return ptm;
}
