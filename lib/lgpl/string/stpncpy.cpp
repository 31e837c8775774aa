// __stpncpy: strncpy that returns the address of the first NUL it wrote,
// or dst + n when the n bytes hold no NUL.
#include <string.h>

#include "str/string_forms.h"

char *__stpncpy(char *__restrict dst, const char *__restrict src, size_t n)
{
    if (__libc_gfStrSse2)
        return stpncpySse2(dst, src, n);
    size_t len = __strnlen(src, n);
    memcpy(dst, src, len);
    memset(dst + len, 0, n - len);
    return dst + len;
}
