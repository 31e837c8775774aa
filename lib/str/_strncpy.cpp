// _strncpy: copies at most size - 1 characters and always terminates;
// returns the address of the NUL it wrote. A size of 0 writes nothing and
// returns dst.
#include <string.h>

char *_strncpy(char *__restrict dst, const char *__restrict src, size_t size)
{
    if (size == 0)
        return dst;
    size_t len = __strnlen(src, size - 1);
    memcpy(dst, src, len);
    dst[len] = '\0';
    return dst + len;
}
