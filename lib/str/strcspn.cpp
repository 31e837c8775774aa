// strcspn: the length of the leading part of s without any of stops.
#include <string.h>

#include "str/char_set.h"

size_t strcspn(const char *s, const char *stops)
{
    const corvx0::CharSet stop(stops, true);
    const char *p = s;
    while (!stop.contains(*p))
        ++p;
    return static_cast<size_t>(p - s);
}
