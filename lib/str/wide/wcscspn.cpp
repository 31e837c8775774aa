// wcscspn: the length in units of the leading part of s without any unit
// of stops.
#include <wchar.h>

#include "str/wide/units.h"

size_t wcscspn(const wchar_t *s, const wchar_t *stops)
{
    const wchar_t *p = s;
    while (*p && !corvx0::isUnitOf(*p, stops))
        ++p;
    return static_cast<size_t>(p - s);
}
