// strncat: appends at most n characters of src to dst and terminates it.
#include <string.h>

char *strncat(char *__restrict dst, const char *__restrict src, size_t n)
{
    char *end = dst + strlen(dst);
    size_t len = __strnlen(src, n);
    memcpy(end, src, len);
    end[len] = '\0';
    return dst;
}
