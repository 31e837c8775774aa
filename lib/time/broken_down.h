// Fills a broken-down time from seconds since 1970 (no time-zone shift).
#ifndef LIB_TIME_BROKEN_DOWN_H
#define LIB_TIME_BROKEN_DOWN_H

#include <time.h>

namespace corvx0::time {

// False when the year does not fit tm_year.
bool breakDown(long long llSeconds, struct tm *ptm);

}  // namespace corvx0::time

#endif
