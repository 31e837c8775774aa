// wcsspn: the length in units of the leading part of s made only of units
// of accept.
#include <wchar.h>

#include "str/wide/units.h"

size_t wcsspn(const wchar_t *s, const wchar_t *accept)
{
    const wchar_t *p = s;
    while (*p && corvx0::isUnitOf(*p, accept))
        ++p;
    return static_cast<size_t>(p - s);
}
