// strncpy: copies at most n characters and pads the rest of the n bytes
// with NUL.
#include <string.h>

#include "str/string_forms.h"

char *strncpy(char *__restrict dst, const char *__restrict src, size_t n)
{
    if (__libc_gfStrSse2)
        return strncpySse2(dst, src, n);
    size_t len = __strnlen(src, n);
    memcpy(dst, src, len);
    memset(dst + len, 0, n - len);
    return dst;
}
