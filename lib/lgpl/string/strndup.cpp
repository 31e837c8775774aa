// __strndup: a copy of at most n characters of s, terminated, in a new
// malloc block; null (errno ENOMEM) when memory runs out.
#include <stdlib.h>
#include <string.h>

char *__strndup(const char *s, size_t n)
{
    const size_t len = __strnlen(s, n);
    auto *copy = static_cast<char *>(malloc(len + 1));
    if (copy) {
        memcpy(copy, s, len);
        copy[len] = '\0';
    }
    return copy;
}
