// strlcat: appends src to the string in the size-byte buffer dst, copying
// only what fits with a terminator; returns the length of the string it
// tried to create. When dst holds no NUL within size bytes nothing is
// written and the result is size + the length of src.
#include <string.h>

size_t strlcat(char *__restrict dst, const char *__restrict src, size_t size)
{
    const size_t dstLength = __strnlen(dst, size);
    const size_t srcLength = strlen(src);
    if (dstLength == size)
        return size + srcLength;
    const size_t room = size - dstLength - 1;
    const size_t n = srcLength < room ? srcLength : room;
    memcpy(dst + dstLength, src, n);
    dst[dstLength + n] = '\0';
    return dstLength + srcLength;
}
