// wcscmp: -1, 0 or +1 by the first unequal pair of units (unsigned).
#include <wchar.h>

#include "str/wide/units.h"

int wcscmp(const wchar_t *a, const wchar_t *b)
{
    for (;; ++a, ++b) {
        if (*a != *b)
            return corvx0::compareUnits(*a, *b);
        if (*a == 0)
            return 0;
    }
}
