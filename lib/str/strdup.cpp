// strdup: a copy of s in a new malloc block; null (errno ENOMEM) when
// memory runs out.
#include <stdlib.h>
#include <string.h>

char *strdup(const char *s)
{
    const size_t size = strlen(s) + 1;
    auto *copy = static_cast<char *>(malloc(size));
    if (copy)
        memcpy(copy, s, size);
    return copy;
}
