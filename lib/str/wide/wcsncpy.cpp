// wcsncpy: copies at most n units of src and fills the rest of the n
// units with 0; returns dst.
#include <wchar.h>

#include "str/wide/units.h"

wchar_t *wcsncpy(wchar_t *__restrict dst, const wchar_t *__restrict src, size_t n)
{
    const size_t length = corvx0::wideLengthWithin(src, n);
    wmemcpy(dst, src, length);
    wmemset(dst + length, 0, n - length);
    return dst;
}
