// strstr: the first occurrence of find in s; s itself when find is empty.
#include <string.h>

char *strstr(const char *s, const char *find)
{
    const char first = find[0];
    if (first == '\0')
        return const_cast<char *>(s);
    const char *rest = find + 1;
    const size_t restLength = strlen(rest);
    for (; *s; ++s) {
        if (*s == first && strncmp(s + 1, rest, restLength) == 0)
            return const_cast<char *>(s);
    }
    return nullptr;
}
