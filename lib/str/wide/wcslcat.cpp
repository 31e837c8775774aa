// wcslcat: appends src to the string in the buffer dst of size units,
// copying only what fits with a terminator; returns the length (in units)
// of the string it tried to create. When dst holds no terminator within
// size units nothing is written and the result is size + the length of
// src.
#include <wchar.h>

#include "str/wide/units.h"

size_t wcslcat(wchar_t *__restrict dst, const wchar_t *__restrict src, size_t size)
{
    const size_t dstLength = corvx0::wideLengthWithin(dst, size);
    const size_t srcLength = wcslen(src);
    if (dstLength == size)
        return size + srcLength;
    const size_t room = size - dstLength - 1;
    const size_t n = srcLength < room ? srcLength : room;
    wmemcpy(dst + dstLength, src, n);
    dst[dstLength + n] = 0;
    return dstLength + srcLength;
}
