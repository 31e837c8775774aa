// The collation wcscoll applies to the multibyte forms of its strings.
//
// The library has only the C locale so far. Its collation weights are the
// byte values themselves, so collating two byte strings is comparing them
// byte by byte as unsigned values: the result is the difference of the
// first unequal pair, exactly what strcmp gives. The locale-aware strcoll
// serves here once the locale-aware string functions are part of the
// library.
#ifndef LIB_STR_WIDE_BYTE_COLLATION_H
#define LIB_STR_WIDE_BYTE_COLLATION_H

#include <string.h>

namespace libc {

inline int collateBytes(const char *a, const char *b)
{
    return strcmp(a, b);
}

}  // namespace libc

#endif
