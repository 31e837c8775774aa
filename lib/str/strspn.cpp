// strspn: the length of the leading part of s made only of accept.
#include <string.h>

#include "str/char_set.h"

size_t strspn(const char *s, const char *accept)
{
    const corvx0::CharSet allowed(accept, false);
    const char *p = s;
    while (allowed.contains(*p))
        ++p;
    return static_cast<size_t>(p - s);
}
