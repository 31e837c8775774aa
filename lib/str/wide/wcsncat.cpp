// wcsncat: appends at most n units of src to dst and always a terminator;
// returns dst.
#include <wchar.h>

#include "str/wide/units.h"

wchar_t *wcsncat(wchar_t *__restrict dst, const wchar_t *__restrict src, size_t n)
{
    wchar_t *end = dst + wcslen(dst);
    const size_t length = corvx0::wideLengthWithin(src, n);
    wmemcpy(end, src, length);
    end[length] = 0;
    return dst;
}
