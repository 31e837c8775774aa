// strpbrk: the first character of s that is one of stops, or null.
#include <string.h>

#include "str/char_set.h"

char *strpbrk(const char *s, const char *stops)
{
    const corvx0::CharSet stop(stops, true);
    while (!stop.contains(*s))
        ++s;
    return *s ? const_cast<char *>(s) : nullptr;
}
