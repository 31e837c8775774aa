// strlcpy: copies at most size - 1 characters of src and terminates dst
// (when size > 0); returns the length of src, the length of the string it
// tried to create.
#include <string.h>

size_t strlcpy(char *__restrict dst, const char *__restrict src, size_t size)
{
    const size_t srcLength = strlen(src);
    if (size > 0) {
        const size_t n = srcLength < size ? srcLength : size - 1;
        memcpy(dst, src, n);
        dst[n] = '\0';
    }
    return srcLength;
}
