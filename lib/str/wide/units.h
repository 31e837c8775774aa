// Small scans shared by the wide string routines.
#ifndef LIB_STR_WIDE_UNITS_H
#define LIB_STR_WIDE_UNITS_H

#include <wchar.h>

namespace corvx0 {

// The number of units of s before its terminator, at most n.
inline size_t wideLengthWithin(const wchar_t *s, size_t n)
{
    size_t length = 0;
    while (length < n && s[length])
        ++length;
    return length;
}

// Whether c is one of the units of set (a plain scan; the terminator of
// set is not a member).
inline bool isUnitOf(wchar_t c, const wchar_t *set)
{
    for (const wchar_t *p = set; *p; ++p) {
        if (*p == c)
            return true;
    }
    return false;
}

// The sign of the comparison of two units.
inline int compareUnits(wchar_t a, wchar_t b)
{
    return a < b ? -1 : 1;
}

}  // namespace corvx0

#endif
