// wcsncmp: -1, 0 or +1 by the first unequal pair among at most n units
// (unsigned).
#include <wchar.h>

#include "str/wide/units.h"

int wcsncmp(const wchar_t *a, const wchar_t *b, size_t n)
{
    for (; n > 0; --n, ++a, ++b) {
        if (*a != *b)
            return corvx0::compareUnits(*a, *b);
        if (*a == 0)
            break;
    }
    return 0;
}
