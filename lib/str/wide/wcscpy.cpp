// wcscpy: copies src with its terminator to dst; returns dst.
#include <wchar.h>

wchar_t *wcscpy(wchar_t *__restrict dst, const wchar_t *__restrict src)
{
    wmemcpy(dst, src, wcslen(src) + 1);
    return dst;
}
