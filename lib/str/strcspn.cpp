// strcspn: the length of the leading part of s without any of stops.
#include <string.h>

#include "str/char_set.h"

size_t strcspn(const char *s, const char *stops)
{
    const libc::CharSet stop(stops, true);
    const char *p = s;
    while (!stop.contains(*p))
        ++p;
    return static_cast<size_t>(p - s);
}
