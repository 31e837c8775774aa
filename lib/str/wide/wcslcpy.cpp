// wcslcpy: copies at most size - 1 units of src and terminates dst (when
// size > 0); returns the length of src, the length of the string it tried
// to create.
#include <wchar.h>

size_t wcslcpy(wchar_t *__restrict dst, const wchar_t *__restrict src, size_t size)
{
    const size_t srcLength = wcslen(src);
    if (size > 0) {
        const size_t n = srcLength < size ? srcLength : size - 1;
        wmemcpy(dst, src, n);
        dst[n] = 0;
    }
    return srcLength;
}
