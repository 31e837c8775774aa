// wcspbrk: the first unit of s that is one of stops, or null.
#include <wchar.h>

#include "str/wide/units.h"

wchar_t *wcspbrk(const wchar_t *s, const wchar_t *stops)
{
    for (; *s; ++s) {
        if (corvx0::isUnitOf(*s, stops))
            return const_cast<wchar_t *>(s);
    }
    return nullptr;
}
